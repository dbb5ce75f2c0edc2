// quadcalc tolerance: how precisely each cut of a design must be made, and how far a quad cut
// with an error on every loop spreads, as text, JSON or CSV.
#pragma once

#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/report_text.hpp"
#include "design/tolerance.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// One band's tolerance; the band's name ("14.2 MHz") is empty for a single-band design.
struct BandTolerance {
  std::string band;
  ToleranceReport report;
};

// Runs `quadcalc tolerance FREQ ELEMENTS` (or --design FILE) with its options and gives the
// report for stdout. The failures' statuses are the check's.
Outcome<std::string> run_tolerance(const CommandWords& words, const DeckOptions& deck,
                                   const RunOptions& run, const OutputOptions& output,
                                   const DesignFileOptions& sheet_file);

// The same of a multiband sheet (--design FILE): each band, or the one --band names, in the
// whole antenna with the other drivers idle.
Outcome<std::string> run_band_tolerance(const RunOptions& run, const OutputOptions& output,
                                        const DesignFileOptions& sheet_file);

// The report in the chosen form, ending in a newline; lengths in the unit, each cut's step in
// centimetres or millimetres as it was taken.
std::string format_tolerance(const ReportHeading& heading, const std::vector<BandTolerance>& bands,
                             double z0_ohms, ReportFormat format, LengthUnit unit);

}  // namespace quadcalc
