// The screens of a whole session, as the renderer sends them to a terminal of any size.
//
// The first byte picks the terminal's height, the second its width, the third the colour
// depth, the terminal's abilities and after how many keys the terminal is resized to the size
// that the fourth and fifth pick; the rest are key bytes, decoded as a pipe's would be. Before
// each key the renderer draws a frame, as the terminal host does at every wait, and the bytes
// go to a small terminal of this file's own. After every frame that terminal must show what
// the model shows, with the cursor where the model has it; a frame drawn again at once sends
// nothing; and the end leaves the last screen, the terminal's own colours and the cursor shown
// where the model has it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "host/code_page_437.hpp"
#include "host/key_decoder.hpp"
#include "host/renderer.hpp"
#include "runtime/run_control.hpp"

namespace {

using quadcalc::Renderer;
using quadcalc::TextScreen;

constexpr int largest_height = 40;
constexpr int largest_width = 120;

int height_of(std::uint8_t byte) {
  return byte % largest_height + 1;
}
int width_of(std::uint8_t byte) {
  return byte % largest_width + 1;
}

// A colour as the terminal keeps it: its default, an indexed colour 0-15 in the ANSI order, or
// an RGB value above rgb_flag.
constexpr int default_colour = -1;
constexpr int rgb_flag = 1 << 24;

// The PC palette in its own order, and the ANSI index of each of its first eight colours.
constexpr std::array<int, 16> palette_rgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::array<int, 8> ansi_index = {0, 4, 2, 6, 1, 5, 3, 7};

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

// The colours that a model attribute must show as.
Colours expected_colours(quadcalc::TextAttribute attribute, quadcalc::ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  if (depth == quadcalc::ColourDepth::truecolor)
    return {rgb_flag | palette_rgb[foreground], rgb_flag | palette_rgb[background],
            (attribute & 0x80) != 0};
  return {(foreground & 8) + ansi_index[foreground & 7], ansi_index[background],
          (attribute & 0x80) != 0};
}

// A terminal that understands the sequences a VT100-like terminal with these abilities would,
// and stops the run at anything else.
class EmulatedTerminal {
 public:
  explicit EmulatedTerminal(quadcalc::TerminalAbilities abilities) : abilities_(abilities) {}

  // A resize leaves garbage behind: the renderer may assume nothing about it.
  void resize(int height, int width) {
    height_ = height;
    width_ = width;
    cells_.assign(static_cast<std::size_t>(height * width), EmulatedCell{U'#', {3, 5, true}});
    row_ = 1;
    column_ = 1;
    wrap_pending_ = false;
  }

  void apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = control_sequence(bytes, i + 1);
      } else if (byte == 0x07 || byte == 0x18) {
        ++i;  // a bell; a cancel outside a sequence does nothing
      } else if (byte < 0x20 || byte == 0x7F) {
        std::abort();  // the renderer sends no other control byte
      } else {
        i = text(bytes, i);
      }
    }
  }

  const EmulatedCell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
  }

  int row_ = 1;
  int column_ = 1;
  bool cursor_visible_ = true;
  Colours pen_;

 private:
  EmulatedCell& cell(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
  }

  EmulatedCell erased() const {
    return {U' ',
            {default_colour, abilities_.background_colour_erase ? pen_.background : default_colour,
             false}};
  }

  std::size_t text(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > bytes.size()) std::abort();
    char32_t character = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k)
      character = character << 6 | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    if (wrap_pending_) {
      // Writing on relies on the wrap, which scrolls at the bottom: the renderer never does.
      std::abort();
    }
    cell(row_, column_) = {character, pen_};
    if (column_ == width_) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
    return i + length;
  }

  std::size_t control_sequence(std::string_view bytes, std::size_t i) {
    if (i >= bytes.size() || bytes[i] != '[') std::abort();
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
    if (i >= bytes.size()) std::abort();
    command(bytes[i], is_private, parameters, given);
    return i + 1;
  }

  void command(char final, bool is_private, const std::vector<int>& p, bool given) {
    const int count = given && p[0] != 0 ? p[0] : 1;
    if (is_private) {
      if (p.size() != 1 || p[0] != 25 || (final != 'h' && final != 'l')) std::abort();
      cursor_visible_ = final == 'h';
      return;
    }
    switch (final) {
      case 'H': {
        const int column = p.size() > 1 && p[1] != 0 ? p[1] : 1;
        row_ = std::min(count, height_);
        column_ = std::min(column, width_);
        wrap_pending_ = false;
        break;
      }
      case 'C':
        column_ = std::min(column_ + count, width_);
        wrap_pending_ = false;
        break;
      case 'D':
        column_ = std::max(column_ - count, 1);
        wrap_pending_ = false;
        break;
      case 'J':
        if (p[0] != 2) std::abort();
        for (EmulatedCell& c : cells_) c = erased();
        break;
      case 'K':
        if (p[0] != 0) std::abort();
        for (int column = column_; column <= width_; ++column) cell(row_, column) = erased();
        break;
      case 'X':
        if (!abilities_.erase_characters) std::abort();
        for (int column = column_; column <= std::min(width_, column_ + count - 1); ++column)
          cell(row_, column) = erased();
        break;
      case 'm':
        select_graphic_rendition(p);
        break;
      default:
        std::abort();
    }
  }

  void select_graphic_rendition(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int code = p[k];
      if (code == 0) {
        pen_ = Colours{};
      } else if (code == 5 || code == 25) {
        pen_.blink = code == 5;
      } else if (code >= 30 && code <= 37) {
        pen_.foreground = code - 30;
      } else if (code >= 90 && code <= 97) {
        pen_.foreground = code - 90 + 8;
      } else if (code >= 40 && code <= 47) {
        pen_.background = code - 40;
      } else if (code == 39 || code == 49) {
        (code == 39 ? pen_.foreground : pen_.background) = default_colour;
      } else if ((code == 38 || code == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        const int rgb = rgb_flag | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
        (code == 38 ? pen_.foreground : pen_.background) = rgb;
        k += 4;
      } else {
        std::abort();
      }
    }
  }

  quadcalc::TerminalAbilities abilities_;
  int height_ = 0;
  int width_ = 0;
  std::vector<EmulatedCell> cells_;
  bool wrap_pending_ = false;
};

// The terminal shows the model's part that the renderer chose, blank in the terminal's own
// colours beyond the model, and the cursor where the model has it. A blank shows only its
// background, except under the shown cursor, which shows a cell's foreground too.
void expect_terminal_shows_model(const EmulatedTerminal& terminal, const Renderer& renderer,
                                 const TextScreen& model) {
  const int cursor_row = model.cursor_row - renderer.top_row + 1;
  const int cursor_column = model.cursor_column - renderer.left_column + 1;
  if (terminal.cursor_visible_ != model.cursor_visible) std::abort();
  if (model.cursor_visible && (terminal.row_ != cursor_row || terminal.column_ != cursor_column))
    std::abort();
  for (int row = 1; row <= renderer.height; ++row) {
    for (int column = 1; column <= renderer.width; ++column) {
      const int model_row = renderer.top_row + row - 1;
      const int model_column = renderer.left_column + column - 1;
      EmulatedCell wanted;
      if (model_row <= TextScreen::rows && model_column <= TextScreen::columns) {
        const quadcalc::Cell& cell = model.cells[static_cast<std::size_t>(model_row - 1)]
                                                [static_cast<std::size_t>(model_column - 1)];
        wanted = {quadcalc::code_page_437_character(cell.character),
                  expected_colours(cell.attribute, renderer.colour_depth)};
      }
      const EmulatedCell& shown = terminal.at(row, column);
      if (shown.character != wanted.character) std::abort();
      const bool under_cursor =
          model.cursor_visible && row == cursor_row && column == cursor_column;
      if (wanted.character == U' ' && !wanted.colours.blink && !under_cursor) {
        if (shown.colours.background != wanted.colours.background) std::abort();
      } else if (shown.colours != wanted.colours) {
        std::abort();
      }
    }
  }
}

class FuzzedTerminal : public quadcalc::InputSource {
 public:
  FuzzedTerminal(std::vector<quadcalc::KeyEvent> keys, quadcalc::TerminalAbilities abilities)
      : terminal(abilities), keys_(std::move(keys)) {
    renderer.abilities = abilities;
  }

  void resize(int height, int width) {
    quadcalc::resize_renderer(renderer, height, width);
    terminal.resize(height, width);
  }

  bool fetch_keys(int) override {
    if (next_ == resize_at) resize(new_height, new_width);
    terminal.apply(quadcalc::render_frame(renderer, quadcalc::screen));
    expect_terminal_shows_model(terminal, renderer, quadcalc::screen);
    if (!quadcalc::render_frame(renderer, quadcalc::screen).empty()) std::abort();
    if (next_ == keys_.size()) return false;
    quadcalc::push_key(keys_[next_++]);
    return true;
  }

  Renderer renderer;
  EmulatedTerminal terminal;
  std::size_t resize_at = 0;
  int new_height = 0;
  int new_width = 0;

 private:
  std::vector<quadcalc::KeyEvent> keys_;
  std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t settings = 5;
  if (size < settings) return 0;
  quadcalc::screen = TextScreen{};
  quadcalc::clear_key_queue();
  quadcalc::variables = quadcalc::CalculatorVariables{};
  quadcalc::answer.clear();

  quadcalc::KeyDecoder decoder;
  decoder.mode = quadcalc::DecoderMode::headless;
  std::vector<quadcalc::KeyEvent> keys;
  quadcalc::decode_bytes(decoder, std::span(data + settings, size - settings), keys);
  quadcalc::resolve_pending(decoder, keys);

  const quadcalc::TerminalAbilities abilities{(data[2] & 2) != 0, (data[2] & 4) != 0};
  FuzzedTerminal terminal(std::move(keys), abilities);
  terminal.renderer.colour_depth =
      (data[2] & 1) != 0 ? quadcalc::ColourDepth::truecolor : quadcalc::ColourDepth::ansi16;
  terminal.resize_at = data[2] >> 3;
  terminal.new_height = height_of(data[3]);
  terminal.new_width = width_of(data[4]);
  terminal.resize(height_of(data[0]), width_of(data[1]));
  quadcalc::set_input_source(&terminal);
  if (quadcalc::run_program(quadcalc::run_calculator) != 0) std::abort();
  quadcalc::set_input_source(nullptr);

  terminal.terminal.apply(quadcalc::render_end(terminal.renderer, quadcalc::screen));
  expect_terminal_shows_model(terminal.terminal, terminal.renderer, quadcalc::screen);
  if (terminal.terminal.pen_ != Colours{}) std::abort();
  return 0;
}
