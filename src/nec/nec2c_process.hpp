// One nec2c child: the program found as a shell finds it, and what the child does between fork
// and exec.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

namespace quadcalc {

// The program to start, looked up in PATH as a shell would when it is a bare name, or the
// error number of why it cannot be run. It is found before the start because a failed exec
// shows only as the child's status 127 where the start cannot report it (under an emulator).
std::pair<std::string, int> program_path(const std::string& program);

// What the child does between fork and exec, with only calls that are safe there: its own
// process group, which the session ends as a whole; death with the session, even a killed
// one; its files in the session's directory; and the errno of a failed exec on `report`.
[[noreturn]] void become_part(pid_t parent, const char* directory, const char* log,
                              const char* path, char* const* argv, int report);

}  // namespace quadcalc
