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

// Character codes of the keys that the line editor acts on.
namespace key_code {
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
}  // namespace key_code

// PC keyboard scan codes of the extended keys (character code 0).
namespace scan_code {
// Keys that a PC keyboard does not have; the system distinguishes none of them.
inline constexpr std::uint8_t unknown = 0;
inline constexpr std::uint8_t ctrl_at = 3;
inline constexpr std::uint8_t shift_tab = 15;
inline constexpr std::uint8_t f1 = 59;  // F1 to F10 are 59 to 68
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace scan_code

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
// or 0 and the scan code of an extended key. It does not wait for a key: with an empty queue it
// takes what the source delivers within a short rest, which a key cuts short. When the queue is
// empty and no key can come any more, the run ends as end_program does.
//
// This is where the screen is drawn: before it waits for the source, the host shows the screen
// as the model holds it, as curses refreshes inside getch. What the program has written becomes
// visible at its next key wait.
std::string poll_key();

// Waits for the next key event; the host shows the screen first, as for poll_key. When no key
// can come any more the run ends as end_program does.
KeyEvent wait_key();

}  // namespace quadcalc
