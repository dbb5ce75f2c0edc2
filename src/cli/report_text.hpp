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

// A report's whole document, indented by two and ended by a newline, its strings as
// json_string writes them.
std::string json_document(const nlohmann::ordered_json& document);

// The deck options a build sheet records its model by, as read_sheet_deck reads them back:
// shape, wire_diameter_mm, segments when chosen, and over ground height_m, ground, fast_ground.
nlohmann::ordered_json deck_json(const NecOptions& options);

// An impedance as the reports write it, to a tenth of an ohm: "87.1 - j37.8", without "ohms".
std::string impedance_text(std::complex<double> z);

}  // namespace quadcalc
