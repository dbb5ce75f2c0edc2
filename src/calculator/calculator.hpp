// The calculator's variables and its calculation pass.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/extended.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {

// Every numeric variable of the calculator; a pass overwrites all of them before use.
struct CalculatorVariables {
  Single frequency_mhz;
  Single element_count;
  Single reflector_loop;
  Single driver_loop;
  Single director_loop;
  Single first_spacing;
  Single director_spacing;
  Single boom_length;
  Single corner_value;
  Single director_index;
  Single director_limit;
  Single director_step;
  Single table_row;
};

extern CalculatorVariables variables;

// The last key polled at the calculator's key waits; empty while none has been taken.
extern std::string answer;

// One pass of the form and the result table.
void run_calculation_pass();

// The whole program: introduction, key wait, passes until N or n.
void run_calculator();

// What the table step printed for one element, as the printed numbers (whole centimetres,
// exact integers held in double). Rows: [0] reflector, [1] driver, [2..] director 1, 2, ...
struct TableRow {
  double loop_cm;
  double corner_cm;
  // The spacing printed on this element's row: the distance to the next element on the boom
  // (reflector row: reflector to driver; driver row: driver to director 1; ...). The last
  // element's row has none.
  std::optional<double> spacing_cm;
};

struct TableOutcome {
  std::vector<TableRow> rows;         // the rows printed before any error
  std::optional<double> boom_cm;      // the printed boom length, when the table finished
  std::optional<RunTimeError> error;  // the error the pass reported (number, position)
};

// Runs the table part of the real calculation pass in-process (on a screen model that nobody
// sees), for a frequency and element count already stored as Singles, and returns what it
// printed, or where it stopped. It leaves no state behind that changes a later interactive run:
// the caller's screen comes back as it was, no error stays pending, and the calculator's
// variables keep the table's values, which every pass overwrites before use.
TableOutcome calculate_table(Single frequency_mhz, Single element_count);

}  // namespace quadcalc
