#include "calculator/calculator.hpp"
#include "runtime/run_control.hpp"

int main() { return quadcalc::run_program(quadcalc::run_calculator); }
