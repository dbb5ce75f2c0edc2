// The terminal host on a pseudo-terminal of the test's own: raw mode and its restoring, keys
// read through the decoder with the pause that resolves a lone ESC, a hang-up, and a resize
// that redraws while the program waits for a key.
#include "host/terminal_host.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.hpp"
#include "console/text_screen.hpp"
#include "host/key_reader.hpp"

namespace quadcalc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both ends of one terminal: the tests write keys to `controller` and read the screen from it,
// while the host and the reader work on `terminal` as they would on a real one. The object owns
// both descriptors.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // O_NOCTTY keeps this from becoming the controlling terminal of the test process, so closing
    // the controller hangs up the other end without a SIGHUP to the tests themselves.
    controller = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(controller, 0);
    // The other end can be opened only once it is granted and unlocked, so these two calls come
    // before open.
    EXPECT_EQ(grantpt(controller), 0);
    EXPECT_EQ(unlockpt(controller), 0);
    terminal = open(ptsname(controller), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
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
    // Setting the size on the controller changes what the other end reports. The kernel signals
    // only the foreground group of a controlling terminal, so a test that needs SIGWINCH sends it
    // itself.
    ioctl(controller, TIOCSWINSZ, &size);
  }

  // Everything the program has written, once it has been quiet for a moment.
  std::string output() const {
    std::string bytes;
    pollfd readable{controller, POLLIN, 0};
    // The 100 ms start anew with each read: the loop ends after that much silence, however long
    // the output took in all.
    while (poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t count = read(controller, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  void hang_up() {
    close(controller);
    // The destructor skips a negative descriptor, so the number is not closed a second time.
    controller = -1;
  }

  int controller = -1;
  int terminal = -1;
};

std::vector<KeyEvent> take_queued_keys() {
  std::vector<KeyEvent> keys;
  while (!key_queue_empty()) keys.push_back(wait_key());
  return keys;
}

// The key queue is shared by the whole process, so it is emptied on both sides of a test; the
// pseudo-terminal is new for each one.
class TerminalHostTest : public testing::Test {
 protected:
  void SetUp() override {
    clear_key_queue();
    ASSERT_EQ(tcgetattr(pty.terminal, &before), 0);
  }
  void TearDown() override { clear_key_queue(); }

  PseudoTerminal pty;
  termios before{};
};

// Compares the four flag words and the control characters, which include VMIN and VTIME; line
// speeds are left out.
bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

TEST_F(TerminalHostTest, RawModeWhileHeldAndTheSavedSettingsAfterwards) {
  take_terminal(pty.terminal, -1);
  termios held{};
  ASSERT_EQ(tcgetattr(pty.terminal, &held), 0);
  // With ISIG off, Ctrl-C comes as byte 3 instead of a signal, and with ICANON off a key need not
  // wait for Enter.
  EXPECT_EQ(held.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  // ICRNL would turn the 13 of Enter into 10, and IXON would swallow bytes 19 and 17.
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
  };
  take_terminal(pty.terminal, -1);
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pty.type(c.bytes);
    std::vector<KeyEvent> keys;
    // A burst may arrive in several reads, so keys are gathered until the expected number is there
    // or the input ends.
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
  // The clock starts just after the ESC was written, so the measured pause may fall slightly
  // short; 5 ms are allowed for it.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(escape_pause_ms - 5));
  EXPECT_EQ(take_queued_keys(), (std::vector<KeyEvent>{{27, 0}}));

  // The rest of a sequence that comes within the pause belongs to it.
  std::thread rest([&] {
    std::this_thread::sleep_for(5ms);
    pty.type("[A");
  });
  // The thread is still in its 5 ms sleep, so ESC goes out first and "[A" completes the up arrow,
  // {0, 72}.
  pty.type("\x1b");
  ASSERT_TRUE(reader.fetch_keys(-1));
  rest.join();
  EXPECT_EQ(take_queued_keys(), (std::vector<KeyEvent>{{0, 72}}));
  give_back_terminal();
}

TEST_F(TerminalHostTest, AWaitWithATimeoutReturnsWithoutKeys) {
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  const auto start = Clock::now();
  // Running out of time still gives true, with an empty queue; false means that the input has
  // ended.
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
  // The end is lasting: a second wait without limit must also return at once.
  EXPECT_FALSE(reader.fetch_keys(-1));
  EXPECT_LT(Clock::now() - start, 1s);
  give_back_terminal();
}

TEST_F(TerminalHostTest, AResizeRedrawsWhileWaitingForAKey) {
  clear_screen();
  write_text("Hit any key");
  take_terminal(pty.terminal, pty.terminal);
  KeyReader reader(pty.terminal, DecoderMode::terminal);
  reader.update_display = show_screen;
  reader.wake_fd = wake_descriptor();

  std::thread resize([&] {
    std::this_thread::sleep_for(50ms);
    pty.set_size(24, 40);
    kill(getpid(), SIGWINCH);
    std::this_thread::sleep_for(100ms);
    pty.type("x");
  });
  std::string shown;
  // The main thread blocks in fetch_keys, so another one collects the output. The resize comes
  // about 50 ms in, before 100 ms of silence could end the collecting.
  std::thread watch([&] { shown = pty.output(); });
  ASSERT_TRUE(reader.fetch_keys(-1));
  resize.join();
  watch.join();
  EXPECT_EQ(take_queued_keys(), (std::vector<KeyEvent>{{'x', 0}}));
  // The first frame, and a second whole one for the new size before the key came.
  const auto first = shown.find("\x1b[2J");
  // This sequence erases the whole screen, so each occurrence marks a full frame.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(shown.find("\x1b[2J", first + 1), std::string::npos);
  give_back_terminal();
}

}  // namespace
}  // namespace quadcalc
