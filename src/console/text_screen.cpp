#include "console/text_screen.hpp"

#include "runtime/run_control.hpp"

namespace quadcalc {

TextScreen screen;

namespace {

constexpr std::uint8_t bell = 7;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t home = 11;
constexpr std::uint8_t form_feed = 12;
constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t cursor_right = 28;
constexpr std::uint8_t cursor_left = 29;
constexpr std::uint8_t cursor_up = 30;
constexpr std::uint8_t cursor_down = 31;

constexpr int tab_width = 8;
constexpr int foreground_colours = 16;
constexpr int background_colours = 8;
constexpr int background_shift = 4;
constexpr int highest_foreground = 31;
constexpr int first_blinking_foreground = 16;
constexpr int highest_background = 15;
constexpr TextAttribute foreground_bits = 0x0F;
constexpr TextAttribute background_bits = 0x70;
constexpr TextAttribute blink_bit = 0x80;

void move_cursor(int row, int column) {
  screen.cursor_row = row;
  screen.cursor_column = column;
}

void blank_row(int row) {
  screen.cells[row - 1].fill(Cell{' ', screen.current_attribute});
  screen.changed_rows.set(static_cast<std::size_t>(row - 1));
}

// Rows 2 to 24 move up one row; row 25 stays where it is.
void scroll_window() {
  for (int row = 1; row < TextScreen::scroll_rows; ++row) {
    screen.cells[row - 1] = screen.cells[row];
    screen.changed_rows.set(static_cast<std::size_t>(row - 1));
  }
  blank_row(TextScreen::scroll_rows);
}

void new_line() {
  if (screen.cursor_row < TextScreen::scroll_rows) {
    move_cursor(screen.cursor_row + 1, 1);
    return;
  }
  // From row 25 the new line lands on row 24, which is inside the window.
  move_cursor(TextScreen::scroll_rows, 1);
  scroll_window();
}

void store_character(std::uint8_t character) {
  cell_at(screen.cursor_row, screen.cursor_column) = Cell{character, screen.current_attribute};
  screen.changed_rows.set(static_cast<std::size_t>(screen.cursor_row - 1));
  // The cursor never rests past column 80: the character in column 80 ends the line.
  if (screen.cursor_column == TextScreen::columns) {
    new_line();
  } else {
    move_cursor(screen.cursor_row, screen.cursor_column + 1);
  }
}

void write_tab() {
  do {
    store_character(' ');
  } while ((screen.cursor_column - 1) % tab_width != 0);
}

void move_right() {
  if (screen.cursor_column < TextScreen::columns) {
    move_cursor(screen.cursor_row, screen.cursor_column + 1);
  } else if (screen.cursor_row < TextScreen::scroll_rows) {
    move_cursor(screen.cursor_row + 1, 1);
  }
}

void move_left() {
  if (screen.cursor_column > 1) {
    move_cursor(screen.cursor_row, screen.cursor_column - 1);
  } else if (screen.cursor_row > 1) {
    move_cursor(screen.cursor_row - 1, TextScreen::columns);
  }
}

void write_character(std::uint8_t character) {
  switch (character) {
    case bell:
      ++screen.pending_bells;
      break;
    case tab:
      write_tab();
      break;
    case line_feed:
    case carriage_return:
      new_line();
      break;
    case home:
      move_cursor(1, 1);
      break;
    case form_feed:
      clear_screen();
      break;
    case cursor_right:
      move_right();
      break;
    case cursor_left:
      move_left();
      break;
    case cursor_up:
      if (screen.cursor_row > 1) move_cursor(screen.cursor_row - 1, screen.cursor_column);
      break;
    case cursor_down:
      // Moving down never scrolls, and row 25 is reached only by locate.
      if (screen.cursor_row < TextScreen::scroll_rows) {
        move_cursor(screen.cursor_row + 1, screen.cursor_column);
      }
      break;
    default:
      store_character(character);
      break;
  }
}

}  // namespace

Cell& cell_at(int row, int column) {
  return screen.cells[row - 1][column - 1];
}

void clear_screen() {
  for (int row = 1; row <= TextScreen::rows; ++row) blank_row(row);
  move_cursor(1, 1);
}

void set_color(std::optional<int> foreground, std::optional<int> background, int position) {
  if (foreground) {
    if (*foreground < 0 || *foreground > highest_foreground) raise_error(5, position);
    const int colour = *foreground % foreground_colours;
    const TextAttribute blink = *foreground >= first_blinking_foreground ? blink_bit : 0;
    screen.current_attribute =
        static_cast<TextAttribute>((screen.current_attribute & background_bits) | colour | blink);
  }
  // A foreground given in the same call has already taken effect when the background fails.
  if (background) {
    if (*background < 0 || *background > highest_background) raise_error(5, position);
    const int colour = *background % background_colours;
    screen.current_attribute = static_cast<TextAttribute>(
        (screen.current_attribute & (foreground_bits | blink_bit)) | (colour << background_shift));
  }
}

void locate(std::optional<int> row, std::optional<int> column, int position) {
  if (row && (*row < 1 || *row > TextScreen::rows)) raise_error(5, position);
  if (column && (*column < 1 || *column > TextScreen::columns)) raise_error(5, position);
  move_cursor(row.value_or(screen.cursor_row), column.value_or(screen.cursor_column));
}

void print_text(std::string_view text) {
  // An item that does not fit in the rest of the row starts on the next one; an empty item
  // always fits, so it never moves the cursor.
  if (screen.cursor_column + static_cast<long>(text.size()) - 1 > TextScreen::columns) new_line();
  write_text(text);
}

void end_line() {
  new_line();
}

void write_text(std::string_view text) {
  for (const char character : text) write_character(static_cast<std::uint8_t>(character));
}

void set_cursor_visible(bool visible) {
  screen.cursor_visible = visible;
}

void init_screen() {
  screen.current_attribute = 7;
  screen.cursor_visible = false;
  // The host has drawn nothing yet, so its first frame is the whole screen.
  screen.changed_rows.set();
}

void restore_screen() {
  // The cursor is handed back shown, as a terminal shows it before a program hides it.
  screen.cursor_visible = true;
}

}  // namespace quadcalc
