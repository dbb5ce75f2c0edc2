// The check's report as text, JSON or CSV.
#pragma once

#include <string>

#include "cli/table.hpp"
#include "design/check.hpp"

namespace quadcalc {

// The report in the chosen format, ending in a newline; a plot width above 0 adds the SWR
// curve as a text plot that many columns wide (for a terminal).
std::string format_check(const CheckFigures& figures, const DesignInput& input,
                         const TableOutcome& table, ReportFormat format, LengthUnit unit,
                         int plot_width);

}  // namespace quadcalc
