/*
 * Waits for bytes on a descriptor, decodes them and pushes the resulting events to the key queue.
 * fetch_keys loops over one select() on the input and the wake descriptor, its wait cut short when
 * an unfinished escape sequence is due to be resolved. Unfinished bytes and the time of the last
 * read outlive a call, so a sequence may span several. Once input has ended, later calls return
 * false at once.
 */
#include "host/key_reader.hpp"

#include <sys/select.h>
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

// Reads until nothing is left, so the descriptor must be non-blocking or this stalls once it is
// empty.
void drain(int fd) {
  std::array<char, 64> sink;
  while (read(fd, sink.data(), sink.size()) > 0) {
  }
}

// select() rather than poll(): on macOS poll() does not work on terminal devices.
// Returns false on an error other than an interruption.
bool wait_readable(int fd, int wake_fd, int timeout_ms, bool& fd_ready, bool& wake_ready) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  if (wake_fd >= 0) FD_SET(wake_fd, &readable);
  // 1500 ms becomes 1 s and 500000 µs.
  timeval timeout{timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
  const int ready = select(std::max(fd, wake_fd) + 1, &readable, nullptr, nullptr,
                           timeout_ms < 0 ? nullptr : &timeout);
  // After a timeout or an error the set says nothing reliable, so the count is tested first.
  fd_ready = ready > 0 && FD_ISSET(fd, &readable);
  wake_ready = ready > 0 && wake_fd >= 0 && FD_ISSET(wake_fd, &readable);
  return ready >= 0 || errno == EINTR;
}

// Rounds up, so 0 means the moment has passed; rounding 0.4 ms down would end a wait early.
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
    if (update_display) update_display();

    // A negative timeout waits without limit, and the deadline computed from it is never used.
    int wait_ms = timeout_ms < 0 ? -1 : milliseconds_until(deadline);
    if (decoder_.mode == DecoderMode::terminal && decoder_has_pending(decoder_)) {
      const int pause_left =
          milliseconds_until(last_byte_ + std::chrono::milliseconds(escape_pause_ms));
      if (pause_left == 0) {
        resolve_pending(decoder_, events);
        if (push_all(events)) return true;
        continue;
      }
      // With 100 ms asked for and 25 ms of pause left, select() wakes after 25 and the next pass
      // resolves the ESC.
      wait_ms = wait_ms < 0 ? pause_left : std::min(wait_ms, pause_left);
    }

    bool fd_ready = false;
    bool wake_ready = false;
    if (!wait_readable(fd_, wake_fd, wait_ms, fd_ready, wake_ready)) {
      end_of_input(events);
      return push_all(events);
    }
    if (wake_ready) drain(wake_fd);
    if (fd_ready) read_available(events);
    if (push_all(events)) return true;
    // Tested after the push, so keys resolved by the end of input are still delivered with true.
    if (ended_) return false;
    // A timeout also returns true: false means that no more input can come.
    if (timeout_ms >= 0 && Clock::now() >= deadline) return true;
  }
}

}  // namespace quadcalc
