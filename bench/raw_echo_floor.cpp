// The floor of key-to-echo latency: the terminal in raw mode, and every byte read written back
// at once. It ends at the end of input or on a q.
#include <termios.h>
#include <unistd.h>

int main() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return 1;
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  static constexpr char ready[] = "ready\r\n";
  int status = write(STDOUT_FILENO, ready, sizeof ready - 1) < 0 ? 1 : 0;
  char bytes[256];
  for (bool more = status == 0; more;) {
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count <= 0) break;
    if (write(STDOUT_FILENO, bytes, static_cast<size_t>(count)) != count) status = 1;
    for (ssize_t k = 0; k < count; ++k) more = more && bytes[k] != 'q';
  }
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  return status;
}
