// Arbitrary keys through read_line on the screen model.
//
// The first two bytes place the cursor; each further byte is a key's character code, and a 0
// byte takes the next byte as the scan code of an extended key. When the keys run out before
// an Enter the run ends, as it does at any key wait. Otherwise the line holds only printable
// characters within its capacity, the cursor is still on the screen and hidden again, and
// every key after the Enter is still queued for the next reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "console/keys.hpp"
#include "console/line_input.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"
#include "support/run_state.hpp"

namespace {

using quadcalc::KeyEvent;
using quadcalc::TextScreen;

// Queues the keys; returns how many come up to and including the first Enter, 0 for none.
std::size_t queue_keys(std::span<const std::uint8_t> bytes, std::size_t& queued) {
  std::size_t through_enter = 0;
  queued = 0;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    KeyEvent key{bytes[k], 0};
    if (bytes[k] == 0 && k + 1 < bytes.size()) key.scan_code = bytes[++k];
    quadcalc::push_key(key);
    ++queued;
    if (through_enter == 0 && key == KeyEvent{quadcalc::key_code::enter, 0}) through_enter = queued;
  }
  return through_enter;
}

std::size_t queued_count() {
  std::size_t count = 0;
  while (!quadcalc::key_queue_empty()) {
    quadcalc::wait_key();
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  quadcalc::testing::reset_run_state();
  const int row = data[0] % TextScreen::rows + 1;
  const int column = data[1] % TextScreen::columns + 1;
  quadcalc::locate(row, column, 0);

  std::size_t queued = 0;
  const std::size_t through_enter = queue_keys(std::span(data + 2, size - 2), queued);
  quadcalc::InputLine line;
  try {
    line = quadcalc::read_line();
  } catch (const quadcalc::ProgramEnd&) {
    if (through_enter != 0) std::abort();  // it ended although an Enter was queued
    return 0;
  }
  if (through_enter == 0) std::abort();  // it returned without an Enter

  if (line.length < 0 || line.length > quadcalc::InputLine::capacity) std::abort();
  for (const char c : line.text()) {
    if (c < ' ' || c > '~') std::abort();
  }
  const TextScreen& shown = quadcalc::screen;
  if (shown.cursor_row < 1 || shown.cursor_row > TextScreen::rows) std::abort();
  if (shown.cursor_column < 1 || shown.cursor_column > TextScreen::columns) std::abort();
  if (shown.cursor_visible) std::abort();
  if (queued_count() != queued - through_enter) std::abort();

  // A line that can never have reached the end of its row stands where it was typed.
  if (static_cast<std::size_t>(column) + through_enter < TextScreen::columns) {
    for (int k = 0; k < line.length; ++k) {
      if (quadcalc::cell_at(row, column + k).character != static_cast<std::uint8_t>(line.text()[k]))
        std::abort();
    }
    if (shown.cursor_row != row || shown.cursor_column != column + line.length) std::abort();
  }
  return 0;
}
