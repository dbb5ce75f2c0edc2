// The signals that end a process, taken over for a while and then handed back: what the
// terminal host and the nec2c session share, each with handlers of its own.
#pragma once

#include <array>
#include <csignal>

namespace quadcalc {

// The signals whose default action ends the process, the faults among them. SIGKILL cannot be
// caught.
inline constexpr std::array ending_signals = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
#ifdef __linux__
// Elsewhere SIGIO is ignored by default, and the other two do not exist.
inline constexpr std::array linux_ending_signals = {SIGIO, SIGPWR, SIGSTKFLT};
#endif

template <typename Action>
void for_each_ending_signal(Action action) {
  for (const int number : ending_signals) action(number);
#ifdef __linux__
  for (const int number : linux_ending_signals) action(number);
#endif
#ifdef SIGRTMIN
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) action(number);
#endif
}

// Whether the signal is ignored now, as a shell leaves it for nohup or a background job.
bool ignored_at_start(int number);

// Ends the process with the signal as if no handler had been installed. Safe in a handler.
void raise_with_default_action(int number);

// A handler that restarts interrupted calls; with block_others, no other signal interrupts it.
struct sigaction handler_action(void (*handler)(int), bool block_others = false);

// The handlers one owner has installed, and the actions they replaced, to put back.
class SignalTakeover {
 public:
  // Installs the action, keeping the one it replaces. A signal ignored now stays ignored when
  // ignoring_stays is set; returns whether the action was installed.
  bool take_over(int number, const struct sigaction& action, bool ignoring_stays);
  // Puts every replaced action back.
  void give_back();

 private:
  // By signal number.
  std::array<struct sigaction, NSIG> previous_{};
  std::array<bool, NSIG> handled_{};
};

}  // namespace quadcalc
