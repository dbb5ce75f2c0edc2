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
#include <cstring>
#include <string>

#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "host/key_reader.hpp"
#include "host/renderer.hpp"
#include "host/terminal.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

// The size assumed when the terminal does not report one.
constexpr int fallback_height = 24;
constexpr int fallback_width = 80;

constexpr std::array<int, 4> ending_signals = {SIGTERM, SIGINT, SIGQUIT, SIGHUP};

struct TerminalHost {
  int input_fd = -1;  // in raw mode, or -1
  int display_fd = -1;
  termios saved_settings{};
  termios raw_settings{};
  Renderer renderer;
  bool display_failed = false;
  std::array<int, 2> wake_pipe = {-1, -1};
  std::array<struct sigaction, ending_signals.size()> previous_ending{};
  std::array<bool, ending_signals.size()> ending_handled{};
  struct sigaction previous_stop {};
  bool stop_handled = false;
  struct sigaction previous_continue {};
  struct sigaction previous_resize {};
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
  if (host.wake_pipe[1] >= 0) static_cast<void>(write(host.wake_pipe[1], &byte, 1));
}

// Only async-signal-safe calls from here to the handlers' end.
void hand_back_from_signal() {
  const int saved_errno = errno;
  if (display_active) {
    const auto index = static_cast<std::size_t>(handback_index);
    write_all(host.display_fd, handback_bytes[index].data(),
              static_cast<std::size_t>(handback_size[index]));
  }
  if (raw_mode_active) tcsetattr(host.input_fd, TCSANOW, &host.saved_settings);
  errno = saved_errno;
}

void raise_with_default_action(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, number);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(number);
}

void on_ending_signal(int number) {
  hand_back_from_signal();
  raise_with_default_action(number);
}

void install(int number, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, previous);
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
  install(number, on_stop_signal, nullptr);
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

bool ignored_at_start(int number) {
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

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
      return false;
    }
  }
  return true;
}

void take_terminal(int raw_input_fd, int display_fd) {
  host.display_fd = display_fd;
  host.display_failed = false;
  if (pipe(host.wake_pipe.data()) == 0) {
    for (const int fd : host.wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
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

  // A signal that the shell has set to be ignored (nohup, a background job) stays ignored.
  for (std::size_t i = 0; i < ending_signals.size(); ++i) {
    host.ending_handled[i] = !ignored_at_start(ending_signals[i]);
    if (host.ending_handled[i])
      install(ending_signals[i], on_ending_signal, &host.previous_ending[i]);
  }
  host.stop_handled = !ignored_at_start(SIGTSTP);
  if (host.stop_handled) install(SIGTSTP, on_stop_signal, &host.previous_stop);
  install(SIGCONT, on_continue, &host.previous_continue);
  if (display_fd >= 0) install(SIGWINCH, on_resize, &host.previous_resize);

  if (raw_mode_active) tcsetattr(host.input_fd, TCSANOW, &host.raw_settings);
}

void give_back_terminal() {
  if (display_active) {
    if (resize_pending) read_terminal_size();
    send(render_end(host.renderer, screen));
  }
  if (raw_mode_active) tcsetattr(host.input_fd, TCSADRAIN, &host.saved_settings);
  raw_mode_active = 0;
  display_active = 0;

  for (std::size_t i = 0; i < ending_signals.size(); ++i)
    if (host.ending_handled[i]) sigaction(ending_signals[i], &host.previous_ending[i], nullptr);
  if (host.stop_handled) sigaction(SIGTSTP, &host.previous_stop, nullptr);
  sigaction(SIGCONT, &host.previous_continue, nullptr);
  if (host.display_fd >= 0) sigaction(SIGWINCH, &host.previous_resize, nullptr);

  for (int& fd : host.wake_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  host.input_fd = -1;
  host.display_fd = -1;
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
  take_terminal(keys_from_terminal ? input_fd : -1, output_fd);
  reader.update_display = show_screen;
  reader.wake_fd = wake_descriptor();
  set_input_source(&reader);
  const int status = run_program(calculator);
  set_input_source(nullptr);
  give_back_terminal();
  return status;
}

}  // namespace quadcalc
