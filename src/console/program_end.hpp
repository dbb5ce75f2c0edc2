// The error report and the end of a run, which both need the screen.
#pragma once

namespace quadcalc {

// Writes the one-line report on the screen, then ends the program.
[[noreturn]] void report_error(int number, int position);

// The normal end: restores the screen and ends the run with status 0.
[[noreturn]] void end_program();

// Has no effect in this program; the calculator calls it before its final end_program.
void end_of_program_check();

// init_screen, the calculator, the end; returns the exit status.
int run_program(void (*calculator)());

}  // namespace quadcalc
