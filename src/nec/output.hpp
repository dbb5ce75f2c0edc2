// Reading nec2c's output file: the feed impedance, the power budget and the radiation pattern
// at each frequency.
//
// The file is read by its section labels ("FREQUENCY", "ANTENNA INPUT PARAMETERS", "POWER
// BUDGET", "RADIATION PATTERNS") and by the order of the fields on a line, never by fixed columns:
// a pattern row leaves its polarisation sense out where the field is null, which shifts every later
// column.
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
  // The power budget's radiated over input power: the share the wire's loads do not take. It is
  // read from the two powers, to five digits, not from the percentage nec2c rounds to two
  // decimals.
  std::optional<double> efficiency;
};

struct NecOutput {
  std::vector<FrequencyResult> frequencies;
};

// Reads an output file a line at a time, so that no file is held whole. A frequency without
// input parameters keeps feed_impedance empty; a pattern row that does not read as numbers
// ends its pattern.
class NecOutputReader {
 public:
  // One line, without its newline.
  void read_line(std::string_view line);
  // What the lines read so far hold.
  NecOutput& output() { return output_; }

 private:
  enum class Section { other, frequency, input_parameters, power_budget, pattern };
  void read_power_budget(std::string_view line);
  NecOutput output_;
  std::optional<double> input_power_;
  Section section_ = Section::other;
  bool pattern_rows_started_ = false;
};

// The whole text through a reader.
NecOutput parse_nec_output(std::string_view text);

// nec2c stops on a bad card with its complaint as the last lines of the output file, not on
// stderr. This reader finds that complaint on one line (the lines that follow the last one
// naming an ERROR, or the output's last paragraph), or none when the file ends as a finished
// run does. It keeps only the complaint, and of that at most message_limit bytes.
class NecErrorReader {
 public:
  static constexpr std::size_t message_limit = 2000;
  void read_line(std::string_view line);
  std::string message() const;

 private:
  std::optional<std::string> since_error_;  // from the last line naming an ERROR
  std::string paragraph_;                   // the last paragraph
  bool paragraph_ended_ = false;            // a blank line came after it
  bool finished_ = false;                   // the last line that is not blank is the run's time
};

// The whole text through a reader.
std::string nec_error_message(std::string_view text);

}  // namespace quadcalc
