// What the cut tolerance and tuning ask of a model: several variants of one quad, each at the
// same frequencies, read back as each frequency's figures (the feed, the gain, the front to
// back). The engine runs the variants side by side; a test gives a formula in its place.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "design/curves.hpp"
#include "design/evaluation.hpp"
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
QuadProbe engine_probe(NecEngine& engine, const NecOptions& options);

}  // namespace quadcalc
