// The program's main line: the introduction, the key wait, and passes until N or n.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "calculator/calculator.hpp"
#include "calculator/print_line.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {

std::string answer;

namespace {

constexpr int red = 4;

// The rows after the empty first one. An empty text is an empty row: print_text writes
// nothing for it, and the end_line alone moves on.
constexpr std::array<std::string_view, 23> introduction_text = {
    "      This program is not ment to be giving the perfect solution in",
    "      any way. It is only ment to be a guideance of starting a pro-",
    "      ject building your own quad-antenna.",
    "",
    "      This calculations is ment to work in all bands from 2 m. and up.",
    "      The calculations used in this program is :",
    "",
    "      Reflector  = 320/f.MHz.",
    "      Driver     = 305/f.MHz.",
    "      Director 1 = 296/f.Mhz.",
    "      Director X = The last director x 0,9975",
    "",
    "      Spacing between the reflector and driver is (300 : f.Mhz.) x 0,2",
    "      All spacing to, and inbetween directors is (300 : f.Mhz.) x 0,25",
    "",
    "      For making it easier to find the center-to-corner-spacing, this",
    "      program will give this measurement for each element.",
    "      I hope you will enjoy this program, and that you will become a",
    "      much more happy person because of it!",
    "",
    "      Any adjustments to the calculations is very welcome.",
    "",
    "      Hit any key to start the program - ZORVEK, Quilbarto.",
};

constexpr std::string_view new_calculation_prompt =
    "                         New Calculation (Y/N) :";

// The answer loop. Its test would leave only with an answer still standing, and every key
// that is not Y, y, N or n is discarded, so it returns for a new pass or ends the program.
bool new_calculation_wanted() {
  while (answer == "") {
    answer = poll_key();
    if (answer == "Y") return true;
    if (answer == "y") return true;
    if (answer == "N") end_program();
    if (answer == "n") end_program();
    answer = "";
  }
  return false;
}

}  // namespace

void run_calculator() {
  // The start reset also empties the calculator's own variables.
  start_reset();
  variables = CalculatorVariables{};
  answer = "";

  // The introduction's last end_line is on row 24 and scrolls the empty first row away.
  clear_screen();
  end_line();
  for (const std::string_view line : introduction_text) print_line(line);

  // A key typed while the introduction was drawn is already queued and ends the wait at once.
  answer = "";
  while (answer == "") answer = poll_key();

  for (;;) {
    run_calculation_pass();
    set_color(red, std::nullopt, 180);
    print_line(new_calculation_prompt);
    answer = "";
    if (!new_calculation_wanted()) break;
  }
  end_of_program_check();
  end_program();
}

}  // namespace quadcalc
