/*
 * Turns the text screen model into the escape sequences that bring a terminal from what it shows
 * to what the model holds. render_frame picks the viewport that keeps the cursor in sight, and
 * draw_row compares the wanted cells with renderer.shown and writes those that differ. The
 * Renderer remembers the terminal's cells, pen position, pen colours and cursor visibility between
 * calls, so returned text has to reach the terminal complete and in order, or forget_terminal must
 * be called. An empty shown means that nothing is known, and the next frame clears and redraws.
 */
#include "console/renderer.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/code_page_437.hpp"

namespace quadcalc {
namespace {

// The PC palette's order (black, blue, green, cyan, red, ...) differs from the ANSI order
// (black, red, green, yellow, blue, ...).
constexpr std::array<int, 8> ansi_index = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red, green, blue;
};

// Indexed by the attribute's colour number in PC order, so truecolor output does not go through
// ansi_index. Entry 6 has half the green of its red, which makes it brown instead of dark yellow.
constexpr std::array<Rgb, 16> palette_rgb = {{{0x00, 0x00, 0x00},
                                              {0x00, 0x00, 0xAA},
                                              {0x00, 0xAA, 0x00},
                                              {0x00, 0xAA, 0xAA},
                                              {0xAA, 0x00, 0x00},
                                              {0xAA, 0x00, 0xAA},
                                              {0xAA, 0x55, 0x00},
                                              {0xAA, 0xAA, 0xAA},
                                              {0x55, 0x55, 0x55},
                                              {0x55, 0x55, 0xFF},
                                              {0x55, 0xFF, 0x55},
                                              {0x55, 0xFF, 0xFF},
                                              {0xFF, 0x55, 0x55},
                                              {0xFF, 0x55, 0xFF},
                                              {0xFF, 0xFF, 0x55},
                                              {0xFF, 0xFF, 0xFF}}};

// An attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink in bit
// 7: 0x9E blinks, with background 1 and foreground 14.
constexpr int blink_bit = 0x80;

int foreground_of(int attribute) {
  return attribute & 0x0F;
}
int background_of(int attribute) {
  return (attribute >> 4) & 0x07;
}
bool blinks(int attribute) {
  return (attribute & blink_bit) != 0;
}

void append_number(std::string& out, int value) {
  out += std::to_string(value);
}

// The selector is 38 for the foreground or 48 for the background; foreground colour 6 becomes
// 38;2;170;85;0.
void append_rgb(std::string& out, int selector, Rgb colour) {
  append_number(out, selector);
  out += ";2;";
  append_number(out, colour.red);
  out += ';';
  append_number(out, colour.green);
  out += ';';
  append_number(out, colour.blue);
}

void append_foreground(std::string& out, ColourDepth depth, int colour) {
  if (depth == ColourDepth::truecolor) {
    append_rgb(out, 38, palette_rgb[static_cast<std::size_t>(colour)]);
  } else {
    // Bit 3 of the colour selects the bright range and the low three bits the hue: colour 4 gives
    // 31, and colour 12 gives 91.
    const int bright_base = colour < 8 ? 30 : 90;
    append_number(out, bright_base + ansi_index[static_cast<std::size_t>(colour & 7)]);
  }
}

void append_background(std::string& out, ColourDepth depth, int colour) {
  if (depth == ColourDepth::truecolor) {
    append_rgb(out, 48, palette_rgb[static_cast<std::size_t>(colour)]);
  } else {
    append_number(out, 40 + ansi_index[static_cast<std::size_t>(colour)]);
  }
}

// Sends only the parts of the colours that differ from the pen's, or resets and sends them
// all when the pen's colours are not known to be the model's.
void set_pen(Renderer& renderer, std::string& out, std::int16_t attribute) {
  if (renderer.pen_attribute == attribute) return;
  out += "\x1b[";
  if (attribute == TerminalCell::default_colours) {
    out += "0m";
  } else if (!renderer.pen_attribute || *renderer.pen_attribute == TerminalCell::default_colours) {
    out += "0;";
    if (blinks(attribute)) out += "5;";
    append_foreground(out, renderer.colour_depth, foreground_of(attribute));
    out += ';';
    append_background(out, renderer.colour_depth, background_of(attribute));
    out += 'm';
  } else {
    // In 16 colours, going from 0x07 to 0x1F sends 97 for the foreground and 44 for the
    // background, and nothing for blink.
    const int old = *renderer.pen_attribute;
    std::string parts;
    if (blinks(old) != blinks(attribute)) parts += blinks(attribute) ? "5;" : "25;";
    if (foreground_of(old) != foreground_of(attribute)) {
      append_foreground(parts, renderer.colour_depth, foreground_of(attribute));
      parts += ';';
    }
    if (background_of(old) != background_of(attribute)) {
      append_background(parts, renderer.colour_depth, background_of(attribute));
      parts += ';';
    }
    // Two different eight-bit attributes differ in blink, foreground or background, so parts is
    // not empty here and its last semicolon becomes the final m.
    parts.back() = 'm';
    out += parts;
  }
  renderer.pen_attribute = attribute;
}

std::string cursor_position(int row, int column) {
  if (row == 1 && column == 1) return "\x1b[H";
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// The shortest of: nothing, a step forward on the same row, an absolute position.
void move_pen(Renderer& renderer, std::string& out, int row, int column) {
  if (renderer.pen_row == row && renderer.pen_column == column) return;
  // A pen column of 0 means that the position is unknown, which rules out a relative step. From
  // column 10 to 14 the step is 4C.
  if (renderer.pen_row == row && renderer.pen_column > 0 && renderer.pen_column < column) {
    const int steps = column - renderer.pen_column;
    out += steps == 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(steps) + 'C';
  } else {
    out += cursor_position(row, column);
  }
  renderer.pen_row = row;
  renderer.pen_column = column;
}

void set_cursor_shown(Renderer& renderer, std::string& out, bool shown) {
  // An unset cursor_shown equals neither state, so the sequence is sent when the terminal's state
  // is not known.
  if (renderer.cursor_shown == shown) return;
  out += shown ? "\x1b[?25h" : "\x1b[?25l";
  renderer.cursor_shown = shown;
}

// Maps a 1-based viewport position to the model: with top_row 6, row 1 shows model row 6.
// Positions beyond the model get the same default cell that render_frame records after clearing,
// so they cost nothing on a fresh screen.
TerminalCell wanted_cell(const TextScreen& model, int top_row, int left_column, int row,
                         int column) {
  const int model_row = top_row + row - 1;
  const int model_column = left_column + column - 1;
  if (model_row > TextScreen::rows || model_column > TextScreen::columns) return {};
  const Cell& cell = model.cells[static_cast<std::size_t>(model_row - 1)]
                                [static_cast<std::size_t>(model_column - 1)];
  return {cell.character, cell.attribute};
}

// Short runs of unchanged cells in the pen's colours are written again rather than jumped,
// since that costs fewer bytes than a cursor movement.
constexpr int rewrite_gap_limit = 3;

// Moves the pen up to column by repeating cells the terminal already shows, after which move_pen
// finds nothing to do. When a condition fails it writes nothing and leaves the jump to move_pen.
void rewrite_gap(Renderer& renderer, std::string& out, const std::vector<TerminalCell>& wanted,
                 int row, int column) {
  if (renderer.pen_row != row || renderer.pen_column <= 0 || renderer.pen_column >= column ||
      column - renderer.pen_column > rewrite_gap_limit)
    return;
  const auto first = static_cast<std::size_t>(renderer.pen_column - 1);
  const auto end = static_cast<std::size_t>(column - 1);
  // The whole gap is checked before any of it is written. A character from 0x80 up takes several
  // bytes in UTF-8, so it could not go out as the single char below and would cost more than it
  // saves.
  for (std::size_t index = first; index < end; ++index)
    if (wanted[index].attribute != renderer.pen_attribute ||
        code_page_437_character(wanted[index].character) >= 0x80)
      return;
  for (std::size_t index = first; index < end; ++index)
    out += static_cast<char>(code_page_437_character(wanted[index].character));
  renderer.pen_column = column;
}

// Brings one viewport row up to date and records in shown what was written, so that the next frame
// compares against it.
void draw_row(Renderer& renderer, std::string& out, const TextScreen& model, int row) {
  TerminalCell* const shown_row =
      renderer.shown.data() + static_cast<std::size_t>(row - 1) * renderer.width;
  std::vector<TerminalCell> wanted(static_cast<std::size_t>(renderer.width));
  for (int column = 1; column <= renderer.width; ++column)
    wanted[static_cast<std::size_t>(column - 1)] =
        wanted_cell(model, renderer.top_row, renderer.left_column, row, column);

  for (int column = 1; column <= renderer.width; ++column) {
    const std::size_t index = static_cast<std::size_t>(column - 1);
    if (shown_row[index] == wanted[index]) continue;
    rewrite_gap(renderer, out, wanted, row, column);
    move_pen(renderer, out, row, column);
    set_pen(renderer, out, wanted[index].attribute);
    append_code_page_437(out, wanted[index].character);
    shown_row[index] = wanted[index];
    // In the last column the terminal keeps the cursor there with a wrap pending, or wraps at
    // once on some terminals: either way only an absolute position is safe next.
    if (column == renderer.width) {
      renderer.pen_row = 0;
      renderer.pen_column = 0;
    } else {
      ++renderer.pen_column;
    }
  }
}

}  // namespace

ColourDepth colour_depth_from(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourDepth::truecolor;
  return ColourDepth::ansi16;
}

// The lowest viewport that still starts at row 1 or below it and has the cursor on its last row at
// most: cursor row 25 with height 20 gives 6, while row 12 gives 1.
int viewport_top_row(int cursor_row, int height) {
  return std::max(1, cursor_row - height + 1);
}

int viewport_left_column(int cursor_column, int width) {
  return std::max(1, cursor_column - width + 1);
}

// A size of at least 1 by 1 keeps shown from staying empty after a frame, which would mean a full
// redraw each time. The old cells are dropped because their layout depends on the width.
void resize_renderer(Renderer& renderer, int height, int width) {
  renderer.height = std::max(1, height);
  renderer.width = std::max(1, width);
  forget_terminal(renderer);
}

void forget_terminal(Renderer& renderer) {
  renderer.shown.clear();
  renderer.pen_row = 0;
  renderer.pen_column = 0;
  renderer.pen_attribute.reset();
  renderer.cursor_shown.reset();
}

// Besides updating the renderer, this clears the model's changed rows, cursor flag and pending
// bells, so a frame that is thrown away loses those changes.
std::string render_frame(Renderer& renderer, TextScreen& model) {
  std::string out;
  const int top_row = viewport_top_row(model.cursor_row, renderer.height);
  const int left_column = viewport_left_column(model.cursor_column, renderer.width);
  // A moved viewport puts other model rows on the same terminal rows, which changed_rows does not
  // tell, so all rows are compared.
  bool every_row = top_row != renderer.top_row || left_column != renderer.left_column;
  renderer.top_row = top_row;
  renderer.left_column = left_column;

  if (renderer.shown.empty()) {
    // The cursor is hidden first, so that it is not seen running across the screen.
    set_cursor_shown(renderer, out, false);
    // Many terminals erase with the current background colour, so the default colours have to be
    // set before the clear.
    set_pen(renderer, out, TerminalCell::default_colours);
    out += "\x1b[H\x1b[2J";
    renderer.pen_row = 1;
    renderer.pen_column = 1;
    renderer.shown.assign(static_cast<std::size_t>(renderer.height) * renderer.width,
                          TerminalCell{});
    every_row = true;
  }

  const int model_rows_shown = std::min(renderer.height, TextScreen::rows - top_row + 1);
  for (int row = 1; row <= model_rows_shown; ++row) {
    // The sum of two 1-based rows becomes a 0-based bit: top_row 6 and row 1 test bit 5.
    if (every_row || model.changed_rows.test(static_cast<std::size_t>(top_row + row - 2)))
      draw_row(renderer, out, model, row);
  }
  // Rows below the model only change when the viewport moves.
  if (every_row)
    for (int row = model_rows_shown + 1; row <= renderer.height; ++row)
      draw_row(renderer, out, model, row);
  model.changed_rows.reset();

  // Kept relative to the viewport, also for a hidden cursor, because render_end and
  // interrupted_end place the cursor there.
  renderer.model_cursor_row = model.cursor_row - top_row + 1;
  renderer.model_cursor_column = model.cursor_column - left_column + 1;
  if (model.cursor_visible)
    move_pen(renderer, out, renderer.model_cursor_row, renderer.model_cursor_column);
  set_cursor_shown(renderer, out, model.cursor_visible);
  model.cursor_changed = false;

  // The clamp matters because a negative count converted to size_t would be huge.
  out.append(static_cast<std::size_t>(std::max(0, model.pending_bells)), '\a');
  model.pending_bells = 0;
  return out;
}

// The last frame comes first, so that the final text is on the terminal. The cursor is then moved
// even if the model hides it, a case in which render_frame leaves the pen where drawing stopped.
std::string render_end(Renderer& renderer, TextScreen& model) {
  std::string out = render_frame(renderer, model);
  set_pen(renderer, out, TerminalCell::default_colours);
  move_pen(renderer, out, renderer.model_cursor_row, renderer.model_cursor_column);
  set_cursor_shown(renderer, out, model.cursor_visible_at_start);
  return out;
}

// Works when output was cut off at any byte: it takes the pen as unknown and changes nothing in
// the renderer. The leading 0x18 cancels an unfinished escape sequence; the colour reset, absolute
// position and cursor display do not depend on what came before.
std::string interrupted_end(const Renderer& renderer) {
  // Before the first frame the terminal still shows what it showed before the program.
  const std::string cursor = renderer.shown.empty() ? std::string()
                                                    : cursor_position(renderer.model_cursor_row,
                                                                      renderer.model_cursor_column);
  return "\x18\x1b[0m" + cursor + "\x1b[?25h";
}

}  // namespace quadcalc
