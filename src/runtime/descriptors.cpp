/*
 * Pushes a buffer out through write in a loop that advances past whatever each call accepted, and
 * sleeps in select while a non-blocking descriptor is full.
 */
#include "runtime/descriptors.hpp"

#include <sys/select.h>
#include <unistd.h>

#include <cerrno>

namespace quadcalc {

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait until it takes more, without spinning.
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(fd, &writable);
      if (select(fd + 1, nullptr, &writable, nullptr, nullptr) < 0 && errno != EINTR) return false;
    } else {
      // A return of 0 ends here too, so the loop cannot spin on it.
      return false;
    }
  }
  return true;
}

}  // namespace quadcalc
