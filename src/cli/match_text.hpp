// The advised match as the reports give it: what to cut, in text, JSON and CSV rows.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "design/match.hpp"

namespace quadcalc {

// A length of line to the resolution it is cut to: "3.48 m", "0.347 m" from 30 MHz up.
std::string line_length_text(double length_m, double frequency_mhz);

// The match in a few lines of at most 54 characters, for the text reports' value column:
// what it is and the SWR it leaves, what to cut (each section from the feed, the hairpin), and
// the balun. direct_swr is the SWR without it.
std::vector<std::string> match_lines(const RealMatch& match, double direct_swr);

// For a column beside another design's: "direct", "1/4 wave of 75 ohms", "series, 75 ohms",
// "hairpin".
std::string match_short(const RealMatch& match);

// In one line: "direct", "quarter-wave of 75-ohm coax, solid (VF 0.66), 3.48 m", ...
std::string match_summary(const RealMatch& match);

nlohmann::ordered_json match_json(const RealMatch& match);

// The CSV rows of the match (figure, value, unit), each figure's name after the prefix.
std::vector<std::pair<std::string, std::pair<std::string, std::string>>> match_rows(
    const RealMatch& match);

}  // namespace quadcalc
