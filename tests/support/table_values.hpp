// What calculate_table printed, in the shapes the arithmetic tests compare.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "calculator/calculator.hpp"

namespace quadcalc::testing {

// The printed numbers in the order the table computes them: reflector loop, corner value and
// the spacing to the driver; driver loop and corner value; for each director its loop, its
// corner value and the spacing in front of it, which stands on the row above; the boom length.
inline std::vector<double> table_values(const TableOutcome& table) {
  std::vector<double> values;
  for (std::size_t k = 0; k < table.rows.size(); ++k) {
    values.push_back(table.rows[k].loop_cm);
    values.push_back(table.rows[k].corner_cm);
    const std::optional<double>& spacing =
        k == 0 ? table.rows[0].spacing_cm
               : (k >= 2 ? table.rows[k - 1].spacing_cm : std::optional<double>());
    if (spacing) values.push_back(*spacing);
  }
  if (table.boom_cm) values.push_back(*table.boom_cm);
  return values;
}

// Where a table stopped: the program position of the report and the error number.
struct TableStop {
  int position;
  int error_number;
  bool operator==(const TableStop&) const = default;
};

inline std::optional<TableStop> table_stop(const TableOutcome& table) {
  if (!table.error) return std::nullopt;
  return TableStop{table.error->position, table.error->number};
}

}  // namespace quadcalc::testing
