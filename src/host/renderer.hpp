// The screen model as terminal bytes: ECMA-48 control sequences and UTF-8 text that bring a
// terminal from what it shows to what the model shows, sending only what differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.hpp"
#include "host/terminal.hpp"

namespace quadcalc {

// One cell as the terminal shows it.
struct TerminalCell {
  // Cells outside the model's 80 x 25 are blank in the terminal's own default colours.
  static constexpr std::int16_t default_colours = -1;
  // An erased cell takes the pen's background and the terminal's default foreground: this bit
  // joins its background.
  static constexpr std::int16_t default_foreground = 0x100;
  std::uint8_t character = ' ';  // code page 437
  // A TextAttribute, default_colours, or an erased cell's background with default_foreground.
  std::int16_t attribute = default_colours;
  bool operator==(const TerminalCell&) const = default;
};

// What the terminal shows and where its cursor and colours stand, as far as the bytes sent so
// far have set them.
struct Renderer {
  ColourDepth colour_depth = ColourDepth::ansi16;
  TerminalAbilities abilities;
  int height = TextScreen::rows;  // the terminal's size
  int width = TextScreen::columns;
  // height x width cells, row by row; empty while the terminal's content is unknown, which makes
  // the next frame clear it and draw everything.
  std::vector<TerminalCell> shown;
  // The model cell at the terminal's top-left corner when the shown cells were drawn.
  int top_row = 1;
  int left_column = 1;
  // The terminal's cursor position, 0 when unknown (after a write into its last column, or
  // before anything was sent).
  int pen_row = 0;
  int pen_column = 0;
  std::optional<std::int16_t> pen_attribute;  // the colours that text is written in
  std::optional<bool> cursor_shown;
  // Where the model's cursor stood on the terminal at the last frame.
  int model_cursor_row = 1;
  int model_cursor_column = 1;
};

// A terminal smaller than the model shows the part that holds the cursor's cell.
int viewport_top_row(int cursor_row, int height);
int viewport_left_column(int cursor_column, int width);

// A new size; the terminal's content is then unknown.
void resize_renderer(Renderer& renderer, int height, int width);
// The terminal was used by someone else (the program was stopped): redraw it all next time.
void forget_terminal(Renderer& renderer);

// The bytes for the model's present state; marks the model's changes as drawn and sends its
// pending bells.
std::string render_frame(Renderer& renderer, TextScreen& model);

// The last frame, then the terminal handed back for what comes next: default colours and the
// cursor shown at the model's cursor.
std::string render_end(Renderer& renderer, TextScreen& model);

// What to send when the program is ended or stopped from outside in the middle of anything:
// a cancel for a sequence that may have been cut off, default colours and the shown cursor at
// the model's cursor as the last frame drew it (left where it is before the first frame).
std::string interrupted_end(const Renderer& renderer);

}  // namespace quadcalc
