#include "console/program_end.hpp"

#include "console/number_format.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {

void report_error(int number, int position) {
  set_arithmetic_mode();
  pending_error = 0;
  screen.current_attribute = 7;
  // The pieces are written without the item rule: the report never moves to a fresh row to fit.
  write_text("\r");
  write_text("Error");
  write_text(format_number(Extended(number), position).view());
  write_text(" at pgm-ctr:");
  write_text(format_number(Extended(position), position).view());
  end_program();
}

void end_program() {
  restore_screen();
  throw ProgramEnd{0};
}

void end_of_program_check() {}

int run_program(void (*calculator)()) {
  try {
    init_screen();
    try {
      calculator();
      end_program();
    } catch (const RunTimeError& error) {
      report_error(error.number, error.position);
    }
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return 0;
}

}  // namespace quadcalc
