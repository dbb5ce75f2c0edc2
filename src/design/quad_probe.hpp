// What the cut tolerance and tuning ask of a model: several variants of one quad, each at the
// same frequencies, read back as each frequency's figures (the feed, the gain, the front to
// back). The engine runs the variants side by side; a test gives a formula in its place.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "design/curves.hpp"
#include "design/evaluation.hpp"
#include "design/nested_geometry.hpp"
#include "design/quad_model.hpp"
#include "nec/engine.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// One variant's figures in the order of the frequencies, or nothing where the variant cannot
// be modelled (wires that touch).
using ProbeSweep = std::optional<std::vector<PointFigures>>;

// Every variant at the frequencies, in the order of the variants. A failure is the engine's
// (nec2c's, with its status); an interruption passes through.
using QuadProbe = std::function<Outcome<std::vector<ProbeSweep>>(
    const std::vector<QuadDimensions>& variants, const SampleRound& frequencies)>;

// The variants as the options model them (their segments per side fixed, so that every
// variant is meshed alike and only its lengths change), each one probe job of the front and
// the back, all run at once on the engine. Each figure has the frequency its job asked for,
// not the one nec2c prints to five digits.
QuadProbe engine_probe(NecEngine& engine, const ModelOptions& options);

// One band of a multiband antenna, fed there with the other drivers idle, as its variants
// vary it: the band's loops and the spacings every band shares.
struct NestedBandModel {
  NestedQuad quad;
  std::size_t band = 0;
  ModelOptions options;
  double segment_m = 0.0;  // the whole antenna's, kept for every variant
  IdleFeed idle = IdleFeed::short_circuit;
  double z0_ohms = 50.0;
};

// The band's loops and the shared spacings as a quad's dimensions, which its variants change.
QuadDimensions band_dimensions(const NestedQuad& quad, std::size_t band);

// The band's variants, each the whole antenna with that band's loops and spacings in place,
// run at once on the engine; a variant the nested model refuses cannot be modelled.
QuadProbe nested_probe(NecEngine& engine, const NestedBandModel& antenna);

}  // namespace quadcalc
