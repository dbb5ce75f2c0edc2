/*
 * Wraps sigaction to install handlers for a while and later restore what they replaced. take_over
 * saves the previous action in previous_ and marks the signal in handled_; give_back walks those
 * marks, so a signal not taken over is left alone.
 */
#include "runtime/signals.hpp"

#include <cstddef>

namespace quadcalc {

bool ignored_at_start(int number) {
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

void raise_with_default_action(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  // A signal is normally blocked while its own handler runs; without this, raise would only leave
  // it pending until that handler returned.
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, number);
  sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
  raise(number);
}

struct sigaction handler_action(void (*handler)(int), bool block_others) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (block_others)
    sigfillset(&action.sa_mask);
  else
    sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return action;
}

bool SignalTakeover::take_over(int number, const struct sigaction& action, bool ignoring_stays) {
  if (ignoring_stays && ignored_at_start(number)) return false;
  const auto index = static_cast<std::size_t>(number);
  // Taken over twice, the first replaced action is the one to put back.
  struct sigaction* previous = handled_[index] ? nullptr : &previous_[index];
  if (sigaction(number, &action, previous) != 0) return false;
  // Marked only after success, so give_back does not restore an entry that was never filled.
  handled_[index] = true;
  return true;
}

void SignalTakeover::give_back() {
  for (std::size_t number = 1; number < handled_.size(); ++number) {
    if (handled_[number]) sigaction(static_cast<int>(number), &previous_[number], nullptr);
    handled_[number] = false;
  }
}

}  // namespace quadcalc
