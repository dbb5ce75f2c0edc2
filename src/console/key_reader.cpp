/*
 * Feeds the key queue from a descriptor. fetch_keys waits in poll on the input and, if one is set,
 * on wake_fd; read_available passes the bytes through the decoder into a local list of events, and
 * push_all moves that list to the queue. In terminal mode, bytes the decoder still holds as
 * unfinished are resolved once escape_pause_ms has passed since the last read. After end of input,
 * ended_ makes further calls return false at once.
 */
#include "console/key_reader.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace quadcalc {
namespace {

bool push_all(const std::vector<KeyEvent>& events) {
  for (const KeyEvent& event : events) push_key(event);
  return !events.empty();
}

// The loop ends when read returns 0 or fails, so the descriptor has to be non-blocking; otherwise
// emptying it would hang.
void drain(int fd) {
  std::array<char, 64> sink;
  while (read(fd, sink.data(), sink.size()) > 0) {
  }
}

// Rounds up, so 0.4 ms left gives 1; a result of 0 means the moment has really come, and the loop
// does not spin on zero waits.
int milliseconds_until(std::chrono::steady_clock::time_point moment) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(moment - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace

KeyReader::KeyReader(int fd, DecoderMode mode) : fd_(fd) {
  decoder_.mode = mode;
}

void KeyReader::end_of_input(std::vector<KeyEvent>& events) {
  resolve_pending(decoder_, events);
  ended_ = true;
}

void KeyReader::read_available(std::vector<KeyEvent>& events) {
  std::array<std::uint8_t, 4096> bytes;
  const ssize_t count = read(fd_, bytes.data(), bytes.size());
  if (count > 0) {
    decode_bytes(decoder_, std::span(bytes.data(), static_cast<std::size_t>(count)), events);
    last_byte_ = Clock::now();
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    // End of input, or a terminal that has gone away: no key can come any more, and polling
    // on it again would only spin.
    end_of_input(events);
  }
}

bool KeyReader::fetch_keys(int timeout_ms) {
  if (ended_) return false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::vector<KeyEvent> events;
  for (;;) {
    if (show_screen) show_screen();

    int wait_ms = timeout_ms < 0 ? -1 : milliseconds_until(deadline);
    if (decoder_.mode == DecoderMode::terminal && decoder_has_pending(decoder_)) {
      const int pause_left =
          milliseconds_until(last_byte_ + std::chrono::milliseconds(escape_pause_ms));
      if (pause_left == 0) {
        resolve_pending(decoder_, events);
        if (push_all(events)) return true;
        continue;
      }
      wait_ms = wait_ms < 0 ? pause_left : std::min(wait_ms, pause_left);
    }

    std::array<pollfd, 2> watched = {pollfd{fd_, POLLIN, 0}, pollfd{wake_fd, POLLIN, 0}};
    const nfds_t count = wake_fd >= 0 ? 2 : 1;
    if (poll(watched.data(), count, wait_ms) < 0) {
      if (errno == EINTR) continue;
      end_of_input(events);
      return push_all(events);
    }
    if (count == 2 && watched[1].revents != 0) drain(wake_fd);
    if (watched[0].revents != 0) read_available(events);
    if (push_all(events)) return true;
    if (ended_) return false;
    // A timeout without a key still returns true, since false means that no key can come any more.
    if (timeout_ms >= 0 && Clock::now() >= deadline) return true;
  }
}

}  // namespace quadcalc
