// The transmission lines a builder can buy, and the feed line the builder has.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadcalc {

enum class LineKind { coax, coax_pair, twin_lead, own };

// A line of its impedance and velocity factor; lossless, as the matches are reckoned.
struct FeedLine {
  double z0_ohms = 50.0;
  double velocity_factor = 0.66;
  LineKind kind = LineKind::coax;
  std::string_view dielectric;  // "solid", "foam" (PE), "window", ...; empty for the builder's
};

// Every line the advice may use: coax of 50, 75 and 93 ohms, two coax of 50 or 75 ohms in
// parallel (25 and 37.5 ohms), twin-lead of 300 and 450 ohms, each of its usual dielectrics.
const std::vector<FeedLine>& sold_lines();

// The default feed line: 50-ohm coax of solid polyethylene, VF 0.66.
FeedLine default_feed_line();

// "OHMS[:VF]": a sold impedance without a velocity factor is that line with its first dielectric
// (solid PE for coax); any other impedance (1 to 1000 ohms) needs its VF (0.1 to 1).
std::optional<FeedLine> feed_line_named(std::string_view text);

// The line of an impedance alone (1 to 1000 ohms): the sold one of it, else a line of solid
// PE's velocity factor.
FeedLine line_of_impedance(double z0_ohms);

// "75-ohm coax, solid (VF 0.66)", "2 x 50-ohm coax in parallel, foam (VF 0.82)", "450-ohm
// window twin-lead (VF 0.91)", "60-ohm line (VF 0.7)": short enough for a report's line.
std::string line_text(const FeedLine& line);

// The wavelength on the line, in metres, at the frequency.
double line_wavelength_m(const FeedLine& line, double frequency_mhz);

}  // namespace quadcalc
