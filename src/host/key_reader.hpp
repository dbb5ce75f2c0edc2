// Key bytes from a file descriptor, through the decoder, into the key queue.
#pragma once

#include <chrono>
#include <functional>

#include "console/keys.hpp"
#include "host/key_decoder.hpp"

namespace quadcalc {

// A lone ESC is only a key once nothing has followed it for a moment: terminals send the arrow
// and function keys as ESC and more bytes in one burst.
inline constexpr int escape_pause_ms = 25;

// The input source of a run: a terminal in raw mode (decoded in terminal mode) or a pipe or
// file (decoded in headless mode, where only the end of input resolves an unfinished sequence).
class KeyReader : public InputSource {
 public:
  KeyReader(int fd, DecoderMode mode);

  // Runs before every wait and after every wake, so that the host can bring the display up to
  // date with the model; a host that shows the screen sets it.
  std::function<void()> update_display;
  // Becomes readable when the host has work while the program waits (a resize, a continue).
  int wake_fd = -1;

  bool fetch_keys(int timeout_ms) override;

 private:
  using Clock = std::chrono::steady_clock;

  void read_available(std::vector<KeyEvent>& events);
  void end_of_input(std::vector<KeyEvent>& events);

  int fd_;
  KeyDecoder decoder_;
  bool ended_ = false;
  Clock::time_point last_byte_{};
};

}  // namespace quadcalc
