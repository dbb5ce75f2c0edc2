// The terminal host on a pseudo-terminal of the test's own: raw mode and its restoring, keys
// read through the decoder with the pause that resolves a lone ESC, a hang-up, and a resize
// that redraws while the program waits for a key.
#include "host/terminal_host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.hpp"
#include "console/text_screen.hpp"
#include "host/headless_host.hpp"
#include "host/key_reader.hpp"
#include "support/eventually.hpp"

namespace quadcalc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PseudoTerminal {
 public:
  PseudoTerminal() {
    controller = posix_openpt(O_RDWR | O_NOCTTY);
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) {
      failure = std::strerror(errno);
      return;
    }
    terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
      failure = std::strerror(errno);
      return;
    }
    set_size(25, 80);
  }
  ~PseudoTerminal() {
    if (terminal >= 0) close(terminal);
    if (controller >= 0) close(controller);
  }

  void type(std::string_view bytes) const {
    EXPECT_EQ(write(controller, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void set_size(int rows, int columns) const {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ioctl(controller, TIOCSWINSZ, &size);
  }

  // Everything the program has written, once it has been quiet for a moment.
  std::string output() const {
    std::string bytes;
    pollfd readable{controller, POLLIN, 0};
    while (poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t count = read(controller, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  // What the program writes until `done` holds for all of it, read as it comes.
  std::string output_until(const std::function<bool(const std::string&)>& done) const {
    std::string bytes;
    const auto deadline = Clock::now() + hang_limit;
    pollfd readable{controller, POLLIN, 0};
    while (!done(bytes) && Clock::now() < deadline) {
      if (poll(&readable, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t count = read(controller, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  // How many typed bytes the program has not read yet.
  int unread() const {
    int count = 0;
    return ioctl(terminal, FIONREAD, &count) == 0 ? count : -1;
  }

  void hang_up() {
    close(controller);
    controller = -1;
  }

  int controller = -1;
  int terminal = -1;
  std::string failure;  // why no pseudo-terminal could be opened; empty once one is
};

// A process of its own for a run that a signal ends: `body` runs in a child, which then waits
// for signals; start returns once body has run. The child leaves no core file.
class ChildRun {
 public:
  explicit ChildRun(const std::function<void()>& body) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid = fork();
    if (pid == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      close(ready[0]);
      body();
      // A child that cannot say it is ready ends, and the parent's read fails the test.
      if (write(ready[1], "r", 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
  }
  ~ChildRun() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  // The child's wait status once it has ended, or nothing when it still runs after `limit`.
  std::optional<int> end_within(Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  pid_t pid = -1;
};

std::vector<KeyEvent> take_queued_keys() {
  std::vector<KeyEvent> keys;
  while (!key_queue_empty()) keys.push_back(wait_key());
  return keys;
}

class TerminalHostTest : public testing::Test {
 protected:
  // The host reads TERM; a dumb one inherited from the shell that runs the tests would make it
  // wait for Enter before it draws.
  void SetUp() override {
    // A package build may run where no pseudo-terminal can be opened (a chroot without
    // /dev/pts); scripts/test requires one.
    if (!pty.failure.empty()) {
      if (std::getenv("QUADCALC_REQUIRE_TERMINAL")) FAIL() << "no pseudo-terminal: " << pty.failure;
      GTEST_SKIP() << "no pseudo-terminal: " << pty.failure;
    }
    if (const char* term = std::getenv("TERM")) inherited_term = term;
    unsetenv("TERM");
    clear_key_queue();
    ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
  }
  void TearDown() override {
    clear_key_queue();
    if (inherited_term) setenv("TERM", inherited_term->c_str(), 1);
  }

  std::optional<std::string> inherited_term;

  PseudoTerminal pty;
  termios before{};
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

TEST_F(TerminalHostTest, RawModeWhileHeldAndTheSavedSettingsAfterwards) {
  take_terminal(pty.terminal, -1);
  termios held{};
  ASSERT_EQ(tcgetattr(pty.terminal, &held), 0);
  EXPECT_EQ(held.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(held.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(held.c_oflag, before.c_oflag);  // output is written as before
  give_back_terminal();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
  EXPECT_TRUE(same_settings(before, after));
}

TEST_F(TerminalHostTest, KeysArriveAsTheirBytesInRawMode) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"letters and Enter", "y\r", {{'y', 0}, {13, 0}}},
      {"signal keys", "\x03\x1a\x1c", {{3, 0}, {26, 0}, {28, 0}}},
      {"flow control keys", "\x13\x11", {{19, 0}, {17, 0}}},
      {"an arrow in one burst", "\x1b[D", {{0, 75}}},
      {"a function key", "\x1bOP", {{0, 59}}},
      {"Alt with a letter in one burst",
       "\x1b"
       "a",
       {{0, 30}}},
      {"Ctrl with an arrow", "\x1b[1;5D", {{0, 115}}},
      {"keypad Enter as LF", "\n", {{13, 0}}},
  };
  take_terminal(pty.terminal, -1);
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty.type(c.bytes);
    std::vector<KeyEvent> keys;
    while (keys.size() < c.keys.size() && reader.fetch_keys(1000)) {
      const auto more = take_queued_keys();
      keys.insert(keys.end(), more.begin(), more.end());
    }
    EXPECT_EQ(keys, c.keys);
  }
  give_back_terminal();
}

TEST_F(TerminalHostTest, ALoneEscapeIsAKeyAfterAPauseAndASplitSequenceIsOneKey) {
  take_terminal(pty.terminal, -1);
  KeyReader reader(pty.terminal, DecoderMode::terminal);

  pty.type("\x1b");
  const auto start = Clock::now();
  ASSERT_TRUE(reader.fetch_keys(-1));
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(escape_pause_ms - 5));
  EXPECT_EQ(take_queued_keys(), (std::vector<KeyEvent>{{27, 0}}));

  // The rest of a sequence that comes within the pause belongs to it: it is typed the moment
  // the reader has taken the ESC, however long the reader took to get there.
  pty.type("\x1b");
  ASSERT_TRUE(eventually([&] { return pty.unread() == 1; }));
  std::thread rest([&] {
    const auto deadline = Clock::now() + hang_limit;
    while (pty.unread() != 0 && Clock::now() < deadline) std::this_thread::yield();
    pty.type("[A");
  });
  ASSERT_TRUE(reader.fetch_keys(-1));
  rest.join();
  EXPECT_EQ(take_queued_keys(), (std::vector<KeyEvent>{{0, 72}}));
  give_back_terminal();
}

TEST_F(TerminalHostTest, AWaitWithATimeoutReturnsWithoutKeys) {
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  const auto start = Clock::now();
  EXPECT_TRUE(reader.fetch_keys(50));
  EXPECT_GE(Clock::now() - start, 45ms);
  EXPECT_TRUE(key_queue_empty());
}

TEST_F(TerminalHostTest, AHangUpEndsTheInputAtOnce) {
  take_terminal(pty.terminal, -1);
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  pty.hang_up();
  const auto start = Clock::now();
  EXPECT_FALSE(reader.fetch_keys(-1));
  EXPECT_FALSE(reader.fetch_keys(-1));
  EXPECT_LT(Clock::now() - start, 1s);
  give_back_terminal();
}

// Started with its standard input closed, the program must neither read keys from a descriptor
// of its own that took the place of that input, nor wait on one.
TEST_F(TerminalHostTest, AClosedStandardInputStaysClosedAndEndsTheInput) {
  const int saved_input = dup(STDIN_FILENO);
  ASSERT_GE(saved_input, 0);
  close(STDIN_FILENO);
  take_terminal(-1, -1);
  const bool input_still_closed = fcntl(STDIN_FILENO, F_GETFD) < 0;
  const int wake_fd = wake_descriptor();
  KeyReader reader(STDIN_FILENO, DecoderMode::headless);
  reader.wake_fd = wake_fd;
  // A wait that does not end at once is cut short, so that it fails here rather than hangs.
  const auto start = Clock::now();
  const bool more_keys = reader.fetch_keys(2000);
  const auto waited = Clock::now() - start;
  give_back_terminal();
  dup2(saved_input, STDIN_FILENO);
  close(saved_input);
  EXPECT_TRUE(input_still_closed);
  EXPECT_GT(wake_fd, STDERR_FILENO);
  EXPECT_FALSE(more_keys);
  EXPECT_LT(waited, 1s);
}

// Every signal whose default action ends the process hands the terminal back and then ends it
// by that signal; one that was ignored at the start stays ignored.
TEST_F(TerminalHostTest, EveryEndingSignalHandsTheTerminalBackFirst) {
  const struct {
    int number;
    bool ignored_at_start;
  } cases[] = {
      {SIGTERM, false}, {SIGINT, false},  {SIGQUIT, false}, {SIGHUP, false},    {SIGUSR1, false},
      {SIGUSR2, false}, {SIGALRM, false}, {SIGPIPE, false}, {SIGVTALRM, false}, {SIGXCPU, false},
      {SIGXFSZ, false}, {SIGPROF, false}, {SIGABRT, false}, {SIGSEGV, false},   {SIGBUS, false},
      {SIGFPE, false},  {SIGILL, false},  {SIGSYS, false},  {SIGTRAP, false},   {SIGUSR1, true},
      {SIGPIPE, true},  {SIGALRM, true},
  };
  // qemu-user on a busy machine now and then ends a child by SIGSEGV, before its handler runs,
  // when one of the signals of a faulting instruction comes from kill(); the native suite
  // covers those, and the emulated one the others.
  const bool emulated = std::getenv("QUADCALC_EMULATED") != nullptr;
  const auto of_a_fault = [](int number) {
    return number == SIGSEGV || number == SIGBUS || number == SIGFPE || number == SIGILL ||
           number == SIGTRAP || number == SIGSYS;
  };
  for (const auto& c : cases) {
    if (emulated && of_a_fault(c.number)) continue;
    SCOPED_TRACE(::testing::Message()
                 << strsignal(c.number) << (c.ignored_at_start ? ", ignored at the start" : ""));
    clear_screen();
    write_text("Hit any key");
    ChildRun child([&] {
      if (c.ignored_at_start) signal(c.number, SIG_IGN);
      take_terminal(pty.terminal, pty.terminal);
      show_screen();
    });
    ASSERT_EQ(kill(child.pid, c.number), 0);
    if (c.ignored_at_start) {
      EXPECT_FALSE(child.end_within(200ms)) << "ended by an ignored signal";
      kill(child.pid, SIGTERM);
    }
    const std::optional<int> status = child.end_within(hang_limit);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), c.ignored_at_start ? SIGTERM : c.number);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
    EXPECT_TRUE(same_settings(before, after));
    // The frame hid the cursor; the hand-back shows it again.
    const std::string shown = pty.output();
    const auto hidden_at = shown.rfind("\x1b[?25l");
    ASSERT_NE(hidden_at, std::string::npos);
    EXPECT_NE(shown.find("\x1b[?25h", hidden_at), std::string::npos) << "cursor still hidden";
    tcsetattr(pty.terminal, TCSANOW, &before);
  }
}

// A terminal that does not read its output (its emulator is stopped) cannot keep a signal from
// ending the process: what does not fit is dropped.
TEST_F(TerminalHostTest, AnEndingSignalDoesNotWaitForATerminalThatDoesNotRead) {
  ChildRun child([&] { take_terminal(pty.terminal, pty.terminal); });
  // Fill the terminal's output through a description of the test's own, which alone does not
  // wait.
  const int filler = open(ptsname(pty.controller), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(filler, 0);
  // Large blocks first, then single bytes, until not one more byte fits.
  const std::string block(4096, 'x');
  for (const std::size_t size : {block.size(), std::size_t{1}}) {
    while (write(filler, block.data(), size) > 0) {
    }
    EXPECT_EQ(errno, EAGAIN);
  }
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  const std::optional<int> status = child.end_within(hang_limit);
  close(filler);
  ASSERT_TRUE(status) << "blocked on the full terminal";
  EXPECT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
  EXPECT_TRUE(same_settings(before, after));
}

// Whatever is thrown out of the program, in a terminal or headless with keys from one, the
// terminal is handed back, standard error says what happened, and the status says it failed.
TEST_F(TerminalHostTest, AnythingThrownOutOfTheProgramIsReportedAfterTheHandBack) {
  const struct {
    void (*calculator)();
    const char* message;
  } cases[] = {
      {+[] {
         poll_key();
         throw std::bad_alloc();
       },
       "quadcalc: out of memory\n"},
      {+[] {
         poll_key();
         throw std::runtime_error("a broken promise");
       },
       "quadcalc: internal error: a broken promise\n"},
      {+[] {
         poll_key();
         throw 42;
       },
       "quadcalc: internal error of an unknown kind\n"},
  };
  for (const bool shown : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.message << (shown ? "shown" : "headless"));
      pty.type("x");
      testing::internal::CaptureStderr();
      const int status = shown ? run_on_terminal(c.calculator, pty.terminal, pty.terminal)
                               : run_headless(c.calculator, pty.terminal, -1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
      EXPECT_EQ(status, failure_status);
      termios after{};
      ASSERT_EQ(tcgetattr(pty.terminal, &after), 0);
      EXPECT_TRUE(same_settings(before, after));
      if (shown) {
        const std::string output = pty.output();
        const auto hidden_at = output.rfind("\x1b[?25l");
        ASSERT_NE(hidden_at, std::string::npos);
        EXPECT_NE(output.find("\x1b[?25h", hidden_at), std::string::npos) << "cursor still hidden";
      }
      clear_key_queue();
    }
  }
}

TEST_F(TerminalHostTest, AResizeRedrawsWhileWaitingForAKey) {
  clear_screen();
  write_text("Hit any key");
  take_terminal(pty.terminal, pty.terminal);
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  reader.update_display = show_screen;
  reader.wake_fd = wake_descriptor();

  // The resize comes once the screen is being drawn (its size was read before), the key once a
  // whole frame follows the resize: a program that did not redraw for the new size would get no
  // key until the limit.
  const auto drawn = [](const std::string& bytes) {
    return bytes.find("Hit any key") != std::string::npos;
  };
  const auto whole_frame = [](const std::string& bytes) {
    return bytes.find("\x1b[2J") != std::string::npos;
  };
  std::string after_resize;
  std::thread outside([&] {
    static_cast<void>(pty.output_until(drawn));
    pty.set_size(24, 40);
    kill(getpid(), SIGWINCH);
    after_resize = pty.output_until(whole_frame);
    pty.type("x");
  });
  // The resize ends the wait it comes in, or, where the signal interrupts the wait itself, the
  // wait goes on after a redraw: either way the new size is drawn before the key is read.
  const int limit_ms = static_cast<int>(std::chrono::milliseconds(hang_limit).count());
  const auto given_up = Clock::now() + hang_limit;
  while (key_queue_empty() && Clock::now() < given_up) ASSERT_TRUE(reader.fetch_keys(limit_ms));
  outside.join();
  EXPECT_EQ(take_queued_keys(), (std::vector<KeyEvent>{{'x', 0}}));
  EXPECT_TRUE(whole_frame(after_resize)) << "no whole frame for the new size before the key";
  give_back_terminal();
}

}  // namespace
}  // namespace quadcalc
