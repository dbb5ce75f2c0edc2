// quadcalc tune: the built quad's model fitted to what was measured at its feed, and what to
// cut, as text, JSON or CSV.
#pragma once

#include <string>

#include "cli/options.hpp"
#include "cli/report_text.hpp"
#include "design/tune.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// Runs `quadcalc tune FREQ ELEMENTS` (or --design FILE) with one measurement and gives the
// report for stdout. A measurement that cannot be fitted is a failure (1) of one line; the
// other statuses are the check's.
Outcome<std::string> run_tune(const CommandWords& words, const TuneOptions& tune,
                              const DeckOptions& deck, const RunOptions& run,
                              const OutputOptions& output, const DesignFileOptions& sheet_file);

// The same of one band of a multiband sheet (--design FILE --band F), in the whole antenna with
// the other drivers idle.
Outcome<std::string> run_band_tune(const TuneOptions& tune, const RunOptions& run,
                                   const OutputOptions& output,
                                   const DesignFileOptions& sheet_file);

// The report in the chosen form, ending in a newline; lengths in the unit.
std::string format_tune(const ReportHeading& heading, const Measurement& measurement,
                        const TuneDesign& design, const TuneResult& result, ReportFormat format,
                        LengthUnit unit);

}  // namespace quadcalc
