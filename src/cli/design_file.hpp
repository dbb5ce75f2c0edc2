// A subcommand's design from a build sheet (--design FILE) in place of FREQ ELEMENTS.
#pragma once

#include <string>

#include "cli/table.hpp"

namespace quadcalc {

// The sheet's frequency and element count as the table's input, and its lengths as the
// table's rows; error says what is wrong with the file.
DesignOutcome design_from_file(const std::string& path);

}  // namespace quadcalc
