// A small terminal of the tests' own, to apply the renderer's bytes to: it understands just the
// sequences a VT100-like terminal with the given abilities would, erases as xterm does, and
// reports anything else as a fault.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.hpp"
#include "host/code_page_437.hpp"
#include "host/terminal.hpp"

namespace quadcalc::testing {

// A colour as the terminal keeps it: its default, an indexed colour 0-15 in the ANSI order, or
// an RGB value with rgb_flag.
inline constexpr int default_colour = -1;
inline constexpr int rgb_flag = 1 << 24;

constexpr int ansi(int index) {
  return index;
}
constexpr int rgb(int value) {
  return rgb_flag | value;
}

struct Colours {
  int foreground = default_colour;
  int background = default_colour;
  bool blink = false;
  bool operator==(const Colours&) const = default;
};

struct EmulatedCell {
  char32_t character = U' ';
  Colours colours;
};

// The colours that a model attribute must show as, written out apart from the renderer's tables.
inline Colours expected_colours(TextAttribute attribute, ColourDepth depth) {
  static constexpr std::array<int, 16> ansi16 = {0, 4,  2,  6,  1, 5,  3,  7,
                                                 8, 12, 10, 14, 9, 13, 11, 15};
  static constexpr std::array<int, 16> palette = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  if (depth == ColourDepth::truecolor)
    return {rgb(palette[foreground]), rgb(palette[background]), blink};
  return {ansi(ansi16[foreground]), ansi(ansi16[background]), blink};
}

class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(TerminalAbilities terminal_abilities = {}, int height = 25,
                            int width = 80)
      : abilities(terminal_abilities) {
    resize(height, width);
  }

  // A resize leaves garbage behind: the renderer may assume nothing about it.
  void resize(int height, int width) {
    height_ = height;
    width_ = width;
    cells_.assign(static_cast<std::size_t>(height * width), EmulatedCell{U'#', {1, 2, true}});
    row = 1;
    column = 1;
    wrap_pending_ = false;
  }

  void apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = control_sequence(bytes, i + 1);
      } else if (byte == 0x07) {
        ++bells;
        ++i;
      } else if (byte == 0x18) {
        ++i;  // a cancel outside a sequence does nothing
      } else if (byte < 0x20 || byte == 0x7F) {
        fault("control byte " + std::to_string(byte));
        ++i;
      } else {
        i = text(bytes, i);
      }
    }
  }

  const EmulatedCell& at(int cell_row, int cell_column) const {
    return cells_[static_cast<std::size_t>((cell_row - 1) * width_ + cell_column - 1)];
  }
  int height() const { return height_; }
  int width() const { return width_; }

  // Erasing paints the pen's background (bce), and ECH is known.
  TerminalAbilities abilities;
  // What the terminal does on a fault: a fuzz target stops at once, a test reports a failure.
  std::function<void(const std::string&)> on_fault = [](const std::string& what) {
    std::fprintf(stderr, "emulated terminal: %s\n", what.c_str());
    std::abort();
  };
  int row = 1;
  int column = 1;
  bool cursor_visible = true;
  int bells = 0;
  Colours pen;

 private:
  void fault(const std::string& what) const { on_fault(what); }

  EmulatedCell& cell(int cell_row, int cell_column) {
    return cells_[static_cast<std::size_t>((cell_row - 1) * width_ + cell_column - 1)];
  }

  // An erased cell holds no character and takes no colour but, with bce, the pen's background.
  EmulatedCell erased() const {
    return {U' ',
            {default_colour, abilities.background_colour_erase ? pen.background : default_colour,
             false}};
  }

  std::size_t text(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > bytes.size()) {
      fault("a character cut off");
      return bytes.size();
    }
    char32_t character = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k)
      character = character << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    // Writing on would rely on the automatic wrap, which scrolls at the bottom.
    if (wrap_pending_) fault("text written past the last column");
    cell(row, column) = {character, pen};
    if (column == width_) {
      wrap_pending_ = true;
    } else {
      ++column;
    }
    return i + length;
  }

  std::size_t control_sequence(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size() || bytes[i] != '[') {
      fault("an escape that starts no control sequence");
      return i + 1;
    }
    ++i;
    const bool is_private = i < bytes.size() && bytes[i] == '?';
    if (is_private) ++i;
    std::vector<int> parameters{0};
    bool given = false;
    for (; i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';'); ++i) {
      if (bytes[i] == ';') {
        parameters.push_back(0);
      } else {
        parameters.back() = parameters.back() * 10 + (bytes[i] - '0');
        given = true;
      }
    }
    if (i < bytes.size() && bytes[i] == 0x18) return i + 1;  // a cancel ends a cut-off sequence
    if (i >= bytes.size()) {
      fault("an unfinished control sequence");
      return i;
    }
    command(bytes[i], is_private, parameters, given);
    return i + 1;
  }

  void command(char final, bool is_private, const std::vector<int>& p, bool given) {
    const int count = given && p[0] != 0 ? p[0] : 1;
    if (is_private) {
      if (p.size() != 1 || p[0] != 25 || (final != 'h' && final != 'l')) {
        fault(std::string("private mode ") + std::to_string(p[0]) + final);
        return;
      }
      cursor_visible = final == 'h';
      return;
    }
    switch (final) {
      case 'H': {
        const int to_column = p.size() > 1 && p[1] != 0 ? p[1] : 1;
        row = std::min(count, height_);
        column = std::min(to_column, width_);
        wrap_pending_ = false;
        break;
      }
      case 'C':
        column = std::min(column + count, width_);
        wrap_pending_ = false;
        break;
      case 'D':
        column = std::max(column - count, 1);
        wrap_pending_ = false;
        break;
      case 'J':
        if (p[0] != 2) fault("an erase of part of the display");
        for (EmulatedCell& each : cells_) each = erased();
        break;
      case 'K':
        if (p[0] != 0) fault("an erase of other than the end of the row");
        for (int each = column; each <= width_; ++each) cell(row, each) = erased();
        break;
      case 'X':
        if (!abilities.erase_characters) fault("ECH on a terminal without it");
        for (int each = column; each <= std::min(width_, column + count - 1); ++each)
          cell(row, each) = erased();
        break;
      case 'm':
        select_graphic_rendition(p);
        break;
      default:
        fault(std::string("a control sequence ending in ") + final);
    }
  }

  void select_graphic_rendition(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int code = p[k];
      if (code == 0) {
        pen = Colours{};
      } else if (code == 5 || code == 25) {
        pen.blink = code == 5;
      } else if (code >= 30 && code <= 37) {
        pen.foreground = ansi(code - 30);
      } else if (code >= 90 && code <= 97) {
        pen.foreground = ansi(code - 90 + 8);
      } else if (code >= 40 && code <= 47) {
        pen.background = ansi(code - 40);
      } else if ((code == 38 || code == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        const int colour = rgb(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
        (code == 38 ? pen.foreground : pen.background) = colour;
        k += 4;
      } else {
        fault("SGR " + std::to_string(code));
      }
    }
  }

  int height_ = 0;
  int width_ = 0;
  bool wrap_pending_ = false;
  std::vector<EmulatedCell> cells_;
};

// The first cell at which the terminal does not show the model from (top_row, left_column) on,
// described; empty when it shows the model. Beyond the model's edges it must show blanks in its
// own colours. A blank shows only its background, except under the shown cursor, where a block
// cursor shows the foreground too.
inline std::string first_difference(const EmulatedTerminal& terminal, const TextScreen& model,
                                    int top_row, int left_column, ColourDepth depth) {
  for (int row = 1; row <= terminal.height(); ++row) {
    for (int column = 1; column <= terminal.width(); ++column) {
      const int model_row = top_row + row - 1;
      const int model_column = left_column + column - 1;
      const bool beyond = model_row > TextScreen::rows || model_column > TextScreen::columns;
      EmulatedCell wanted;
      if (!beyond) {
        const Cell& cell = model.cells[static_cast<std::size_t>(model_row - 1)]
                                      [static_cast<std::size_t>(model_column - 1)];
        wanted = {code_page_437_character(cell.character), expected_colours(cell.attribute, depth)};
      }
      const EmulatedCell& shown = terminal.at(row, column);
      const bool under_cursor =
          terminal.cursor_visible && row == terminal.row && column == terminal.column;
      const bool only_background =
          !beyond && wanted.character == U' ' && !wanted.colours.blink && !under_cursor;
      const bool differs =
          shown.character != wanted.character ||
          (only_background
               ? shown.colours.background != wanted.colours.background || shown.colours.blink
               : shown.colours != wanted.colours);
      if (differs)
        return "row " + std::to_string(row) + ", column " + std::to_string(column) + " shows U+" +
               std::to_string(static_cast<unsigned>(shown.character)) + " in " +
               std::to_string(shown.colours.foreground) + "/" +
               std::to_string(shown.colours.background) + (shown.colours.blink ? " blinking" : "");
    }
  }
  return {};
}

}  // namespace quadcalc::testing
