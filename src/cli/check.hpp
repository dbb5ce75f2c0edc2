// quadcalc check: the calculated quad modelled in nec2c, with what a builder should change.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/table.hpp"
#include "design/check.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// Runs `quadcalc check` with the words after "check": prints the report on stdout and any
// message on stderr, and returns the exit status (0 done, 1 the calculation, the model or the
// output failed, 2 usage, 3 nec2c cannot be run, 4 nec2c failed, 5 the timeout). A signal
// that ends the check ends the program with the same signal, after nec2c and the temporary
// files are gone.
int run_check(const std::vector<std::string_view>& arguments);

// The report in the chosen format, ending in a newline; a plot width above 0 adds the SWR
// curve as a text plot that many columns wide (for a terminal).
std::string format_check(const CheckFigures& figures, const DesignInput& input,
                         const TableOutcome& table, TableFormat format, LengthUnit unit,
                         int plot_width);

}  // namespace quadcalc
