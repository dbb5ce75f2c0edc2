// What the terminal in use can do, decided in one place: its type and multiplexer (TERM, TMUX),
// its colours (COLORTERM) and its terminfo entry.
#pragma once

namespace quadcalc {

// How colours are sent: the 16 indexed colours, or the palette's exact RGB values.
enum class ColourDepth { ansi16, truecolor };

// COLORTERM=truecolor or 24bit announces a terminal that takes RGB colours.
ColourDepth colour_depth_from(const char* colorterm);

// What a terminal can do beyond writing text, moving the cursor and erasing the whole screen in
// its default colours.
struct TerminalAbilities {
  // Erasing paints the pen's background (background colour erase), so erasing a row's blanks
  // can stand in for writing them.
  bool background_colour_erase = false;
  bool erase_characters = false;  // ECH, the erase of a run of cells
};

// The abilities of the terminal type `term` (the value of $TERM), as its terminfo entry records
// them; none when there is no type or no entry for it. tmux erases in the pen's background and
// knows ECH whatever the entry of the terminal type inside it says.
TerminalAbilities terminal_abilities(const char* term, bool inside_tmux);

// The terminal that the environment names.
struct TerminalDescription {
  ColourDepth colour_depth = ColourDepth::ansi16;
  TerminalAbilities abilities;
};
TerminalDescription describe_terminal_from_environment();

}  // namespace quadcalc
