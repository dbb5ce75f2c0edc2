// The signals of the one open nec2c session: an ending signal, Ctrl+Z and a child's end are
// only noted by their handlers, which wake the session's wait through its pipe.
#pragma once

#include <sys/types.h>

#include "runtime/signals.hpp"

namespace quadcalc {

// Takes the signals over for a session whose wait reads the other end of wake_fd.
void take_session_signals(SignalTakeover& signals, int wake_fd);

// The session's pipe is closing: a signal from here on is only noted.
void stop_waking();

// The ending signal caught since the session took the signals, or 0.
int caught_signal();

// The time the run has spent stopped by Ctrl+Z, which the timeout does not count.
long long stopped_ns();

// A child's process group, from its start to its end, for the stop handler to stop it with us.
void note_group(pid_t group);
void forget_group(pid_t group);

// Reads what the handlers wrote to the pipe, so that the next wait waits.
void drain(int fd);

}  // namespace quadcalc
