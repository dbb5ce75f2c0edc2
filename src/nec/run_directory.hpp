// The session's own directory under TMPDIR, and the tidying of those that dead runs left.
#pragma once

#include <string>

namespace quadcalc {

// A run holds a lock on its directory for as long as it lives, and the kernel lets go of it
// however the run ends, SIGKILL too. A directory of ours whose lock can be taken is a dead
// run's: its decks are removed.
void remove_abandoned_directories(const std::string& base);

// The run's directory, locked before it takes the name that the clean-up looks for, so that no
// other run ever finds it unlocked; the lock's descriptor, or -1 with errno set.
int make_locked_directory(const std::string& base, std::string& directory);

}  // namespace quadcalc
