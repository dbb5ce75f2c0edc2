#include "host/terminal_host.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "host/key_reader.hpp"
#include "host/renderer.hpp"
#include "host/terminal.hpp"
#include "runtime/descriptors.hpp"
#include "runtime/run_control.hpp"
#include "runtime/signals.hpp"

namespace quadcalc {
namespace {

// The size assumed when the terminal does not report one.
constexpr int fallback_height = 24;
constexpr int fallback_width = 80;

struct TerminalHost {
  int input_fd = -1;  // in raw mode, or -1
  int display_fd = -1;
  termios saved_settings{};
  termios raw_settings{};
  Renderer renderer;
  bool display_failed = false;
  std::array<int, 2> wake_pipe = {-1, -1};
  // The actions that the host's handlers replaced, to put back at the end.
  SignalTakeover signals;
};

TerminalHost host;

// What the signal handlers read. The main code fills the host's fields before it sets these.
volatile std::sig_atomic_t raw_mode_active = 0;
volatile std::sig_atomic_t display_active = 0;
volatile std::sig_atomic_t resize_pending = 0;
volatile std::sig_atomic_t redraw_pending = 0;

// The bytes that hand the display back when a signal comes. The main code writes the buffer
// that is not in use and then switches, so a handler never sees a half-written one.
constexpr std::size_t handback_capacity = 64;
std::array<std::array<char, handback_capacity>, 2> handback_bytes{};
std::array<volatile std::sig_atomic_t, 2> handback_size{};
volatile std::sig_atomic_t handback_index = 0;

void prepare_handback() {
  const std::string bytes = interrupted_end(host.renderer);
  const int next = 1 - handback_index;
  const std::size_t size = std::min(bytes.size(), handback_capacity);
  std::memcpy(handback_bytes[static_cast<std::size_t>(next)].data(), bytes.data(), size);
  handback_size[static_cast<std::size_t>(next)] = static_cast<std::sig_atomic_t>(size);
  handback_index = next;
}

void wake() {
  const char byte = 0;
  // A full pipe already holds a wake-up; the cast alone does not quiet a fortified build.
  if (host.wake_pipe[1] >= 0 && write(host.wake_pipe[1], &byte, 1) < 0) return;
}

// Only async-signal-safe calls from here to the handlers' end.

// Sends what the display takes at once and drops the rest: a terminal that is not reading (its
// emulator stopped, its output full) must not keep a signal from ending the process. The
// descriptor's description is shared with the shell, so it is made blocking again at once.
void send_without_waiting(int fd, const char* bytes, std::size_t size) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  while (size > 0) {
    const ssize_t written = write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
}

void hand_back_from_signal() {
  const int saved_errno = errno;
  if (display_active) {
    const auto index = static_cast<std::size_t>(handback_index);
    send_without_waiting(host.display_fd, handback_bytes[index].data(),
                         static_cast<std::size_t>(handback_size[index]));
  }
  if (raw_mode_active) tcsetattr(host.input_fd, TCSANOW, &host.saved_settings);
  errno = saved_errno;
}

void on_ending_signal(int number) {
  hand_back_from_signal();
  raise_with_default_action(number);
}

// Installs the handler until give_back_terminal. A signal that the shell has set to be ignored
// (nohup, a background job) stays ignored when ignoring_stays is set. With block_others, no
// other signal interrupts the handler halfway through its hand-back.
void take_over(int number, void (*handler)(int), bool ignoring_stays, bool block_others = false) {
  host.signals.take_over(number, handler_action(handler, block_others), ignoring_stays);
}

void take_back_from_signal() {
  const int saved_errno = errno;
  if (raw_mode_active) tcsetattr(host.input_fd, TCSANOW, &host.raw_settings);
  redraw_pending = 1;
  wake();
  errno = saved_errno;
}

void on_stop_signal(int number) {
  hand_back_from_signal();
  raise_with_default_action(number);
  // Stopped until continued. The system discards the stop in an orphaned process group, and
  // then no SIGCONT follows: the terminal is taken back here as well.
  const struct sigaction again = handler_action(on_stop_signal);
  sigaction(number, &again, nullptr);
  take_back_from_signal();
}

void on_continue(int) {
  take_back_from_signal();
}

void on_resize(int) {
  const int saved_errno = errno;
  resize_pending = 1;
  wake();
  errno = saved_errno;
}

// No echo, no line editing, no signal keys, no flow control, no translation of CR: every key
// arrives as its bytes. Output processing stays as it was.
termios raw_mode_of(termios settings) {
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  settings.c_iflag &=
      ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | INPCK | BRKINT);
  settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // A read returns once at least one byte is there, and 0 only at a hang-up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

void read_terminal_size() {
  winsize size{};
  int height = fallback_height;
  int width = fallback_width;
  if (ioctl(host.display_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    height = size.ws_row;
    width = size.ws_col;
  }
  resize_renderer(host.renderer, height, width);
}

void send(const std::string& bytes) {
  // A display that fails is not written to again: the run goes on until its input ends.
  if (!bytes.empty() && !host.display_failed &&
      !write_all(host.display_fd, bytes.data(), bytes.size()))
    host.display_failed = true;
  prepare_handback();
}

// A standard descriptor that was closed at start must stay closed: taken by the wake pipe, it
// would have the program read its keys from its own pipe, or write its screen into it.
int above_standard_descriptors(int fd) {
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

void close_wake_pipe() {
  for (int& fd : host.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// Puts back the saved settings and the signals' former actions, and closes what the host
// opened.
void release_terminal() {
  if (raw_mode_active) tcsetattr(host.input_fd, TCSADRAIN, &host.saved_settings);
  raw_mode_active = 0;
  display_active = 0;

  host.signals.give_back();

  close_wake_pipe();
  host.input_fd = -1;
  host.display_fd = -1;
}

// A terminal whose type says it cannot place the cursor is often more capable than its type:
// after a warning and the user's Enter, which is no key of the program's, it is drawn on all
// the same.
void warn_of_a_terminal_without_addressing(int input_fd, int output_fd) {
  const char* const term = std::getenv("TERM");
  if (!lacks_cursor_addressing(term)) return;
  const std::string warning = std::string("quadcalc: this terminal (TERM=") + term +
                              ") may not show the screen - press Enter";
  if (!write_all(output_fd, warning.data(), warning.size())) return;
  for (;;) {
    char byte = 0;
    const ssize_t count = read(input_fd, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0 || byte == '\n' || byte == '\r') return;
  }
}

}  // namespace

void report_failure(std::string_view message) {
  // Without allocating: memory may be what ran out.
  std::array<char, 256> line;
  constexpr std::string_view prefix = "quadcalc: ";
  const std::size_t message_size = std::min(message.size(), line.size() - prefix.size() - 1);
  std::copy(prefix.begin(), prefix.end(), line.begin());
  std::copy_n(message.begin(), message_size, line.begin() + prefix.size());
  line[prefix.size() + message_size] = '\n';
  static_cast<void>(write_all(STDERR_FILENO, line.data(), prefix.size() + message_size + 1));
}

void report_exception() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    report_failure("out of memory");
  } catch (const std::exception& exception) {
    std::array<char, 200> message{};
    std::snprintf(message.data(), message.size(), "internal error: %s", exception.what());
    report_failure(message.data());
  } catch (...) {
    report_failure("internal error of an unknown kind");
  }
}

void take_terminal(int raw_input_fd, int display_fd) {
  host.display_fd = display_fd;
  host.display_failed = false;
  if (pipe(host.wake_pipe.data()) == 0) {
    for (int& fd : host.wake_pipe) {
      fd = above_standard_descriptors(fd);
      if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    if (host.wake_pipe[0] < 0 || host.wake_pipe[1] < 0) close_wake_pipe();
  }
  if (raw_input_fd >= 0 && tcgetattr(raw_input_fd, &host.saved_settings) == 0) {
    host.input_fd = raw_input_fd;
    host.raw_settings = raw_mode_of(host.saved_settings);
  }
  if (display_fd >= 0) {
    host.renderer = Renderer{};
    const TerminalDescription terminal = describe_terminal_from_environment();
    host.renderer.colour_depth = terminal.colour_depth;
    host.renderer.abilities = terminal.abilities;
    read_terminal_size();
    prepare_handback();
    display_active = 1;
  }
  raw_mode_active = host.input_fd >= 0 ? 1 : 0;

  for_each_ending_signal([](int number) { take_over(number, on_ending_signal, true, true); });
  take_over(SIGTSTP, on_stop_signal, true);
  take_over(SIGCONT, on_continue, false);
  if (display_fd >= 0) take_over(SIGWINCH, on_resize, false);

  if (raw_mode_active) tcsetattr(host.input_fd, TCSANOW, &host.raw_settings);
}

void give_back_terminal() {
  if (display_active) {
    if (resize_pending) read_terminal_size();
    send(render_end(host.renderer, screen));
  }
  release_terminal();
}

void give_back_terminal_after_failure() {
  // The bytes that a signal would send, ready made: drawing the last frame might fail again.
  if (display_active) {
    const auto index = static_cast<std::size_t>(handback_index);
    static_cast<void>(write_all(host.display_fd, handback_bytes[index].data(),
                                static_cast<std::size_t>(handback_size[index])));
  }
  release_terminal();
}

void show_screen() {
  if (!display_active) return;
  if (resize_pending) {
    resize_pending = 0;
    read_terminal_size();
  }
  if (redraw_pending) {
    redraw_pending = 0;
    forget_terminal(host.renderer);
  }
  send(render_frame(host.renderer, screen));
}

int wake_descriptor() {
  return host.wake_pipe[0];
}

int run_on_terminal(void (*calculator)(), int input_fd, int output_fd) {
  const bool keys_from_terminal = isatty(input_fd) == 1;
  KeyReader reader(input_fd, keys_from_terminal ? DecoderMode::terminal : DecoderMode::headless);
  try {
    if (keys_from_terminal) warn_of_a_terminal_without_addressing(input_fd, output_fd);
    take_terminal(keys_from_terminal ? input_fd : -1, output_fd);
    reader.update_display = show_screen;
    reader.wake_fd = wake_descriptor();
    set_input_source(&reader);
    const int status = run_program(calculator);
    set_input_source(nullptr);
    give_back_terminal();
    return status;
  } catch (...) {
    set_input_source(nullptr);
    give_back_terminal_after_failure();
    report_exception();
    return failure_status;
  }
}

}  // namespace quadcalc
