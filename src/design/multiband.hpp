// The multiband quad: several bands' loops nested on one set of spreaders and one boom, every
// band's loops tuned together in the one NEC-2 model until each band's feed is resonant at its
// frequency with its front-to-back at its best there.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "design/curves.hpp"
#include "design/match.hpp"
#include "design/nested_geometry.hpp"
#include "nec/engine.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

inline constexpr int min_bands = 2;
inline constexpr int max_bands = 5;
inline constexpr int min_multiband_elements = 2;
inline constexpr int max_multiband_elements = 4;

// The common spacing's range: at least 0.1 wavelength of the lowest band, at most 0.25 of the
// highest, in centimetres; empty when the bands are too far apart for one boom.
std::optional<std::pair<double, double>> common_spacing_range(const std::vector<double>& mhz);

struct MultibandSetup {
  NestedQuad start;      // each band's loops from the table, and the spacings to start from
  ModelOptions options;  // shape, wire, segments, ground; sweep_fraction is the report's sweep
  IdleFeed idle = IdleFeed::short_circuit;
  FeedLine line = default_feed_line();  // each band's feed line, and the idle drivers' load
  bool keep_spacing = false;            // start.spacing_cm is fixed (--spacing)
  double spacing_low_cm = 0.0;          // the search's range for the spacings otherwise
  double spacing_high_cm = 0.0;
  double loop_step_cm = 1.0;  // what a builder cuts: loops are rounded to this, spacings to 1 cm
};

// One band's figures from one model, at its frequency and over the sweep.
struct BandFigures {
  double frequency_mhz = 0.0;
  std::complex<double> feed;  // ohms
  double swr = 0.0;           // on the feed line, fed directly
  RealMatch match;            // advised for the feed at F, of sold lines
  double gain_dbi = 0.0;      // forward, at the take-off angle over ground, with the wire's loss
  std::optional<double> efficiency;  // radiated over input power
  double front_to_back_db = 0.0;
  std::optional<double> takeoff_deg;       // over ground only
  std::optional<double> resonance_mhz;     // where X = 0 within the sweep
  std::optional<Band> swr_band;            // SWR at most 2 through the match
  std::optional<Band> front_to_back_band;  // at least 20 dB
  Curve swr_curve;                         // x: MHz; through the match as cut
  // Azimuth in free space, elevation over ground (x: degrees from the front, y: dBi).
  Curve main_cut;
  bool main_cut_is_azimuth = true;
};

struct SearchRecord {
  std::string method;   // the NLopt algorithm
  int evaluations = 0;  // each one run per band, the bands at once
  double seconds = 0.0;
  double plain_run_seconds = 0.0;  // one nec2c run of the whole model at one frequency, alone
  double goal = 0.0;               // of the unrounded optimum
};

struct MultibandDesign {
  NestedQuad table;                 // the table's loops at the starting spacings
  NestedQuad tuned;                 // rounded as cut
  NestedModel model;                // of the tuned antenna
  std::vector<BandFigures> nested;  // each band in the whole antenna, the others idle
  std::vector<BandFigures> alone;   // each band's tuned loops as a single-band quad
  SearchRecord search;
};

// Called after each evaluation of the search.
using SearchProgress = std::function<void(int evaluations, double best_goal, double seconds)>;

// One band's share of the goal, smaller is better: the feed's reactance squared against a few
// ohms, less the front-to-back (saturating towards a ceiling beyond which a null only moves
// about, and costing more for each decibel it lacks below 20 dB), and the square of any gain
// lost below the floor (the starting design's gain less 0.3 dB).
double band_goal(std::complex<double> feed_ohms, double gain_dbi, double front_to_back_db,
                 double gain_floor_dbi);

// Tunes every band in the engine's runs and reports the rounded result. The model's
// faults and nec2c's are failures; an interruption comes as the session throws it.
Outcome<MultibandDesign> design_multiband(NecEngine& engine, const MultibandSetup& setup,
                                          const SearchProgress& progress);

// The figures of one band of an antenna as built, in the whole model and alone: the check of
// a build sheet.
struct BandCheck {
  NestedModel model;
  BandFigures nested;
  BandFigures alone;
};
Outcome<BandCheck> check_band(NecEngine& engine, const NestedQuad& quad,
                              const ModelOptions& options, std::optional<double> segment_m,
                              IdleFeed idle, const FeedLine& line, std::size_t band);

// A whole deck of the antenna fed on one band, sweeping it as the report does.
Outcome<std::string> nested_deck(const NestedQuad& quad, const NestedModel& model,
                                 const ModelOptions& options, std::size_t fed_band, IdleFeed idle,
                                 double z0_ohms);

}  // namespace quadcalc
