/*
 * Turns unit and format names into their enumerators and centimetre lengths into report text, with
 * unit_scale as the one source of names and decimals.
 */
#include "cli/units.hpp"

#include "nec/cards.hpp"

namespace quadcalc {

// Converted lengths keep a resolution finer than a millimetre; centimetres and millimetres
// stay exact. The centimetre heading is the one the table has always had.
UnitScale unit_scale(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::mm:
      return {"mm", "millimetres", 0, 1};
    case LengthUnit::in:
      return {"in", "inches", 2, 2};
    case LengthUnit::ft:
      return {"ft", "feet", 3, 3};
    case LengthUnit::cm:
      break;
  }
  // Centimetres leave the switch to end here, so a value outside the enumerators is also written
  // as centimetres.
  return {"cm", "cm", 0, 2};
}

// The match is exact and case-sensitive: "JSON" or an empty name gives nullopt.
std::optional<ReportFormat> report_format_named(std::string_view name) {
  if (name == "text") return ReportFormat::text;
  if (name == "csv") return ReportFormat::csv;
  if (name == "json") return ReportFormat::json;
  return std::nullopt;
}

std::optional<LengthUnit> length_unit_named(std::string_view name) {
  if (name == "cm") return LengthUnit::cm;
  if (name == "mm") return LengthUnit::mm;
  if (name == "in") return LengthUnit::in;
  if (name == "ft") return LengthUnit::ft;
  return std::nullopt;
}

const char* unit_name(LengthUnit unit) {
  return unit_scale(unit).name;
}

double in_unit(double cm, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::mm:
      return cm * 10.0;
    case LengthUnit::in:
      return cm / 2.54;
    case LengthUnit::ft:
      return cm / 30.48;
    case LengthUnit::cm:
      break;
  }
  return cm;
}

// Conversion comes before rounding: 100 cm in inches is 39.3700..., shown with 2 decimals as
// 39.37.
std::string length_text(double cm, LengthUnit unit) {
  return fixed(in_unit(cm, unit), unit_scale(unit).decimals);
}

}  // namespace quadcalc
