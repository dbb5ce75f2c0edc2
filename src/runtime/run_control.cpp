/*
 * Holds a statement's first failure in pending_error, which statement_check turns into an
 * exception carrying the position; start_reset clears it.
 */
#include "runtime/run_control.hpp"

namespace quadcalc {

std::uint16_t pending_error = 0;

void record_error(int number) {
  if (pending_error == 0) pending_error = static_cast<std::uint16_t>(number);
}

void start_reset() {
  set_arithmetic_mode();
  pending_error = 0;
}

void statement_check(int position) {
  if (pending_error != 0) throw RunTimeError{pending_error, position};
}

void raise_error(int number, int position) {
  throw RunTimeError{number, position};
}

void assign(Single& variable, const Extended& value, int position) {
  // Has to precede the check, since the store itself can record error 6.
  store_single(variable, value);
  statement_check(position);
}

}  // namespace quadcalc
