// What the terminal in use can do, from its terminfo entry.
#pragma once

#include "console/renderer.hpp"

namespace quadcalc {

// The abilities of the terminal type `term` (the value of $TERM), as its terminfo entry records
// them; none when there is no type or no entry for it. tmux erases in the pen's background and
// knows ECH whatever the entry of the terminal type inside it says.
TerminalAbilities terminal_abilities(const char* term, bool inside_tmux);

// Whether the terminal type says that the terminal cannot place its cursor: "dumb", or an
// entry without cursor addressing. Without a type or an entry nothing is known, and the answer
// is no.
bool lacks_cursor_addressing(const char* term);

}  // namespace quadcalc
