#include "nec/session_signals.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "nec/progress_line.hpp"

namespace quadcalc {
namespace {

// What the signal handlers share with the one open session: the handlers only note the
// signal and wake its wait through the pipe.
volatile std::sig_atomic_t caught_signal_number = 0;
volatile std::sig_atomic_t wake_fd = -1;

void wake() {
  const char byte = 0;
  if (wake_fd >= 0) static_cast<void>(!write(wake_fd, &byte, 1));
}

// A fault that the processor raised (not one sent by kill) cannot be returned from: the
// instruction would fault again. The process ends at once, and the children with it by their
// parent-death signal; only the temporary directory stays behind.
bool is_raised_fault(int number, const siginfo_t* info) {
  const bool fault = number == SIGSEGV || number == SIGBUS || number == SIGILL ||
                     number == SIGFPE || number == SIGTRAP || number == SIGSYS;
  return fault && info != nullptr && info->si_code > 0;
}

void on_ending_signal(int number, siginfo_t* info, void*) {
  if (is_raised_fault(number, info)) raise_with_default_action(number);
  const int saved_errno = errno;
  if (caught_signal_number == 0) caught_signal_number = number;
  wake();
  errno = saved_errno;
}

// The children's process groups, for the stop handler, which cannot look into the session: a
// group is here from its start to its end. Beyond the table's size a group is not stopped.
constexpr std::size_t group_capacity = 1024;
std::array<volatile std::sig_atomic_t, group_capacity> child_groups{};

void signal_groups(int number) {
  for (const auto& slot : child_groups)
    if (slot != 0) kill(-static_cast<pid_t>(slot), number);
}

// The time the run has spent stopped, which the timeout does not count: --timeout is for nec2c's
// work, and a stopped nec2c does none.
std::atomic<long long> stopped_total_ns{0};
static_assert(std::atomic<long long>::is_always_lock_free, "the stop handler adds to it");

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Ctrl+Z stops quadcalc's process group, which the children have left: they are stopped with
// it, and continued with it.
void on_stop(int number) {
  const int saved_errno = errno;
  erase_progress_line_for_stop();
  signal_groups(SIGSTOP);
  const long long stopped_at = monotonic_ns();
  raise_with_default_action(number);
  stopped_total_ns += monotonic_ns() - stopped_at;
  const struct sigaction again = handler_action(on_stop);
  sigaction(number, &again, nullptr);
  signal_groups(SIGCONT);
  repaint_progress_line();
  wake();
  errno = saved_errno;
}

void on_child(int) {
  const int saved_errno = errno;
  wake();
  errno = saved_errno;
}

}  // namespace

void take_session_signals(SignalTakeover& signals, int fd) {
  caught_signal_number = 0;
  stopped_total_ns = 0;
  wake_fd = fd;
  struct sigaction action {};
  action.sa_sigaction = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  // A signal that the user's shell ignores (nohup, a background job) stays ignored.
  for_each_ending_signal([&](int number) { signals.take_over(number, action, true); });
  struct sigaction child = handler_action(on_child);
  child.sa_flags |= SA_NOCLDSTOP;
  signals.take_over(SIGCHLD, child, false);
  signals.take_over(SIGTSTP, handler_action(on_stop), true);
}

void stop_waking() {
  wake_fd = -1;
}

int caught_signal() {
  return caught_signal_number;
}

long long stopped_ns() {
  return stopped_total_ns.load();
}

void note_group(pid_t group) {
  for (auto& slot : child_groups)
    if (slot == 0) {
      slot = group;
      return;
    }
}

void forget_group(pid_t group) {
  for (auto& slot : child_groups)
    if (slot == group) slot = 0;
}

void drain(int fd) {
  std::array<char, 64> bytes{};
  while (read(fd, bytes.data(), bytes.size()) > 0) {
  }
}

}  // namespace quadcalc
