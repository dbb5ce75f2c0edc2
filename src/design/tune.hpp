// Tuning the quad as built: the model fitted to what was measured at its feed, then the cuts
// that put the fitted model where the design was meant to be.
//
// The fit has one factor on every loop's electrical length (what the built wire, its insulation
// and its surroundings do to all loops alike) and, where a sweep across the dip tells it apart,
// the driver's own offset on top (its feed gap, its leads). The correction then cuts each loop
// back to the electrical length the design gave it, with the driver moved until the fitted
// model resonates at the design frequency; and, for a builder who will touch one loop, the
// reflector alone, moved until the front to back at the design frequency is the design's.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "design/measurement.hpp"
#include "design/quad_model.hpp"
#include "design/quad_probe.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// The quad as the builder cut it.
struct TuneDesign {
  QuadDimensions built;  // its frequency the design frequency
  std::size_t driver = 1;
  std::size_t reflector = 0;
  double resolution_cm = 1.0;  // what lengths are cut to
  double z0_ohms = 50.0;       // the line that feeds it, for the SWR
};

struct ModelFit {
  double factor = 1.0;         // on every loop's electrical length
  double driver_offset = 0.0;  // the driver's own, as a fraction on top of the factor
  bool driver_fitted = false;  // a sweep told the driver apart from the others
  // A sweep's: the largest difference in |reflection| between the fitted model and the
  // measurement over the points fitted.
  std::optional<double> largest_difference;
  int points_fitted = 0;
  // Where the fitted model has what was measured: its dip, or its X = 0.
  std::optional<double> model_frequency_mhz;
};

// The quad's model at the design frequency, and where it resonates.
struct TunedFigures {
  std::optional<double> resonance_mhz;  // X = 0 at the feed, nearest the design frequency
  std::complex<double> feed;
  double swr = 0.0;  // on the feed line
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
};

struct LoopCut {
  std::size_t loop = 0;
  double built_cm = 0.0;
  double new_cm = 0.0;
};

struct Correction {
  QuadDimensions lengths;       // to cut, at the resolution
  std::vector<LoopCut> cuts;    // every loop whose length changes
  TunedFigures predicted;       // of the fitted model with them
  bool driver_resonant = true;  // a driver length within the search makes X = 0
};

struct TuneResult {
  ModelFit fit;
  TunedFigures designed;  // the design's own model: what was meant
  TunedFigures as_built;  // the fitted model of the quad as it is
  Correction all_loops;
  Correction reflector_alone;
};

// The loops of the fitted model: each cut length times the factor, the driver's also times
// one plus its offset.
QuadDimensions fitted_quad(const TuneDesign& design, const QuadDimensions& cut,
                           const ModelFit& fit);

// Fits the model to the measurement; a failure is the probe's, or a model that shows no dip or
// resonance near the design frequency for the fit to hold on to.
Outcome<ModelFit> fit_measurement(const TuneDesign& design, const Measurement& measurement,
                                  const QuadProbe& probe);

// The fit, and both corrections with the figures predicted for them.
Outcome<TuneResult> tune_design(const TuneDesign& design, const Measurement& measurement,
                                const QuadProbe& probe);

}  // namespace quadcalc
