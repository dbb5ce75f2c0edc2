// The terminal: raw mode for its keys, the screen shown on it through the renderer, and the
// signals that must not leave it behind in either state.
#pragma once

#include <cstddef>

namespace quadcalc {

// Runs the program with the screen shown on output_fd, a terminal. Keys come from input_fd: in
// raw mode when it is a terminal, otherwise decoded as headless input. Returns the exit status.
int run_on_terminal(void (*calculator)(), int input_fd, int output_fd);

// Takes the terminals of a run: raw_input_fd (or -1) is put in raw mode, display_fd (or -1)
// shows the screen. Until give_back_terminal, a signal that ends the process restores both
// first and is then raised again with its default action; a stop restores them and the
// continuation takes them again and redraws.
void take_terminal(int raw_input_fd, int display_fd);
// The last frame and default colours on the display, the saved settings on the input.
void give_back_terminal();

// Brings the display up to date, first taking in a resize or a continuation.
void show_screen();
// Readable when a signal has left work for show_screen.
int wake_descriptor();

// Writes every byte, through partial writes and interruptions; false when the descriptor
// fails. Safe in a signal handler.
bool write_all(int fd, const char* bytes, std::size_t size);

}  // namespace quadcalc
