// The cut tolerance: what one step of each cut (a centimetre, a millimetre at VHF and up) does
// to the quad, how precisely each must be cut, and how far a quad cut with an error on every
// loop spreads.
//
// Every variant (each cut a step either side, and a few dozen quads with random errors) runs
// at once, at the design frequency and around the design's resonance, so that the whole costs
// one round of the model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "design/curves.hpp"
#include "design/feed_lines.hpp"
#include "design/match.hpp"
#include "design/quad_model.hpp"
#include "design/quad_probe.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// The step a cut is measured in: a centimetre on HF, a millimetre from 30 MHz.
double tolerance_step_cm(double frequency_mhz);

// A loop's length or the spacing after a loop.
struct CutPlace {
  bool spacing = false;
  std::size_t index = 0;  // of the loop, or of the spacing (0: reflector to driver)
};
// "Driver", "Spacing 1"
std::string cut_label(CutPlace cut);

// What the tolerance follows of one quad.
struct ToleranceFigures {
  std::optional<double> resonance_mhz;  // X = 0 nearest the design's
  double front_to_back_db = 0.0;        // at the design frequency
  double swr = 0.0;                     // at the design frequency, through the advised match
  double gain_dbi = 0.0;
};

// The limits the precisions keep to.
inline constexpr double resonance_limit_fraction = 0.002;
inline constexpr double front_to_back_limit_db = 3.0;
// Precisions beyond this many steps are the parabola's guess, not the model's: said as beyond.
inline constexpr double most_precision_steps = 10.0;

struct CutSensitivity {
  CutPlace cut;
  // What a step longer does, from the difference of a step either side.
  std::optional<double> resonance_khz;  // empty where a step loses the resonance
  double front_to_back_db = 0.0;
  double swr = 0.0;
  double gain_db = 0.0;
  // How precisely it must be cut (cm either way) for the resonance to stay within 0.2 % and the
  // front to back within 3 dB of the design's: the resonance along its slope, the front to back
  // (which may peak) along the parabola through the step either side; empty beyond
  // most_precision_steps.
  std::optional<double> resonance_precision_cm;
  std::optional<double> front_to_back_precision_cm;
  bool resonance_lost = false;  // a step either side has no X = 0 near the design's
};

// The tighter of the two precisions; empty when both are beyond.
std::optional<double> cut_precision(const CutSensitivity& cut);

// The 5th and 95th percentiles.
struct Spread {
  double low = 0.0;
  double high = 0.0;
};

struct ToleranceSpread {
  int trials = 0;
  double error_cm = 0.0;  // every loop cut within this either way, uniformly
  std::optional<Spread> resonance_mhz;
  int without_resonance = 0;  // trials whose feed no longer crosses X = 0 near the design's
  Spread front_to_back_db;
  Spread swr;
};

struct ToleranceReport {
  double frequency_mhz = 0.0;
  double step_cm = 1.0;
  ToleranceFigures design;
  RealMatch match;
  std::vector<CutSensitivity> cuts;  // every loop, then every spacing
  ToleranceSpread spread;
  std::vector<std::string> warnings;  // a knife edge, each one sentence
};

struct ToleranceRequest {
  QuadDimensions design;
  FeedLine line = default_feed_line();
  int trials = 32;
  std::uint64_t seed = 1;  // the same trials on every run and every machine
};

// The precision that keeps a figure within limit, from its values a step either side: the
// nearest either way where the parabola through the three leaves the limit, in steps; empty
// beyond most_precision_steps.
std::optional<double> precision_steps(double minus, double centre, double plus, double limit);

// The p-th fraction of the values (0.05 for the 5th percentile), between the sorted values by
// straight lines. The values must not be empty.
double percentile(std::vector<double> values, double fraction);

// Uniform errors in (-1, 1), count of them for each of `trials`: the same on every machine.
std::vector<std::vector<double>> uniform_errors(int trials, std::size_t count, std::uint64_t seed);

// Every variant run together, read into the report. A failure is the probe's, or a design that
// cannot be modelled.
Outcome<ToleranceReport> cut_tolerance(const ToleranceRequest& request, const QuadProbe& probe);

}  // namespace quadcalc
