// What the cut tolerance and tuning ask of a model: several variants of one quad, each at the
// same frequencies, read back as the feed and the pattern's two figures. The engine behind it
// runs the variants side by side; a test gives a formula in its place.
#pragma once

#include <complex>
#include <functional>
#include <optional>
#include <vector>

#include "design/curves.hpp"
#include "design/quad_model.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

struct ProbePoint {
  double frequency_mhz = 0.0;
  std::complex<double> feed;  // ohms
  double gain_dbi = 0.0;      // forward
  double front_to_back_db = 0.0;
};

// One variant's points in the order of the frequencies, or nothing where the variant cannot be
// modelled (wires that touch).
using ProbeSweep = std::optional<std::vector<ProbePoint>>;

// Every variant at the frequencies, in the order of the variants. A failure is the engine's
// (nec2c's, with its status); an interruption passes through.
using QuadProbe = std::function<Outcome<std::vector<ProbeSweep>>(
    const std::vector<QuadDimensions>& variants, const SampleRound& frequencies)>;

}  // namespace quadcalc
