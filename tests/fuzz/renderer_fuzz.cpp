// The screens of a whole session, as the renderer sends them to a terminal of any size.
//
// The first byte picks the terminal's height, the second its width, the third the colour depth
// and after how many keys the terminal is resized to the size the fourth and fifth pick; the
// rest are key bytes, decoded as a pipe's would be. Before each key the renderer draws a
// frame, as the terminal host does at every wait. A frame drawn again at once sends nothing,
// and the cells that the renderer believes the terminal shows after the session are the ones
// that a fresh renderer draws for the final screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "calculator/calculator.hpp"
#include "console/key_decoder.hpp"
#include "console/keys.hpp"
#include "console/renderer.hpp"
#include "console/text_screen.hpp"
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

class FuzzedTerminal : public quadcalc::InputSource {
 public:
  FuzzedTerminal(std::vector<quadcalc::KeyEvent> keys, std::size_t resize_at, int height, int width)
      : keys_(std::move(keys)), resize_at_(resize_at), new_height_(height), new_width_(width) {}

  bool fetch_keys(int) override {
    if (next_ == resize_at_) quadcalc::resize_renderer(renderer, new_height_, new_width_);
    quadcalc::render_frame(renderer, quadcalc::screen);
    if (!quadcalc::render_frame(renderer, quadcalc::screen).empty()) std::abort();
    if (next_ == keys_.size()) return false;
    quadcalc::push_key(keys_[next_++]);
    return true;
  }

  Renderer renderer;

 private:
  std::vector<quadcalc::KeyEvent> keys_;
  std::size_t next_ = 0;
  std::size_t resize_at_;
  int new_height_;
  int new_width_;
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

  FuzzedTerminal terminal(std::move(keys), data[2] >> 1, height_of(data[3]), width_of(data[4]));
  terminal.renderer.colour_depth =
      (data[2] & 1) != 0 ? quadcalc::ColourDepth::truecolor : quadcalc::ColourDepth::ansi16;
  quadcalc::resize_renderer(terminal.renderer, height_of(data[0]), width_of(data[1]));
  quadcalc::set_input_source(&terminal);
  if (quadcalc::run_program(quadcalc::run_calculator) != 0) std::abort();
  quadcalc::set_input_source(nullptr);
  quadcalc::render_end(terminal.renderer, quadcalc::screen);

  Renderer fresh;
  fresh.colour_depth = terminal.renderer.colour_depth;
  quadcalc::resize_renderer(fresh, terminal.renderer.height, terminal.renderer.width);
  TextScreen final_screen = quadcalc::screen;
  final_screen.changed_rows.set();
  quadcalc::render_frame(fresh, final_screen);
  if (fresh.shown != terminal.renderer.shown) std::abort();
  return 0;
}
