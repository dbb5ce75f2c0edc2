#include "host/renderer.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "host/code_page_437.hpp"

namespace quadcalc {
namespace {

// The PC palette's order (black, blue, green, cyan, red, ...) differs from the ANSI order
// (black, red, green, yellow, blue, ...).
constexpr std::array<int, 8> ansi_index = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int red, green, blue;
};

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

// The SGR sequence that takes the pen from `from` to `to`: only the parts of the colours that
// differ, or a reset and all of them when the pen's colours are not known to be the model's.
void append_pen_change(std::string& out, ColourDepth depth, std::optional<std::int16_t> from,
                       std::int16_t to) {
  if (from == to) return;
  out += "\x1b[";
  if (to == TerminalCell::default_colours) {
    out += "0m";
  } else if (!from || *from == TerminalCell::default_colours) {
    // A reset in one sequence with direct colours is one that mlterm drops whole; after a
    // reset of its own, every emulator takes them.
    out += depth == ColourDepth::truecolor ? "0m\x1b[" : "0;";
    if (blinks(to)) out += "5;";
    append_foreground(out, depth, foreground_of(to));
    out += ';';
    append_background(out, depth, background_of(to));
    out += 'm';
  } else {
    // Each part ends in ';', and the last one's becomes the final 'm'.
    const int old = *from;
    if (blinks(old) != blinks(to)) out += blinks(to) ? "5;" : "25;";
    if (foreground_of(old) != foreground_of(to)) {
      append_foreground(out, depth, foreground_of(to));
      out += ';';
    }
    if (background_of(old) != background_of(to)) {
      append_background(out, depth, background_of(to));
      out += ';';
    }
    out.back() = 'm';
  }
}

// What drawing reuses from frame to frame, so that a running program allocates nothing for a
// row it draws: the row as the model wants it, room to measure a sequence in, and the candidate
// frames of draw_frame with their bytes.
constexpr std::size_t most_candidates = 3;
struct Scratch {
  std::vector<TerminalCell> wanted_row;
  std::string measured;
  std::array<Renderer, most_candidates> candidates;
  std::array<std::string, most_candidates> candidate_bytes;
};

Scratch& scratch() {
  static Scratch reused;
  return reused;
}

void set_pen(Renderer& renderer, std::string& out, std::int16_t attribute) {
  append_pen_change(out, renderer.colour_depth, renderer.pen_attribute, attribute);
  renderer.pen_attribute = attribute;
}

std::size_t pen_change_size(const Renderer& renderer, std::int16_t attribute) {
  std::string& bytes = scratch().measured;
  bytes.clear();
  append_pen_change(bytes, renderer.colour_depth, renderer.pen_attribute, attribute);
  return bytes.size();
}

std::string cursor_position(int row, int column) {
  if (row == 1 && column == 1) return "\x1b[H";
  return "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

// A control sequence with a count, which is left out when it is 1.
std::string counted_sequence(int count, char final) {
  return count == 1 ? std::string("\x1b[") + final : "\x1b[" + std::to_string(count) + final;
}

// The shortest of: nothing, a step forward or back on the same row, an absolute position.
void move_pen(Renderer& renderer, std::string& out, int row, int column) {
  if (renderer.pen_row == row && renderer.pen_column == column) return;
  if (renderer.pen_row == row && renderer.pen_column > 0) {
    out += renderer.pen_column < column ? counted_sequence(column - renderer.pen_column, 'C')
                                        : counted_sequence(renderer.pen_column - column, 'D');
  } else {
    out += cursor_position(row, column);
  }
  renderer.pen_row = row;
  renderer.pen_column = column;
}

void set_cursor_shown(Renderer& renderer, std::string& out, bool shown) {
  if (renderer.cursor_shown == shown) return;
  out += shown ? "\x1b[?25h" : "\x1b[?25l";
  renderer.cursor_shown = shown;
}

// The background that a blank cell shows: a palette colour, or -1 for the terminal's default.
int background_key(std::int16_t attribute) {
  return attribute == TerminalCell::default_colours ? -1 : background_of(attribute);
}

// A cell with no visible character and no blink shows nothing but its background, so any blank
// of that background looks the same, an erased one included.
bool is_plain_blank(const TerminalCell& cell) {
  return code_page_437_character(cell.character) == U' ' &&
         (cell.attribute == TerminalCell::default_colours || !blinks(cell.attribute));
}

TerminalCell erased_cell(int background) {
  if (background < 0) return {};
  return {' ', static_cast<std::int16_t>(TerminalCell::default_foreground | background << 4)};
}

// Under the shown cursor the foreground shows as well (a block cursor takes it), so there only
// the very same cell will do.
bool looks_same(const TerminalCell& shown, const TerminalCell& wanted, bool exact) {
  if (shown == wanted) return true;
  return !exact && is_plain_blank(shown) && is_plain_blank(wanted) &&
         background_key(shown.attribute) == background_key(wanted.attribute);
}

// The terminal's part that shows the model, from its top-left corner: never more than the
// model's size, so that nothing the renderer keeps or does grows with the terminal's size.
int drawn_height(const Renderer& renderer) {
  return std::min(renderer.height, TextScreen::rows);
}
int drawn_width(const Renderer& renderer) {
  return std::min(renderer.width, TextScreen::columns);
}
// Beyond the drawn part the terminal is kept blank in its default colours, which the full
// clear of a redraw leaves there.
bool has_cells_beyond_drawn_part(const Renderer& renderer) {
  return renderer.height > TextScreen::rows || renderer.width > TextScreen::columns;
}

// Where the model's cursor will stand on the terminal once the frame is drawn, if it is shown.
struct CursorCell {
  int row = 0;
  int column = 0;
};

// How a row is drawn: what the terminal should show there, and which cells must be exactly that.
struct RowDrawing {
  TerminalCell* shown;
  const std::vector<TerminalCell>& wanted;
  int row;
  int exact_column;  // the shown cursor's column on this row, or 0; every column without erasing
  bool loose;        // blanks of one background count as the same

  const TerminalCell& wanted_at(int column) const {
    return wanted[static_cast<std::size_t>(column - 1)];
  }
  TerminalCell& shown_at(int column) const { return shown[column - 1]; }
  bool exact_at(int column) const { return !loose || column == exact_column; }
  bool differs_at(int column) const {
    return !looks_same(shown_at(column), wanted_at(column), exact_at(column));
  }
};

// A cell of the drawn part, which always lies inside the model.
TerminalCell wanted_cell(const TextScreen& model, int top_row, int left_column, int row,
                         int column) {
  const int model_row = top_row + row - 1;
  const int model_column = left_column + column - 1;
  const Cell& cell = model.cells[static_cast<std::size_t>(model_row - 1)]
                                [static_cast<std::size_t>(model_column - 1)];
  return {cell.character, cell.attribute};
}

// What writing the wanted cell in the pen's present colours shows, when that looks the same as
// the wanted cell, which saves a change of colours for a blank.
std::optional<TerminalCell> written_in_pen(const Renderer& renderer, const RowDrawing& drawing,
                                           int column) {
  const TerminalCell& wanted = drawing.wanted_at(column);
  if (renderer.pen_attribute == wanted.attribute) return wanted;
  if (!renderer.pen_attribute) return std::nullopt;
  const TerminalCell written{wanted.character, *renderer.pen_attribute};
  if (looks_same(written, wanted, drawing.exact_at(column))) return written;
  return std::nullopt;
}

// Short runs of unchanged cells that the pen can write as they are shown are written again
// rather than jumped, since that costs fewer bytes than a cursor movement.
constexpr int rewrite_gap_limit = 3;

void rewrite_gap(Renderer& renderer, std::string& out, const RowDrawing& drawing, int column) {
  if (renderer.pen_row != drawing.row || renderer.pen_column <= 0 ||
      renderer.pen_column >= column || column - renderer.pen_column > rewrite_gap_limit)
    return;
  for (int gap = renderer.pen_column; gap < column; ++gap)
    if (!written_in_pen(renderer, drawing, gap) ||
        code_page_437_character(drawing.wanted_at(gap).character) >= 0x80)
      return;
  for (int gap = renderer.pen_column; gap < column; ++gap) {
    drawing.shown_at(gap) = *written_in_pen(renderer, drawing, gap);
    out += static_cast<char>(code_page_437_character(drawing.wanted_at(gap).character));
  }
  renderer.pen_column = column;
}

void write_cell(Renderer& renderer, std::string& out, const RowDrawing& drawing, int column) {
  rewrite_gap(renderer, out, drawing, column);
  move_pen(renderer, out, drawing.row, column);
  const std::optional<TerminalCell> in_pen = written_in_pen(renderer, drawing, column);
  if (!in_pen) set_pen(renderer, out, drawing.wanted_at(column).attribute);
  const TerminalCell written = in_pen ? *in_pen : drawing.wanted_at(column);
  append_code_page_437(out, written.character);
  drawing.shown_at(column) = written;
  // In the last column the terminal keeps the cursor there with a wrap pending, or wraps at
  // once on some terminals: either way only an absolute position is safe next.
  if (column == renderer.width) {
    renderer.pen_row = 0;
    renderer.pen_column = 0;
  } else {
    ++renderer.pen_column;
  }
}

// Erases the run of blanks of one background that starts at `first`, when that costs fewer bytes
// than writing its changed cells: to the row's end (EL) when the run reaches it, else just the
// run's changed part (ECH), which also keeps a model's background off a wider terminal's cells
// beyond it. Returns the run's last erased column, or 0 when the cells are better written.
int erase_run(Renderer& renderer, std::string& out, const RowDrawing& drawing, int first) {
  const int background = background_key(drawing.wanted_at(first).attribute);
  const auto in_run = [&](int column) {
    return !drawing.exact_at(column) && is_plain_blank(drawing.wanted_at(column)) &&
           background_key(drawing.wanted_at(column).attribute) == background;
  };
  const int width = drawn_width(renderer);
  int end = first;
  while (end < width && in_run(end + 1)) ++end;
  int last_changed = first;
  for (int column = first; column <= end; ++column)
    if (drawing.differs_at(column)) last_changed = column;

  const bool to_row_end = end == renderer.width;
  if (!to_row_end && !renderer.abilities.erase_characters) return 0;
  const int count = last_changed - first + 1;
  const std::string erase = to_row_end ? std::string("\x1b[K") : counted_sequence(count, 'X');
  const int last_erased = to_row_end ? end : last_changed;

  // An erase leaves the pen where it was: a change after it needs a jump, about four bytes.
  bool more_changes = false;
  for (int column = last_erased + 1; column <= width && !more_changes; ++column)
    more_changes = drawing.differs_at(column);
  const bool pen_fits =
      renderer.pen_attribute && background_key(*renderer.pen_attribute) == background;
  const std::int16_t erase_pen =
      background < 0 ? TerminalCell::default_colours : drawing.wanted_at(first).attribute;
  const std::size_t erase_cost =
      (pen_fits ? 0 : pen_change_size(renderer, erase_pen)) + erase.size() + (more_changes ? 4 : 0);
  const std::size_t write_cost =
      static_cast<std::size_t>(count) +
      (written_in_pen(renderer, drawing, first)
           ? 0
           : pen_change_size(renderer, drawing.wanted_at(first).attribute));
  if (erase_cost >= write_cost) return 0;

  move_pen(renderer, out, drawing.row, first);
  if (!pen_fits) set_pen(renderer, out, erase_pen);
  out += erase;
  for (int column = first; column <= last_erased; ++column)
    drawing.shown_at(column) = erased_cell(background);
  return last_erased;
}

void draw_row(Renderer& renderer, std::string& out, const TextScreen& model, int row,
              const CursorCell& cursor) {
  const int width = drawn_width(renderer);
  std::vector<TerminalCell>& wanted = scratch().wanted_row;
  wanted.resize(static_cast<std::size_t>(width));
  for (int column = 1; column <= width; ++column)
    wanted[static_cast<std::size_t>(column - 1)] =
        wanted_cell(model, renderer.top_row, renderer.left_column, row, column);
  const RowDrawing drawing{renderer.shown.data() + static_cast<std::size_t>(row - 1) * width,
                           wanted, row, cursor.row == row ? cursor.column : 0,
                           renderer.abilities.background_colour_erase};

  for (int column = 1; column <= width; ++column) {
    if (!drawing.differs_at(column)) continue;
    if (drawing.loose && !drawing.exact_at(column) && is_plain_blank(drawing.wanted_at(column))) {
      const int last_erased = erase_run(renderer, out, drawing, column);
      if (last_erased > 0) {
        column = last_erased;
        continue;
      }
    }
    write_cell(renderer, out, drawing, column);
  }
}

void draw_rows(Renderer& renderer, std::string& out, const TextScreen& model, bool every_row,
               const CursorCell& cursor) {
  for (int row = 1; row <= drawn_height(renderer); ++row) {
    if (every_row || row == cursor.row ||
        model.changed_rows.test(static_cast<std::size_t>(renderer.top_row + row - 2)))
      draw_row(renderer, out, model, row, cursor);
  }
}

void clear_terminal(Renderer& renderer, std::string& out, std::int16_t attribute) {
  set_pen(renderer, out, attribute);
  out += "\x1b[2J";
  renderer.shown.assign(static_cast<std::size_t>(drawn_height(renderer)) * drawn_width(renderer),
                        erased_cell(background_key(attribute)));
  // A clear in the model's colours paints the cells beyond the drawn part as well: they go back
  // to the default colours, the rest of each drawn row and then everything below.
  if (attribute == TerminalCell::default_colours || !has_cells_beyond_drawn_part(renderer)) return;
  set_pen(renderer, out, TerminalCell::default_colours);
  if (renderer.width > TextScreen::columns) {
    for (int row = 1; row <= drawn_height(renderer); ++row) {
      move_pen(renderer, out, row, TextScreen::columns + 1);
      out += "\x1b[K";
    }
  }
  if (renderer.height > TextScreen::rows) {
    move_pen(renderer, out, TextScreen::rows + 1, 1);
    out += "\x1b[J";
  }
}

// The colours of the most blanks the terminal should show, other than its default ones: the
// background to clear the terminal in.
std::optional<std::int16_t> commonest_blank_attribute(const Renderer& renderer,
                                                      const TextScreen& model) {
  std::array<int, 256> counts{};
  for (int row = 1; row <= drawn_height(renderer); ++row)
    for (int column = 1; column <= drawn_width(renderer); ++column) {
      const TerminalCell cell =
          wanted_cell(model, renderer.top_row, renderer.left_column, row, column);
      if (cell.attribute != TerminalCell::default_colours && is_plain_blank(cell))
        ++counts[static_cast<std::size_t>(cell.attribute)];
    }
  const auto commonest = std::max_element(counts.begin(), counts.end());
  if (*commonest == 0) return std::nullopt;
  return static_cast<std::int16_t>(commonest - counts.begin());
}

// Draws the frame's rows, after clearing the whole terminal where that comes out shorter: the
// terminal's content is unknown, or most of the screen changes on a terminal whose erase paints
// the background.
void draw_frame(Renderer& renderer, std::string& out, const TextScreen& model, bool every_row,
                const CursorCell& cursor) {
  const bool content_known = !renderer.shown.empty();
  const bool erasing = renderer.abilities.background_colour_erase;
  int rows_to_draw = drawn_height(renderer);
  if (!every_row) {
    rows_to_draw = 0;
    for (int row = 1; row <= drawn_height(renderer); ++row)
      if (model.changed_rows.test(static_cast<std::size_t>(renderer.top_row + row - 2)))
        ++rows_to_draw;
  }
  if (content_known && (!erasing || 2 * rows_to_draw <= drawn_height(renderer))) {
    draw_rows(renderer, out, model, every_row, cursor);
    return;
  }

  // Which start is shortest depends on the whole frame: a clear in one background leaves every
  // blank of another background to be written, and erasing the changed rows instead may beat
  // both. Counting that would repeat the drawing's own rules, so each candidate (the terminal as
  // it is, cleared in its default colours, cleared in the commonest background) is drawn on a
  // copy of the renderer and the shortest kept: only when the terminal's content is unknown or
  // most of it changes.
  std::array<std::optional<std::int16_t>, most_candidates> clears;
  std::size_t count = 0;
  if (content_known) clears[count++] = std::nullopt;
  clears[count++] = TerminalCell::default_colours;
  if (erasing) {
    if (const auto attribute = commonest_blank_attribute(renderer, model))
      clears[count++] = *attribute;
  }
  Scratch& reused = scratch();
  std::size_t best = 0;
  for (std::size_t k = 0; k < count; ++k) {
    Renderer& candidate = reused.candidates[k];
    std::string& bytes = reused.candidate_bytes[k];
    candidate = renderer;
    bytes.clear();
    if (clears[k]) clear_terminal(candidate, bytes, *clears[k]);
    draw_rows(candidate, bytes, model, every_row || clears[k].has_value(), cursor);
    if (k == 0 || bytes.size() < reused.candidate_bytes[best].size()) best = k;
  }
  // Swapped, not moved: each keeps its buffers for the next frame.
  std::swap(renderer, reused.candidates[best]);
  out += reused.candidate_bytes[best];
}

}  // namespace

int viewport_top_row(int cursor_row, int height) {
  return std::max(1, cursor_row - height + 1);
}

int viewport_left_column(int cursor_column, int width) {
  return std::max(1, cursor_column - width + 1);
}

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

std::string render_frame(Renderer& renderer, TextScreen& model) {
  std::string out;
  const int top_row = viewport_top_row(model.cursor_row, renderer.height);
  const int left_column = viewport_left_column(model.cursor_column, renderer.width);
  const bool every_row = top_row != renderer.top_row || left_column != renderer.left_column;
  renderer.top_row = top_row;
  renderer.left_column = left_column;
  // The cursor is hidden first, so that it is not seen running across the screen.
  if (renderer.shown.empty()) set_cursor_shown(renderer, out, false);

  CursorCell cursor;
  if (model.cursor_visible)
    cursor = {model.cursor_row - top_row + 1, model.cursor_column - left_column + 1};
  draw_frame(renderer, out, model, every_row, cursor);
  model.changed_rows.reset();

  renderer.model_cursor_row = model.cursor_row - top_row + 1;
  renderer.model_cursor_column = model.cursor_column - left_column + 1;
  if (model.cursor_visible)
    move_pen(renderer, out, renderer.model_cursor_row, renderer.model_cursor_column);
  set_cursor_shown(renderer, out, model.cursor_visible);

  out.append(static_cast<std::size_t>(std::max(0, model.pending_bells)), '\a');
  model.pending_bells = 0;
  return out;
}

std::string render_end(Renderer& renderer, TextScreen& model) {
  std::string out = render_frame(renderer, model);
  set_pen(renderer, out, TerminalCell::default_colours);
  move_pen(renderer, out, renderer.model_cursor_row, renderer.model_cursor_column);
  set_cursor_shown(renderer, out, true);
  return out;
}

std::string interrupted_end(const Renderer& renderer) {
  // Before the first frame the terminal still shows what it showed before the program.
  const std::string cursor = renderer.shown.empty() ? std::string()
                                                    : cursor_position(renderer.model_cursor_row,
                                                                      renderer.model_cursor_column);
  return "\x18\x1b[0m" + cursor + "\x1b[?25h";
}

}  // namespace quadcalc
