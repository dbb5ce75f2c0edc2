// quadcalc multiband: several bands' loops nested on one set of spreaders, tuned together in
// nec2c, and the build sheet of every band; and the multiband build sheet read back by
// `nec --design` and `check --design --band`.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/table.hpp"
#include "design/multiband.hpp"
#include "design/multiband_sheet.hpp"

namespace quadcalc {

// Runs `quadcalc multiband F1 F2 ...` with its options and gives the report for stdout;
// progress goes to stderr in a terminal. The failures' statuses: 1 the calculation, the model
// or an output, 2 usage, 3 nec2c cannot be run, 4 nec2c failed, 5 the timeout. A signal that
// ends it ends the program with the same signal, after nec2c and the temporary files are gone.
Outcome<std::string> run_multiband(const CommandWords& words, const MultibandOptions& multiband,
                                   const DeckOptions& deck, const CheckOptions& check,
                                   const RunOptions& run, const OutputOptions& output);

// The sheet of --design, whose text the command line has read.
Outcome<MultibandSheet> sheet_of(const DesignFileOptions& sheet_file);

// The band of the sheet at mhz, the lowest without one; a usage error lists the sheet's bands.
Outcome<std::size_t> band_of(const MultibandSheet& sheet, const std::optional<double>& mhz,
                             const std::string& file);

// What was modelled, for a report's heading: the bands, loops, wire, ground, idle drivers and
// segments.
std::string nested_description(const MultibandSheet& sheet, const NestedModel& model);

// `quadcalc nec --design FILE [--band F]`: the deck of the whole antenna, fed on the band
// (the lowest by default), the other drivers idle as the sheet says.
Outcome<std::string> run_nec_design(const CommandWords& words, const DeckOptions& deck,
                                    const DesignFileOptions& sheet_file);

// `quadcalc check --design FILE --band F [check and output options]`: one band of the antenna
// in the whole model, beside its loops alone; as run_multiband.
Outcome<std::string> run_check_design(const CommandWords& words, const DeckOptions& deck,
                                      const CheckOptions& check, const RunOptions& run,
                                      const OutputOptions& output,
                                      const DesignFileOptions& sheet_file);

}  // namespace quadcalc
