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

// A match whose SWR at the design frequency is within this of the best one's is taken before
// a more elaborate one. It is small, so that the advice, and the optimizer's goal through it,
// change little where one kind of match takes over from another.
inline constexpr double match_tie_swr = 0.02;
// The advice, whose lengths are cut, also takes a direct feed or a single piece of line that
// leaves this SWR or less before the series section: near the line's impedance the series
// section's pieces are a few millimetres, nothing a builder would cut, and a quarter-wave is one
// piece of line where the series section is two.
inline constexpr double simple_match_swr = 1.1;

// Lengths as cut, for the advice and what it leaves; or exact, for a search's goal, which then
// does not jump from one centimetre to the next.
enum class Lengths { as_cut, exact };

// The resolution lines are cut to: a centimetre on HF, a millimetre from 30 MHz up.
double line_cut_resolution_m(double frequency_mhz);

// The match for a feed impedance at the design frequency: of direct feed, the best
// quarter-wave of a sold line, a hairpin (where R is below the feed line's impedance and the
// driver is short) and the series transformer, in that order, the first that leaves an SWR
// within match_tie_swr of the lowest any of them leaves; as cut, the first of the three simple
// ones within simple_match_swr before that.
RealMatch design_match(std::complex<double> feed_ohms, double frequency_mhz, const FeedLine& feeder,
                       Lengths lengths = Lengths::as_cut);

// Each kind on its own, for the report and the tests; empty where it cannot serve the feed.
std::optional<RealMatch> quarter_wave_match(std::complex<double> feed_ohms, double frequency_mhz,
                                            const FeedLine& feeder,
                                            Lengths lengths = Lengths::as_cut);
std::optional<RealMatch> series_section_match(std::complex<double> feed_ohms, double frequency_mhz,
                                              const FeedLine& feeder,
                                              Lengths lengths = Lengths::as_cut);
std::optional<RealMatch> hairpin_match(std::complex<double> feed_ohms, double frequency_mhz,
                                       const FeedLine& feeder, Lengths lengths = Lengths::as_cut);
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
