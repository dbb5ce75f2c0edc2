// Waiting in a test for what another process or thread does: the suite runs on busy machines
// of 2 cores as on idle ones of 15, so a wait is for the event itself, with a limit that only a
// hang reaches.
#pragma once

#include <chrono>
#include <thread>

namespace quadcalc {

inline constexpr std::chrono::seconds hang_limit{60};

// Polls `done` until it holds; false once hang_limit has gone by without it.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + hang_limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quadcalc
