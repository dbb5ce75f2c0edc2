// Key events, the key queue and the two ways of taking keys out of it.
#pragma once

#include <cstdint>
#include <string>

namespace quadcalc {

struct KeyEvent {
  std::uint8_t character_code = 0;  // 0 for an extended key
  std::uint8_t scan_code = 0;       // identifies an extended key
  bool operator==(const KeyEvent&) const = default;
};

// Where keys come from: a terminal in raw mode, or standard input when headless. The queue
// asks it for more keys only when it is empty.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Appends to the key queue (push_key) whatever keys arrive within timeout_ms; -1 waits until
  // at least one key has arrived. Before it waits it lets the host show the screen. Returns
  // false once no key can ever come again.
  virtual bool fetch_keys(int timeout_ms) = 0;
};

// The source the queue draws on; none means that only queued keys exist (scripted tests).
void set_input_source(InputSource* source);

// Appends one event at the back of the queue.
void push_key(KeyEvent event);
// Removes every queued event (for tests that run several sessions; the program never flushes).
void clear_key_queue();
bool key_queue_empty();

// The next key as a string of 0, 1 or 2 bytes: empty when none is waiting, the character code,
// or 0 and the scan code of an extended key. Never waits for a key.
std::string poll_key();

// Waits for the next key event. When no key can come any more the run ends as end_program does.
KeyEvent wait_key();

}  // namespace quadcalc
