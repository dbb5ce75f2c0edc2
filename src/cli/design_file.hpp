// A subcommand's design from a build sheet (--design FILE) in place of FREQ ELEMENTS.
#pragma once

#include <string>

#include "cli/options.hpp"
#include "cli/table.hpp"

namespace quadcalc {

// The sheet's frequency and element count as the table's input (read, not calculated), and
// its lengths as the table's rows; error says what is wrong with the file.
DesignOutcome design_from_sheet(const std::string& path, const std::string& text);

// The design the options name: the build sheet of --design, or FREQ and ELEMENTS calculated.
DesignOutcome design_of(const CommandOptions& options);

// How a message names that design: the file, or "14.2 MHz, 5 elements".
std::string design_label(const CommandOptions& options, const DesignInput& input);

}  // namespace quadcalc
