// The whole program in-process, fed arbitrary bytes as headless input.
//
// The bytes are decoded as a pipe's would be and queued; there is no input source, so once the
// queue is used up the next key wait ends the run. Every run must end with status 0, and in one
// of three ways: its keys used up, an N answered at the prompt, or an error report on the
// screen. The final screen is dumped as the headless host writes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "host/headless_host.hpp"
#include "host/key_decoder.hpp"
#include "runtime/run_control.hpp"
#include "support/run_state.hpp"

namespace {

bool shows_error_report(const quadcalc::TextScreen& shown) {
  constexpr std::string_view report_start = "Error ";
  for (const auto& row : shown.cells) {
    std::string text;
    for (const quadcalc::Cell& cell : row) text.push_back(static_cast<char>(cell.character));
    if (text.starts_with(report_start) && text.find(" at pgm-ctr:") != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quadcalc::testing::reset_run_state();

  quadcalc::KeyDecoder decoder;
  decoder.mode = quadcalc::DecoderMode::headless;
  std::vector<quadcalc::KeyEvent> events;
  quadcalc::decode_bytes(decoder, std::span(data, size), events);
  quadcalc::resolve_pending(decoder, events);
  for (const quadcalc::KeyEvent& event : events) quadcalc::push_key(event);

  if (quadcalc::run_program(quadcalc::run_calculator) != 0) std::abort();
  const bool keys_used_up = quadcalc::key_queue_empty();
  const bool answered_no = quadcalc::answer == "N" || quadcalc::answer == "n";
  if (!keys_used_up && !answered_no && !shows_error_report(quadcalc::screen)) std::abort();

  const std::string dump = quadcalc::screen_dump(quadcalc::screen);
  std::size_t lines = 0;
  for (const char c : dump) lines += c == '\n' ? 1 : 0;
  if (lines != quadcalc::TextScreen::rows) std::abort();
  return 0;
}
