// The table subcommand: the calculation's numbers for scripts, in every form and unit.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cli/design_input.hpp"
#include "cli/units.hpp"

namespace quadcalc {

// The finished table as a JSON value, as `table --format json` prints it: the frequency and
// the element count, the unit, each element's lengths and the boom.
nlohmann::ordered_json table_json(const DesignInput& input, const TableOutcome& table,
                                  LengthUnit unit);

// The finished table in the chosen format and unit, ending in a newline.
std::string format_table(const DesignInput& input, const TableOutcome& table, ReportFormat format,
                         LengthUnit unit);

}  // namespace quadcalc
