// A run without a display: keys from standard input, the final screen written out as text.
#pragma once

#include <string>

#include "console/text_screen.hpp"

namespace quadcalc {

// Runs the program without showing anything. Keys come from input_fd, in raw mode when it is
// a terminal; when the input is used up and the program waits for a key, the run ends. Then the
// final screen is written on output_fd. Returns the exit status.
int run_headless(void (*calculator)(), int input_fd, int output_fd);

// The screen as text: 25 lines, each a row's characters as UTF-8 with its trailing blanks
// removed, each ended by a newline.
std::string screen_dump(const TextScreen& model);

}  // namespace quadcalc
