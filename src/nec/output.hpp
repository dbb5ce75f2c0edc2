// Reading nec2c's output file: the feed impedance and the radiation pattern at each frequency.
//
// The file is read by its section labels ("FREQUENCY", "ANTENNA INPUT PARAMETERS", "RADIATION
// PATTERNS") and by the order of the fields on a line, never by fixed columns: a pattern row
// leaves its polarisation sense out where the field is null, which shifts every later column.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadcalc {

// nec2c prints a gain it cannot take the logarithm of (a null) as this number of decibels.
inline constexpr double nec_null_gain_db = -999.99;

// One direction of a pattern cut. theta is measured from the zenith (+Z), phi from +X towards
// +Y, both in degrees as nec2c prints them; the gain is the total power gain in dBi.
struct PatternPoint {
  double theta_deg = 0.0;
  double phi_deg = 0.0;
  double gain_dbi = 0.0;
};

// Everything nec2c computed at one frequency, in the order of its RP cards.
struct FrequencyResult {
  double frequency_mhz = 0.0;                          // as printed: five significant digits
  std::optional<std::complex<double>> feed_impedance;  // ohms, at the first source
  std::vector<std::vector<PatternPoint>> patterns;
};

struct NecOutput {
  std::vector<FrequencyResult> frequencies;
};

// Reads a whole output file. A frequency without input parameters keeps feed_impedance empty;
// a pattern row that does not read as numbers ends its pattern.
NecOutput parse_nec_output(std::string_view text);

// nec2c stops on a bad card with its complaint as the last lines of the output file, not on
// stderr. This is that complaint on one line (the lines that follow the last one naming an
// ERROR, or the output's last paragraph), or empty when the file ends as a finished run does.
std::string nec_error_message(std::string_view text);

}  // namespace quadcalc
