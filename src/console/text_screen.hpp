// The 25 x 80 character screen: cells, cursor, current attribute, wrapping and scrolling.
//
// This is a model only: it never writes to a terminal. A host shows it by reading the cells
// and the change marks below.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quadcalc {

// Foreground colour in bits 0-3, background in bits 4-6, blink in bit 7.
using TextAttribute = std::uint8_t;

struct Cell {
  std::uint8_t character = ' ';  // code page 437
  TextAttribute attribute = 7;
  bool operator==(const Cell&) const = default;
};

struct TextScreen {
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int scroll_rows = 24;  // rows 1 to 24 scroll; row 25 never does

  std::array<std::array<Cell, columns>, rows> cells{};  // [row - 1][column - 1]
  int cursor_row = 1;
  int cursor_column = 1;
  TextAttribute current_attribute = 7;
  bool cursor_visible = false;

  // The rows whose cells changed since a host last looked; it clears them once it has drawn
  // them.
  std::bitset<rows> changed_rows;
  // Bells written and not yet sounded by a host.
  int pending_bells = 0;
};

// The one screen of the run.
extern TextScreen screen;

// 1-based access.
Cell& cell_at(int row, int column);

void clear_screen();
// Either argument may be omitted; the foreground is handled before the background.
// Out of range: RunTimeError 5 at the given program position.
void set_color(std::optional<int> foreground, std::optional<int> background, int position);
// Either argument may be omitted; both are validated before the cursor moves.
void locate(std::optional<int> row, std::optional<int> column, int position);
// One output item: if it does not fit in the rest of the row, a new line comes first.
void print_text(std::string_view text);
// The new line of write_text's code 13.
void end_line();
// Writes at the cursor, carrying out the control codes 7, 9, 10, 11, 12, 13, 28, 29, 30, 31.
void write_text(std::string_view text);
void set_cursor_visible(bool visible);
void init_screen();
void restore_screen();

}  // namespace quadcalc
