/*
 * Builds the NEC jobs for the check's stages and reads finished patterns back as curves. The job
 * builders stack: a driver trial scales one loop, a variant makes a deck of it, a stage job
 * spreads its frequencies round a centre, and sweep_job adds the cost, the cuts and the StageRun
 * tag by which the searches know their runs again. On the way back, samples from several outputs
 * are merged by frequency and reduced to front to back curves. Apart from the constant table of
 * names no state is kept here.
 */
#include "design/check_parts.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quadcalc {
namespace {

// Stages that follow up another count under its progress name: a peak run shows as "search", an
// azimuth run as "pattern".
constexpr StageName stage_names[] = {
    {Stage::sweep, "sweep", "sweep", false},
    {Stage::search, "search", "search", false},
    {Stage::pattern, "pattern", "pattern", false},
    {Stage::azimuth, "azimuth", "pattern", false},
    {Stage::driver_trial, "driver", "driver", true},
    {Stage::loop_alone, "loop", "loops", true},
    {Stage::peak, "peak", "search", true},
    {Stage::driver_cut, "driver-cut", "driver", false},
    {Stage::reflector_trial, "reflector", "reflector", true},
    {Stage::advised, "advised", "driver", false},
    {Stage::bare_search, "bare-search", "search", false},
};

}  // namespace

const StageName& stage_name(Stage stage) {
  for (const StageName& entry : stage_names)
    if (entry.stage == stage) return entry;
  // A stage without a row gets the sweep's names instead of an error, so a new Stage needs a row
  // of its own.
  return stage_names[0];
}

Curve theta_cut(const std::vector<PatternPoint>& pattern, double phi) {
  Curve cut;
  for (const auto& point : pattern)
    if (same_angle(point.phi_deg, phi)) cut.push_back({point.theta_deg, point.gain_dbi});
  return cut;
}

// Takes points whatever their theta, so the pattern must hold one theta only.
Curve phi_cut(const std::vector<PatternPoint>& pattern) {
  Curve cut;
  for (const auto& point : pattern) cut.push_back({point.phi_deg, point.gain_dbi});
  return cut;
}

// The order of the design cuts matters: in free space the figures read patterns[0] as the azimuth
// and patterns[1] as the vertical plane.
PatternCuts pattern_cuts(bool over_ground) {
  if (over_ground) {
    // Theta from the zenith down to the horizon, in front (phi 0) and behind (phi 180). The
    // azimuth cut waits for the take-off angle that the elevation cut finds.
    return {front_and_back_cut(true), {{181, 1, -90, 0, 1, 0}}};
  }
  // The horizontal plane, and the vertical plane through the boom all the way round.
  return {front_and_back_cut(false), {{1, 181, 90, 0, 0, 2}, {181, 1, -180, 0, 2, 0}}};
}

// 181 samples 2 degrees apart run from phi 0 to 360, so the first and the last look the same way.
PatternCut azimuth_cut(double theta_deg) {
  return {1, 181, theta_deg, 0, 0, 2};
}

bool over_ground(const Model& model) {
  return model.options.height_m.has_value();
}

double point_cost(const Model& model) {
  const bool lossy = over_ground(model) && model.options.ground != GroundKind::perfect;
  return quadcalc::point_cost(model.deck.total_segments, lossy);
}

NecJob sweep_job(StageRun run, std::string structure, SampleRound frequencies, double cost,
                 const std::vector<PatternCut>& cuts) {
  return probe_job(std::move(structure), {frequencies, cuts}, cost,
                   {std::string(stage_name(run.stage).progress), job_name(run), run});
}

NecJob stage_job(StageRun run, std::string structure, double centre_mhz, double fraction,
                 int points, double cost, const std::vector<PatternCut>& cuts) {
  const Probe probe = probe_around(centre_mhz, fraction, points, cuts);
  return sweep_job(run, std::move(structure), probe.frequencies, cost, probe.cuts);
}

// The deck is made anew because the loop lengths are part of its structure. The cost is still that
// of the unchanged model.
Outcome<NecJob> variant_job(const Model& model, StageRun run, const QuadDimensions& quad,
                            const std::vector<PatternCut>& cuts) {
  const auto deck = make_nec_deck(quad, model.options);
  if (!deck) return deck.failure();
  return stage_job(run, deck->structure, quad.frequency_mhz, 0.0, 1, point_cost(model), cuts);
}

// The factor applies to the table's length, not to the last trial's: 1.02 on a 1000 cm driver
// gives 1020 cm.
Outcome<NecJob> driver_trial_job(const Model& model, StageRun run, double factor) {
  QuadDimensions quad = model.quad;
  quad.loop_cm[driver_index(quad)] *= factor;
  return variant_job(model, run, quad, {});
}

double front_to_back_of(const FrequencyResult& result) {
  return result.patterns.empty() ? 0.0 : forward_of(result.patterns[0]).front_to_back_db;
}

// The pointers lead into the given outputs, which must outlive the result.
std::vector<const FrequencyResult*> merged_results(const std::vector<const NecOutput*>& outputs) {
  std::vector<const FrequencyResult*> merged;
  for (const NecOutput* output : outputs)
    for (const auto& result : output->frequencies) merged.push_back(&result);
  std::stable_sort(merged.begin(), merged.end(),
                   [](auto* a, auto* b) { return a->frequency_mhz < b->frequency_mhz; });
  std::vector<const FrequencyResult*> unique;
  for (const auto* result : merged) {
    // The tolerance is relative, about 0.014 Hz at 14 MHz, so only rounding differences count as
    // the same frequency.
    if (!unique.empty() && std::abs(unique.back()->frequency_mhz - result->frequency_mhz) <
                               1e-9 * result->frequency_mhz)
      continue;
    unique.push_back(result);
  }
  return unique;
}

Curve front_to_back_curve(const std::vector<const NecOutput*>& outputs) {
  Curve curve;
  for (const auto* result : merged_results(outputs))
    curve.push_back({result->frequency_mhz, front_to_back_of(*result)});
  return curve;
}

}  // namespace quadcalc
