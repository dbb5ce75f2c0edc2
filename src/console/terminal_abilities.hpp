// What the terminal in use can do, from its terminfo entry.
#pragma once

#include "console/renderer.hpp"

namespace quadcalc {

// The abilities of the terminal type `term` (the value of $TERM), as its terminfo entry records
// them; none when there is no type or no entry for it. tmux erases in the pen's background and
// knows ECH whatever the entry of the terminal type inside it says.
TerminalAbilities terminal_abilities(const char* term, bool inside_tmux);

}  // namespace quadcalc
