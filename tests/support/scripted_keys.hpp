// A keyboard for tests: scripted batches of keys, one batch each time the program asks for keys.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.hpp"
#include "console/text_screen.hpp"

namespace quadcalc::testing {

constexpr KeyEvent key(char c) {
  return KeyEvent{static_cast<std::uint8_t>(c), 0};
}

constexpr KeyEvent extended_key(std::uint8_t scan_code) {
  return KeyEvent{0, scan_code};
}

// Each character of text is one key press; "\r" is Enter.
inline std::vector<KeyEvent> keys(std::string_view text) {
  std::vector<KeyEvent> events;
  for (const char c : text) events.push_back(key(c));
  return events;
}

inline void push_keys(std::string_view text) {
  for (const KeyEvent& event : keys(text)) push_key(event);
}

// Hands out one batch of keys each time the program has to wait, after noting the timeout it
// asked for and what the screen showed at that moment (a host draws it there).
class ScriptedKeys : public InputSource {
 public:
  // When no key can come any more: never; at the wait after the last batch; or already with the
  // last batch, whose keys are still read.
  enum class End { never, after_batches, with_last_batch };

  ScriptedKeys() = default;
  explicit ScriptedKeys(std::vector<std::vector<KeyEvent>> scripted,
                        End when_ended = End::after_batches)
      : batches(std::move(scripted)), end(when_ended) {}

  bool fetch_keys(int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    screens_at_waits.push_back(screen);
    if (next_ == batches.size()) return end == End::never;
    for (const KeyEvent& key : batches[next_++]) push_key(key);
    return !(end == End::with_last_batch && next_ == batches.size());
  }

  std::vector<std::vector<KeyEvent>> batches;
  End end = End::after_batches;
  std::vector<int> timeouts;
  std::vector<TextScreen> screens_at_waits;

 private:
  std::size_t next_ = 0;
};

}  // namespace quadcalc::testing
