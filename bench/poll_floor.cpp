// The floor of idle processor time: says it is ready, then waits in poll() for input that never
// comes, as a program that costs nothing while it waits.
#include <poll.h>
#include <unistd.h>

int main() {
  static constexpr char ready[] = "ready\n";
  if (write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) return 1;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    if (poll(&input, 1, -1) < 0) return 1;
    if (input.revents != 0) return 0;
  }
}
