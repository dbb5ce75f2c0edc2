// The screens of a whole session, as the renderer sends them to a terminal of any size.
//
// The first byte picks the terminal's height, the second its width, the third the colour
// depth, the terminal's abilities and after how many keys the terminal is resized to the size
// that the fourth and fifth pick; the rest are key bytes, decoded as a pipe's would be. Before
// each key the renderer draws a frame, as the terminal host does at every wait, and the bytes
// go to the tests' emulated terminal. After every frame that terminal must show what
// the model shows, with the cursor where the model has it; a frame drawn again at once sends
// nothing; and the end leaves the last screen, the terminal's own colours and the cursor shown
// where the model has it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "host/key_decoder.hpp"
#include "host/renderer.hpp"
#include "runtime/run_control.hpp"
#include "support/emulated_terminal.hpp"
#include "support/run_state.hpp"
#include "support/scripted_keys.hpp"

namespace {

using quadcalc::Renderer;
using quadcalc::TextScreen;
using quadcalc::testing::EmulatedTerminal;

constexpr int largest_height = 40;
constexpr int largest_width = 120;

int height_of(std::uint8_t byte) {
  return byte % largest_height + 1;
}
int width_of(std::uint8_t byte) {
  return byte % largest_width + 1;
}

// The terminal shows the model's part that the renderer chose, and the cursor where the model
// has it.
void expect_terminal_shows_model(const EmulatedTerminal& terminal, const Renderer& renderer,
                                 const TextScreen& model) {
  if (terminal.cursor_visible != model.cursor_visible) std::abort();
  if (model.cursor_visible && (terminal.row != model.cursor_row - renderer.top_row + 1 ||
                               terminal.column != model.cursor_column - renderer.left_column + 1))
    std::abort();
  if (!quadcalc::testing::first_difference(terminal, model, renderer.top_row, renderer.left_column,
                                           renderer.colour_depth)
           .empty())
    std::abort();
}

// The keys one at a time, as scripted keys; before each, the frame that the terminal host would
// draw at that wait, and after the chosen number of keys a resize.
class FuzzedTerminal : public quadcalc::testing::ScriptedKeys {
 public:
  FuzzedTerminal(const std::vector<quadcalc::KeyEvent>& keys, quadcalc::TerminalAbilities abilities)
      : terminal(abilities, 1, 1) {
    for (const quadcalc::KeyEvent& key : keys) batches.push_back({key});
    renderer.abilities = abilities;
  }

  void resize(int height, int width) {
    quadcalc::resize_renderer(renderer, height, width);
    terminal.resize(height, width);
  }

  bool fetch_keys(int timeout_ms) override {
    // Each earlier wait took one key.
    if (timeouts.size() == resize_at) resize(new_height, new_width);
    terminal.apply(quadcalc::render_frame(renderer, quadcalc::screen));
    expect_terminal_shows_model(terminal, renderer, quadcalc::screen);
    if (!quadcalc::render_frame(renderer, quadcalc::screen).empty()) std::abort();
    return ScriptedKeys::fetch_keys(timeout_ms);
  }

  Renderer renderer;
  EmulatedTerminal terminal;
  std::size_t resize_at = 0;
  int new_height = 0;
  int new_width = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t settings = 5;
  if (size < settings) return 0;
  quadcalc::testing::reset_run_state();

  quadcalc::KeyDecoder decoder;
  decoder.mode = quadcalc::DecoderMode::headless;
  std::vector<quadcalc::KeyEvent> keys;
  quadcalc::decode_bytes(decoder, std::span(data + settings, size - settings), keys);
  quadcalc::resolve_pending(decoder, keys);

  const quadcalc::TerminalAbilities abilities{(data[2] & 2) != 0, (data[2] & 4) != 0};
  FuzzedTerminal terminal(keys, abilities);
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
  if (terminal.terminal.pen != quadcalc::testing::Colours{}) std::abort();
  return 0;
}
