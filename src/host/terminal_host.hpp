// The terminal: raw mode for its keys, the screen shown on it through the renderer, and the
// signals that must not leave it behind in either state.
#pragma once

#include <cstddef>
#include <string_view>

namespace quadcalc {

// Runs the program with the screen shown on output_fd, a terminal. Keys come from input_fd: in
// raw mode when it is a terminal, otherwise decoded as headless input. Returns the exit status;
// anything thrown out of the program hands the terminal back, is reported on standard error
// and gives failure_status.
int run_on_terminal(void (*calculator)(), int input_fd, int output_fd);

// Takes the terminals of a run: raw_input_fd (or -1) is put in raw mode, display_fd (or -1)
// shows the screen. Until give_back_terminal, a signal that ends the process restores both
// first and is then raised again with its default action; a stop restores them and the
// continuation takes them again and redraws.
void take_terminal(int raw_input_fd, int display_fd);
// The last frame and default colours on the display, the saved settings on the input.
void give_back_terminal();
// After the program has failed: the hand-back that a signal makes, which needs no drawing.
void give_back_terminal_after_failure();

// Brings the display up to date, first taking in a resize or a continuation.
void show_screen();
// Readable when a signal has left work for show_screen.
int wake_descriptor();

// The exit status of a run that the program could not carry out to its end, whatever the
// calculator did: its result was lost or the program itself failed.
inline constexpr int failure_status = 1;

// One line on standard error: "quadcalc: " and the message.
void report_failure(std::string_view message);
// Inside a catch block: says on standard error what the caught exception was.
void report_exception();

}  // namespace quadcalc
