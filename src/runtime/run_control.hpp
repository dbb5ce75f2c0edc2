// The start of a run, the statement checks, and the two exceptions that leave a statement.
//
// A run-time error travels as a RunTimeError exception up to run_program (console/program_end),
// which writes the one-line report; every end of the run, normal or not, leaves as ProgramEnd.
// Nothing calls std::exit, so tests can run a whole session in-process and look at the screen
// afterwards.
#pragma once

#include <cstdint>

#include "runtime/extended.hpp"

namespace quadcalc {

struct RunTimeError {
  int number;    // 5, 6 or 11
  int position;  // the program_position of the point that reports it
};

// Thrown by end_program (console/program_end); run_program returns its status.
struct ProgramEnd {
  int status;
};

// The first failing operation of the current statement, 0 when none.
extern std::uint16_t pending_error;

// Called by a failing arithmetic operation: keeps the number unless one is already pending.
void record_error(int number);

// The calculator's first statement: the arithmetic mode and no pending error.
void start_reset();

// Ends every statement that computes with numbers or prints one.
void statement_check(int position);

// For a service that rejects its argument: the error is reported at once.
[[noreturn]] void raise_error(int number, int position);

// One assignment statement, the way the calculator writes each of them on one line: the
// expression has already been formed (recording its first failure), the store rounds it to
// Single, and the statement check ends the statement.
void assign(Single& variable, const Extended& value, int position);

}  // namespace quadcalc
