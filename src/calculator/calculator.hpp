// The calculator's variables and its calculation pass.
#pragma once

#include <string>

#include "runtime/extended.hpp"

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

}  // namespace quadcalc
