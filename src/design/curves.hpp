// The design check's arithmetic: what a builder reads off nec2c's numbers.
//
// Curves are sampled at the sweep's frequencies (or a cut's angles) and read between the
// samples by straight lines, or by a parabola through the three samples around a peak.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <vector>

#include "nec/cards.hpp"

namespace quadcalc {

// One sample of a curve: x is a frequency in MHz or an angle in degrees.
struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
};

using Curve = std::vector<CurvePoint>;

// The standing-wave ratio of a load on a line of real impedance z0; infinite for a load that
// reflects everything.
double swr(std::complex<double> load_ohms, double z0_ohms);

// The stretch of the curve around its lowest sample (at_most) or its highest (at_least) over
// which y stays within the limit, its ends interpolated. An end where the curve is still
// within the limit at the last sample is open: the band goes on beyond the samples.
struct Band {
  double low = 0.0;
  double high = 0.0;
  bool low_open = false;
  bool high_open = false;
  double width() const { return high - low; }
};
std::optional<Band> band_at_most(const Curve& curve, double limit);
std::optional<Band> band_at_least(const Curve& curve, double limit);

// Where the curve crosses zero, interpolated between the two samples around the change of
// sign; the crossing nearest to `near` when there are several.
std::optional<double> zero_crossing(const Curve& curve, double near);

// The same, the crossing then read from the parabola through the two samples around it and
// the nearer of their neighbours: a curve sampled coarsely bends between its samples, and a
// straight line between them misplaces the crossing by more than a small change moves it.
std::optional<double> smooth_zero_crossing(const Curve& curve, double near);

// The highest point: the best sample, moved to the top of the parabola through it and its
// neighbours when it has both.
CurvePoint peak(const Curve& curve);

// The sample at index moved to the top of the parabola through it and its neighbours; the
// sample itself at an end, or where the three do not bend downwards.
CurvePoint vertex_at(const Curve& curve, std::size_t index);

// The samples higher than their neighbours, an end higher than its one neighbour among them,
// in the order of the curve. The first of a flat top counts.
std::vector<std::size_t> local_maxima(const Curve& curve);

// Evenly spaced samples, as one linear sweep asks for them (each at sample_at).
struct SampleRound {
  double first = 0.0;
  double step = 0.0;
  int count = 0;
};

// Finds the top of a curve around one of its highest samples, in rounds whose samples can all
// be run at once: each round samples the stretch between the best sample's neighbours at
// `points` evenly spaced places inside it, until both neighbours are within `resolution` of
// the best. The top is then read from the parabola through the best and its neighbours. Give
// it the first samples (the bracket and the sample inside it), or an empty curve with
// `first_round` set to sample across a bracket, ends included.
struct PeakSearch {
  int points = 6;
  double resolution = 0.0;
  Curve samples;  // in the order of x
  std::optional<SampleRound> first_round;
};

// The next round to sample, or none when the search is over.
std::optional<SampleRound> peak_round(const PeakSearch& search);

// Takes a round's samples.
void peak_take(PeakSearch& search, const Curve& samples);

// The top found so far.
CurvePoint peak_found(const PeakSearch& search);

// The curve's y at x, by straight lines between samples; empty outside the samples.
std::optional<double> value_at(const Curve& curve, double x);

// Where the line through two samples of a function crosses zero: one step of the secant
// method. Empty when the two values are equal.
std::optional<double> secant_step(CurvePoint a, CurvePoint b);

// Solves f(x) = 0 by secant steps, one sample at a time: each sample is a run of the model,
// which goes on while other runs do. Give it the two first samples, then each sample it asks
// for, until it asks for none: then `found` holds the sample within the tolerance, or nothing
// when a step failed or max_steps samples did not reach it.
struct SecantSearch {
  double tolerance = 0.0;
  int max_steps = 0;
  std::vector<CurvePoint> samples;
  std::optional<CurvePoint> found;
};

// Takes a sample; returns where to sample next, or nothing when the search needs no more (it
// is over, or it has only one sample yet).
std::optional<double> secant_next(SecantSearch& search, CurvePoint sample);

// The -3 dB width in degrees of the main lobe of a pattern cut (x: angle in degrees, y: gain
// in dB), its edges interpolated. A full circle (the last angle is the first plus 360) is
// read across its ends. The lobe ends where the cut rises again: a lobe beside the main one
// within 3 dB is not part of it, and the width is then taken to the dip between them. Empty
// when the lobe does not fall on both sides.
std::optional<double> beamwidth(const Curve& cut);

// How to feed a driver of impedance load on a line of z0: directly when the SWR is within
// 1.5, or through a quarter-wave line of sqrt(z0 R).
struct MatchAdvice {
  bool direct = false;
  double direct_swr = 0.0;
  double quarter_wave_ohms = 0.0;
};
inline constexpr double direct_feed_swr_limit = 1.5;
MatchAdvice match_advice(std::complex<double> load_ohms, double z0_ohms);

}  // namespace quadcalc
