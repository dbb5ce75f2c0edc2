// Writing to a descriptor, for the hosts, the nec2c session's files and the command line alike.
#pragma once

#include <cstddef>

namespace quadcalc {

// Writes every byte, through partial writes and interruptions; false when the descriptor
// fails, with errno telling why. Safe in a signal handler.
bool write_all(int fd, const char* bytes, std::size_t size);

}  // namespace quadcalc
