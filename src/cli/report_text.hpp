// Pieces of text that the reports' forms and pictures share: the table's, the check's, the
// optimizer's, the cut tolerance's and tuning's.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>

namespace quadcalc {

// The text as a JSON string, quotes included: quotes, backslashes and control characters
// escaped, and any byte that is not UTF-8 replaced by U+FFFD, so that nec2c's version text
// or a file name cannot make the document invalid.
std::string json_string(std::string_view text);

// An SWR to two decimals; one that reflects everything has none: "inf".
std::string swr_text(double value);

// A JSON number to the decimals, or null where there is none (empty, or not finite).
std::string json_number(double value, int decimals);
std::string json_optional(const std::optional<double>& value, int decimals);

// A CSV cell: a missing value (none, or not finite) is an empty cell, and a text with a comma
// or a quote is quoted.
std::string csv_number(double value, int decimals);
std::string csv_optional(const std::optional<double>& value, int decimals);
std::string csv_text(const std::string& text);

// An impedance as the reports write it, to a tenth of an ohm: "87.1 - j37.8", without "ohms".
std::string impedance_text(std::complex<double> z);

}  // namespace quadcalc
