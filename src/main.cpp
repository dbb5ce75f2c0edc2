#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "calculator/calculator.hpp"
#include "cli/command_line.hpp"
#include "host/headless_host.hpp"
#include "host/terminal_host.hpp"

namespace {

// "87" forced the use or non-use of a numeric coprocessor and "CGASNOWCHK" the snow check of
// colour adapters. This platform has neither choice: both are read once and change nothing.
void read_platform_switches() {
  if (std::getenv("87") != nullptr) {
  }
  if (std::getenv("CGASNOWCHK") != nullptr) {
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Any argument is the command line's; without one, the program runs as it always has.
  if (argc > 1)
    return quadcalc::run_command_line(std::vector<std::string_view>(argv + 1, argv + argc));
  read_platform_switches();
  // Without a terminal to show it on, the screen is written out as text at the end.
  if (isatty(STDOUT_FILENO) == 1)
    return quadcalc::run_on_terminal(quadcalc::run_calculator, STDIN_FILENO, STDOUT_FILENO);
  return quadcalc::run_headless(quadcalc::run_calculator, STDIN_FILENO, STDOUT_FILENO);
}
