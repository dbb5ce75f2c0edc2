// Pieces of text that the reports' forms and pictures share: the table's, the check's, the
// optimizer's, the cut tolerance's and tuning's.
#pragma once

#include <complex>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cli/table.hpp"
#include "design/quad_model.hpp"

namespace quadcalc {

// The opening of a report of the model: what it is of, the model, the engine, and for a
// single-band design its build sheet.
struct ReportHeading {
  std::string title;  // "Cut tolerance of the 5-element quad for 14.2 MHz"
  std::string model;
  std::string engine;
  std::optional<DesignInput> input;
  TableOutcome table;
};

// The heading as text: its lines, then the build sheet's table.
std::string heading_text(const ReportHeading& heading, LengthUnit unit);
// As a JSON document's start: the build sheet's fields (table --format json), the model and the
// engine.
nlohmann::ordered_json heading_json(const ReportHeading& heading, LengthUnit unit);
// As a CSV's start: the build sheet's table and an empty line, then the header "figure,value".
std::string heading_csv(const ReportHeading& heading, LengthUnit unit);

// The text as a JSON string, quotes included: quotes, backslashes and control characters
// escaped, and any byte that is not UTF-8 replaced by U+FFFD, so that nec2c's version text
// or a file name cannot make the document invalid.
std::string json_string(std::string_view text);

// The text as lines within 80 columns, broken between words: the first after indent, the
// others after indent and two more blanks; each line ends in a newline.
std::string wrapped(const std::string& text, std::size_t indent);

// A JSON number to the decimals, or null where there is none (empty, or not finite).
std::string json_number(double value, int decimals);
std::string json_optional(const std::optional<double>& value, int decimals);

// A number rounded to the decimals, for a JSON document that prints it as it is.
double rounded(double value, int decimals);

// A CSV cell: a missing value (none, or not finite) is an empty cell, and a text with a comma
// or a quote is quoted.
std::string csv_number(double value, int decimals);
std::string csv_optional(const std::optional<double>& value, int decimals);
std::string csv_text(const std::string& text);

// A report's JSON as CSV rows, "figure,value", each figure named by its path in the
// document ("bands.0.cuts.2.precision"), a null an empty cell.
void csv_rows(std::string& out, const nlohmann::ordered_json& json, const std::string& path = "");

// The JSON values of the reports, their members in the order they are set.
using Json = nlohmann::ordered_json;

// A report's whole document, indented by two and ended by a newline, its strings as
// json_string writes them.
std::string json_document(const Json& document);

// The deck options a build sheet records its model by, as read_sheet_deck reads them back:
// shape, wire_diameter_mm, segments when chosen, and over ground height_m, ground, fast_ground.
Json deck_json(const ModelOptions& options);

// A number as a report prints it ("1128", "282.00", "44.41") as a JSON value: a whole number
// where it has no decimals, else the double it reads as, so that a report's JSON holds the
// same numbers as its text.
Json json_decimal(const std::string& text);

// An impedance as the reports write it, to a tenth of an ohm: "87.1 - j37.8", without "ohms".
std::string impedance_text(std::complex<double> z);
// The same in a table's narrow column: "87.1 -j37.8".
std::string compact_impedance_text(std::complex<double> z);

// An SWR to two decimals, "inf" where no line matches.
std::string swr_text(double value);

}  // namespace quadcalc
