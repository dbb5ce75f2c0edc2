// The state of a run, back as it is when the program starts: for tests and fuzz targets that run
// several sessions in one process.
#pragma once

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc::testing {

inline void reset_run_state() {
  screen = TextScreen{};
  clear_key_queue();
  set_input_source(nullptr);
  pending_error = 0;
  variables = CalculatorVariables{};
  answer.clear();
}

}  // namespace quadcalc::testing
