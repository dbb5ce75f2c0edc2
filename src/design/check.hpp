// The design check: the calculated quad modelled in nec2c, with what a builder should change.
#pragma once

#include <complex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "design/curves.hpp"
#include "design/quad_model.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// One frequency of the sweep, as the report and its plots use it.
struct SweepSample {
  double frequency_mhz = 0.0;
  std::complex<double> feed;  // ohms
  double gain_dbi = 0.0;      // forward, at the take-off angle over ground
  double front_to_back_db = 0.0;
};

struct LoopResonance {
  std::string element;  // "Reflector", "Driver", "Director 1", ...
  std::optional<double> frequency_mhz;
};

// Everything the report says, in the units nec2c and the table give (MHz, ohms, dB, degrees,
// centimetres).
struct CheckFigures {
  double frequency_mhz = 0.0;
  int elements = 0;
  std::string model;  // what was modelled: shape, wire, ground, segments
  std::string nec2c_version;
  double z0_ohms = 50.0;

  // At the design frequency.
  std::complex<double> feed;
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
  std::optional<double> azimuth_beamwidth_deg;
  std::optional<double> elevation_beamwidth_deg;
  std::optional<double> takeoff_deg;  // over ground only

  // Over the sweep.
  double span_fraction = 0.02;
  std::vector<SweepSample> sweep;
  CurvePoint lowest_swr;  // x: MHz, y: the SWR on z0
  CurvePoint highest_swr;
  std::optional<Band> swr_band;            // SWR at most 2
  std::optional<Band> front_to_back_band;  // at least 20 dB

  // Where it is tuned, searched over a wider band.
  double search_fraction = 0.10;
  std::optional<double> feed_resonance_mhz;
  CurvePoint best_front_to_back;  // x: MHz, y: dB
  std::vector<LoopResonance> loops;

  // The advice.
  double table_driver_cm = 0.0;
  std::optional<double> advised_driver_cm;
  std::complex<double> advised_feed;  // with the advised driver
  MatchAdvice match;                  // for the advised driver, or the table's without one

  // The main cut at the design frequency, for the picture: azimuth in free space, elevation
  // over ground (x: degrees from the front, y: dBi).
  Curve main_cut;
  bool main_cut_is_azimuth = true;
};

inline constexpr double swr_band_limit = 2.0;
inline constexpr double front_to_back_band_limit = 20.0;

// The quad as the check models it: the table's dimensions, the deck of them, and the cards
// before the frequency card that every variant's run shares.
struct Model {
  QuadDimensions quad;
  NecOptions options;
  NecDeck deck;
  std::string structure;
};

// A variant of the model that cannot be modelled.
class ModelError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The cards before the frequency card: the structure, its ground and its source.
std::string structure_of(std::string_view deck);

// Runs the check's nec2c jobs in the session and reads the figures from their outputs.
Outcome<CheckFigures> compute_figures(NecSession& session, const Model& model, double z0_ohms);

}  // namespace quadcalc
