// The reports' forms and the units of their lengths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quadcalc {

// The form of every report, the table's and the check's alike.
enum class ReportFormat { text, csv, json };
enum class LengthUnit { cm, mm, in, ft };

std::optional<ReportFormat> report_format_named(std::string_view name);
std::optional<LengthUnit> length_unit_named(std::string_view name);

// The unit's short name: "cm", "mm", "in", "ft".
const char* unit_name(LengthUnit unit);

// A length in centimetres converted to the unit.
double in_unit(double cm, LengthUnit unit);

// A length in the unit with the precision the table gives its whole centimetres (cm and mm
// none, in 2 decimals, ft 3), without the unit's name.
std::string length_text(double cm, LengthUnit unit);

// How a unit is written: its name in the CSV's and JSON's fields and after a number, its
// name in the text table's heading, and its decimals for whole centimetres and for a side.
struct UnitScale {
  const char* name;
  const char* full_name;
  int decimals;
  int side_decimals;
};
UnitScale unit_scale(LengthUnit unit);

}  // namespace quadcalc
