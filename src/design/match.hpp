// How to feed a driver from the feed line the builder has, with lines that are sold: directly,
// through a quarter-wave of a sold line, through the two-section series transformer of the feed
// line and one other sold line, or with a hairpin across the feed. Each section is cut to a
// length, and the match is reckoned at every frequency from those lengths, as lossless lines of
// their own impedance and velocity factor: the SWR it leaves is the built match's, over the
// whole sweep.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/curves.hpp"
#include "design/feed_lines.hpp"
#include "nec/output.hpp"

namespace quadcalc {

enum class MatchKind { direct, quarter_wave, series_section, hairpin };
std::string_view match_kind_name(MatchKind kind);  // "direct", "quarter-wave", ...

// A length of line, as cut.
struct LineSection {
  FeedLine line;
  double length_m = 0.0;
};

// A shunt inductance across the feed: a shorted stub of twin-lead, or the coil of the same
// reactance at the design frequency.
struct Hairpin {
  FeedLine line;
  double length_m = 0.0;
  double inductance_h = 0.0;
};

struct RealMatch {
  MatchKind kind = MatchKind::direct;
  double frequency_mhz = 0.0;
  FeedLine feeder;
  std::vector<LineSection> sections;  // from the feed towards the feed line
  std::optional<Hairpin> hairpin;
  double swr = 1.0;  // on the feed line at the design frequency, through the match as cut
  // A coax at the feed carries the driver's unbalance down its shield without a 1:1 current
  // balun there.
  bool balun_at_feed() const;
};

// A match as good as this at the design frequency is taken before a more elaborate one.
inline constexpr double simple_match_swr = 1.1;

// The resolution lines are cut to: a centimetre on HF, a millimetre from 30 MHz up.
double line_cut_resolution_m(double frequency_mhz);

// The match for a feed impedance at the design frequency: the first of direct feed, the best
// quarter-wave of a sold line, a hairpin (where R is below the feed line's impedance and the
// driver is short), and the shortest series transformer that leaves an SWR within
// simple_match_swr; else the one of them that leaves the lowest.
RealMatch design_match(std::complex<double> feed_ohms, double frequency_mhz,
                       const FeedLine& feeder);

// Each kind on its own, for the report and the tests; empty where it cannot serve the feed.
std::optional<RealMatch> quarter_wave_match(std::complex<double> feed_ohms, double frequency_mhz,
                                            const FeedLine& feeder);
std::optional<RealMatch> series_section_match(std::complex<double> feed_ohms, double frequency_mhz,
                                              const FeedLine& feeder);
std::optional<RealMatch> hairpin_match(std::complex<double> feed_ohms, double frequency_mhz,
                                       const FeedLine& feeder);
RealMatch direct_match(std::complex<double> feed_ohms, double frequency_mhz,
                       const FeedLine& feeder);

// What the feed line sees at a frequency through the match, the feed's impedance there given.
std::complex<double> through_match(const RealMatch& match, std::complex<double> feed_ohms,
                                   double frequency_mhz);

// The SWR on the feed line through the match.
double swr_through(const RealMatch& match, std::complex<double> feed_ohms, double frequency_mhz);

// The SWR on the feed line through the match at each frequency of a run that has the feed's
// impedance (x: MHz), in the run's order.
Curve swr_curve_through(const RealMatch& match, const NecOutput& run);

}  // namespace quadcalc
