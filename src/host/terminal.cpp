#include "host/terminal.hpp"

#include <cstdlib>
#include <cstring>

// The terminfo headers define a macro for every capability name; they come last.
#include <curses.h>
#include <term.h>

namespace quadcalc {

ColourDepth colour_depth_from(const char* term, const char* tmux, const char* sty,
                              const char* colorterm) {
  const auto is_set = [](const char* value) { return value != nullptr && *value != '\0'; };
  // A multiplexer passes on the COLORTERM of the terminal it was started from. tmux turns RGB
  // colours into what its terminal takes; GNU screen shows them as faint text.
  const bool inside_screen =
      is_set(sty) || (!is_set(tmux) && is_set(term) && std::strncmp(term, "screen", 6) == 0);
  if (!inside_screen && is_set(colorterm) &&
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

bool lacks_cursor_addressing(const char* term) {
  if (term == nullptr || *term == '\0') return false;
  if (std::strcmp(term, "dumb") == 0) return true;
  int error = 0;
  if (setupterm(term, -1, &error) != OK) return false;
  char cup[] = "cup";
  const char* const addressing = tigetstr(cup);
  del_curterm(cur_term);
  return addressing == nullptr || addressing == reinterpret_cast<char*>(-1);
}

TerminalDescription describe_terminal_from_environment() {
  const char* const term = std::getenv("TERM");
  const char* const tmux = std::getenv("TMUX");
  return {colour_depth_from(term, tmux, std::getenv("STY"), std::getenv("COLORTERM")),
          terminal_abilities(term, tmux != nullptr && *tmux != '\0')};
}

}  // namespace quadcalc
