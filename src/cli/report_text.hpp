// Pieces of text that the table's and the check's report forms and pictures share.
#pragma once

#include <complex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "design/quad_model.hpp"

namespace quadcalc {

// The text as a JSON string, quotes included: quotes, backslashes and control characters
// escaped, and any byte that is not UTF-8 replaced by U+FFFD, so that nec2c's version text
// or a file name cannot make the document invalid.
std::string json_string(std::string_view text);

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
