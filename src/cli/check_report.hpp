// The check's report as text, JSON or CSV.
#pragma once

#include <string>
#include <vector>

#include "cli/table.hpp"
#include "design/check.hpp"

namespace quadcalc {

// The report in the chosen format, ending in a newline; a plot width above 0 adds the SWR
// curve as a text plot that many columns wide (for a terminal). from_command_line has a line
// for each option given in place of a build sheet's model, which the report says beside it.
std::string format_check(const CheckFigures& figures,
                         const std::vector<std::string>& from_command_line,
                         const DesignInput& input, const TableOutcome& table, ReportFormat format,
                         LengthUnit unit, int plot_width);

}  // namespace quadcalc
