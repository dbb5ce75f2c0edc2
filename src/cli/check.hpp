// quadcalc check: the calculated quad modelled in nec2c, with what a builder should change.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/table.hpp"
#include "design/check.hpp"
#include "nec/outcome.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// Runs `quadcalc check FREQ ELEMENTS` with its options and gives the report for stdout;
// messages on the way (progress) go to stderr. Every place it writes to is checked before
// nec2c first runs. The failures' statuses: 1 the calculation, the model or an output, 2
// usage, 3 nec2c cannot be run, 4 nec2c failed, 5 the timeout. A signal that ends the check
// ends the program with the same signal, after nec2c and the temporary files are gone.
Outcome<std::string> run_check(const CommandWords& words, const DeckOptions& deck,
                               const CheckOptions& check, const RunOptions& run,
                               const OutputOptions& output, const DesignFileOptions& sheet_file);

// The check's sweep, +- this percent of the design frequency, unless --span says otherwise.
inline constexpr double check_span_percent = 2.0;

// A single-band design as the options name it (FREQ ELEMENTS, or --design FILE without
// --band), with its model; the failure names the design.
struct ModelledDesign {
  DesignOutcome design;
  std::string name;  // "14.2 MHz, 5 elements", or the file
  QuadDimensions quad;
  Model model;
  FeedLine line;                   // the feed line, the sheet's unless --line or --z0 is given
  std::vector<std::string> notes;  // where the command line's options replace the sheet's
};
// span_percent is the sweep's, the check's own when empty.
Outcome<ModelledDesign> modelled_design(const CommandWords& words, const DeckOptions& deck,
                                        const RunOptions& run, const DesignFileOptions& sheet_file,
                                        std::optional<double> span_percent);

}  // namespace quadcalc
