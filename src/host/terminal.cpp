#include "host/terminal.hpp"

#include <cstdlib>
#include <cstring>

// The terminfo headers define a macro for every capability name; they come last.
#include <curses.h>
#include <term.h>

namespace quadcalc {

ColourDepth colour_depth_from(const char* colorterm) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0))
    return ColourDepth::truecolor;
  return ColourDepth::ansi16;
}

TerminalAbilities terminal_abilities(const char* term, bool inside_tmux) {
  if (inside_tmux) return {true, true};
  if (term == nullptr || *term == '\0') return {};
  // With a place for the error, setupterm reports a missing entry there instead of printing it
  // and ending the program. No descriptor: the size and modes of a terminal are not wanted here.
  int error = 0;
  if (setupterm(term, -1, &error) != OK) return {};
  TerminalAbilities abilities;
  // Some systems' headers take the names as char*.
  char bce[] = "bce";
  char ech[] = "ech";
  abilities.background_colour_erase = tigetflag(bce) > 0;
  const char* const erase_characters = tigetstr(ech);
  abilities.erase_characters =
      erase_characters != nullptr && erase_characters != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return abilities;
}

TerminalDescription describe_terminal_from_environment() {
  const char* const tmux = std::getenv("TMUX");
  return {colour_depth_from(std::getenv("COLORTERM")),
          terminal_abilities(std::getenv("TERM"), tmux != nullptr && *tmux != '\0')};
}

}  // namespace quadcalc
