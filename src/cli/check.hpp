// quadcalc check: the calculated quad modelled in nec2c, with what a builder should change.
#pragma once

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/table.hpp"
#include "design/check.hpp"
#include "nec/outcome.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// The quad of FREQ ELEMENTS, or of --design FILE, as the check models it: a sheet's own model
// and line with the command line's options in their place where given, and a note for each
// that is. name is how a failure names the design.
struct ModelledDesign {
  DesignOutcome design;
  Model model;
  std::string name;
  std::vector<std::string> notes;
  FeedLine line;  // the command line's, or the sheet's where the command line names none
};

Outcome<ModelledDesign> modelled_design(const CommandWords& words, const DeckOptions& deck,
                                        const CheckOptions& check,
                                        const DesignFileOptions& sheet_file);

// Runs `quadcalc check FREQ ELEMENTS` with its options and gives the report for stdout;
// messages on the way (progress) go to stderr. Every place it writes to is checked before
// nec2c first runs. The failures' statuses: 1 the calculation, the model or an output, 2
// usage, 3 nec2c cannot be run, 4 nec2c failed, 5 the timeout. A signal that ends the check
// ends the program with the same signal, after nec2c and the temporary files are gone.
Outcome<std::string> run_check(const CommandWords& words, const DeckOptions& deck,
                               const CheckOptions& check, const OutputOptions& output,
                               const DesignFileOptions& sheet_file);

// The check's sweep, +- this percent of the design frequency, unless --span says otherwise.
inline constexpr double check_span_percent = 2.0;

}  // namespace quadcalc
