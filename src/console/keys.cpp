#include "console/keys.hpp"

#include <deque>

#include "console/program_end.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

// The host's poll() returns as soon as a key arrives, so this only bounds how long one empty
// poll_key may rest; the calculator's polling loop then costs no processor time.
constexpr int poll_rest_ms = 200;

std::deque<KeyEvent> key_queue;
InputSource* input_source = nullptr;

// Asks the source for keys while the queue is empty. When it can never deliver any, the run
// is over: a headless run whose input is used up ends like the program's own end.
void fetch_into_empty_queue(int timeout_ms) {
  if (input_source == nullptr) end_program();
  if (!input_source->fetch_keys(timeout_ms) && key_queue.empty()) end_program();
}

KeyEvent take_front() {
  const KeyEvent event = key_queue.front();
  key_queue.pop_front();
  return event;
}

}  // namespace

void set_input_source(InputSource* source) {
  input_source = source;
}

void push_key(KeyEvent event) {
  key_queue.push_back(event);
}

void clear_key_queue() {
  key_queue.clear();
}

bool key_queue_empty() {
  return key_queue.empty();
}

std::string poll_key() {
  if (key_queue.empty()) fetch_into_empty_queue(poll_rest_ms);
  if (key_queue.empty()) return {};
  const KeyEvent event = take_front();
  if (event.character_code != 0) return std::string(1, static_cast<char>(event.character_code));
  return std::string{'\0', static_cast<char>(event.scan_code)};
}

KeyEvent wait_key() {
  while (key_queue.empty()) fetch_into_empty_queue(-1);
  return take_front();
}

}  // namespace quadcalc
