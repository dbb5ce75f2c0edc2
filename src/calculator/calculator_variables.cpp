/*
 * Defines the single set of variables that calculation passes share.
 */
#include "calculator/calculator.hpp"

namespace quadcalc {

CalculatorVariables variables;

}  // namespace quadcalc
