// quadcalc optimize: the table's quad searched in nec2c for the build sheet that performs on
// the design frequency, beside the table's own design.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/table.hpp"
#include "design/check.hpp"
#include "design/optimize.hpp"

namespace quadcalc {

// Runs `quadcalc optimize FREQ ELEMENTS` with its options, as run_check does, and gives the
// report for stdout; progress goes to stderr in a terminal. The failures' statuses are the
// check's; a signal ends the program with the same signal once nec2c and the temporary files
// are gone.
Outcome<std::string> run_optimize(const CommandWords& words, const DeckOptions& deck,
                                  const OptimizeOptions& optimize, const CheckOptions& check,
                                  const RunOptions& run, const OutputOptions& output);

// Both designs on one picture: their SWR curves with their own match, and their main cuts.
std::string optimize_svg(const CheckFigures& table, const CheckFigures& optimized);

// The match advised for the design's own feed at the design frequency, made of sold lines.
RealMatch design_match_of(const CheckFigures& figures);

// The SWR over the check's sweep through that match, as cut.
Curve matched_swr_curve(const CheckFigures& figures);

}  // namespace quadcalc
