/*
 * Plans the engine runs that check a quad, asks for more as they finish, and gathers the outputs
 * by stage. check_model fixes the deck and its segmentation first; check_plan then lists the runs
 * that depend on no other, and run_check_stages gives them to the engine with a callback that
 * offers each finished run to the azimuth cut and to three searches. Runs are recognised by their
 * StageRun tag and not by their order, so a new stage needs its own tag and a place in
 * file_outputs.
 */
#include "design/check.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "design/check_parts.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

Outcome<Model> check_model(const QuadDimensions& quad, const ModelOptions& options) {
  Model model{quad, options, {}};
  auto deck = make_nec_deck(quad, options);
  if (!deck) return deck.failure();
  model.deck = std::move(*deck);
  model.options.segments_per_side = model.deck.segments_per_side;
  return model;
}

std::string job_name(StageRun run) {
  const StageName& entry = stage_name(run.stage);
  if (!entry.numbered) return std::string(entry.name);
  return std::string(entry.name) + "-" + std::to_string(run.number);
}

double cut_length_cm(double cm, double resolution_cm) {
  // Whole steps of the resolution counted per centimetre, so that 70.5 is 705 / 10 exactly.
  const double steps_per_cm = std::round(1.0 / resolution_cm);
  return std::round(cm * steps_per_cm) / steps_per_cm;
}

Outcome<std::vector<NecJob>> check_plan(const Model& model) {
  const double f0 = model.quad.frequency_mhz;
  const PatternCuts cuts = pattern_cuts(over_ground(model));
  const double cost = point_cost(model);
  const std::string& structure = model.deck.structure;
  std::vector<NecJob> jobs;
  jobs.push_back(stage_job({Stage::sweep}, structure, f0, model.options.sweep_fraction,
                           sweep_points, cost, {cuts.sweep}));
  jobs.push_back(stage_job({Stage::search}, structure, f0, search_fraction, search_points, cost,
                           {cuts.sweep}));
  // A span of zero with one point runs the design frequency alone. The driver search also uses
  // this run, as its trial of the unchanged driver.
  jobs.push_back(stage_job({Stage::pattern}, structure, f0, 0.0, 1, cost, cuts.design));
  auto driver = driver_trial_job(model, {Stage::driver_trial, 1}, first_driver_trial);
  if (!driver) return driver.failure();
  jobs.push_back(std::move(*driver));
  // Alone, each loop is modelled in free space: its own tuning, not the ground's.
  const double loop_cost = quadcalc::point_cost(sides_per_loop * model.deck.segments_per_side);
  for (std::size_t i = 0; i < model.quad.loop_cm.size(); ++i) {
    ModelOptions free_space = model.options;
    free_space.height_m.reset();
    auto loop = loop_alone_deck(model.quad, i, free_space);
    if (!loop) return loop.failure();
    // Loops are numbered from 1 here, and file_outputs subtracts the 1 again.
    jobs.push_back(stage_job({Stage::loop_alone, static_cast<int>(i) + 1}, loop->structure, f0,
                             search_fraction, lone_loop_points, loop_cost, {}));
  }
  // This temporary search only supplies the first round. The search that takes the finished runs
  // is another object, built in run_check_stages from the same model, so what it expects of that
  // round has to follow from the model alone.
  for (NecJob& trial : ReflectorSearch(model).first_jobs()) jobs.push_back(std::move(trial));
  if (model.options.wire.insulated()) {
    ModelOptions bare = model.options;
    // Only the insulation changes; the segments per side are already fixed in the model's options,
    // so a shift in resonance against the wide search comes from the insulation.
    bare.wire.insulation_mm = 0.0;
    const auto deck = make_nec_deck(model.quad, bare);
    if (!deck) return deck.failure();
    jobs.push_back(stage_job({Stage::bare_search}, deck->structure, f0, search_fraction,
                             search_points, cost, {}));
  }
  return jobs;
}

std::optional<NecJob> azimuth_follow_up(const Model& model, const NecRun& finished) {
  const StageRun* stage = tag_of<StageRun>(finished);
  if (!over_ground(model) || !stage || stage->stage != Stage::pattern) return std::nullopt;
  if (finished.output.frequencies.empty()) return std::nullopt;
  const auto& patterns = finished.output.frequencies.front().patterns;
  if (patterns.empty()) return std::nullopt;
  // The direction comes from the pattern run's first cut, which is why the azimuth run cannot be
  // in the plan. An output without frequencies or patterns asks for nothing.
  const double theta = forward_of(patterns.front()).theta_deg;
  return stage_job({Stage::azimuth}, model.deck.structure, model.quad.frequency_mhz, 0.0, 1,
                   point_cost(model), {azimuth_cut(theta)});
}

std::optional<DriverTrial> resonant_driver(const std::vector<DriverTrial>& trials) {
  for (const DriverTrial& trial : trials)
    if (std::abs(trial.feed.imag()) <= resonance_tolerance_ohms) return trial;
  return std::nullopt;
}

namespace {

// Files each run's output under its stage.
CheckOutputs file_outputs(const Model& model, std::vector<NecRun> runs) {
  CheckOutputs outputs;
  // Sized beforehand because loop runs can finish in any order; a loop whose run is absent keeps
  // an empty output.
  outputs.loops.resize(model.quad.loop_cm.size());
  for (NecRun& run : runs) {
    const StageRun* stage = tag_of<StageRun>(run);
    if (!stage) continue;
    switch (stage->stage) {
      case Stage::sweep:
        outputs.sweep = std::move(run.output);
        break;
      case Stage::search:
        outputs.search = std::move(run.output);
        break;
      case Stage::pattern:
        outputs.pattern = std::move(run.output);
        break;
      case Stage::azimuth:
        outputs.azimuth = std::move(run.output);
        break;
      case Stage::loop_alone:
        if (static_cast<std::size_t>(stage->number) <= outputs.loops.size())
          outputs.loops[static_cast<std::size_t>(stage->number) - 1] = std::move(run.output);
        break;
      case Stage::advised:
        outputs.advised = std::move(run.output);
        break;
      case Stage::bare_search:
        outputs.bare_search = std::move(run.output);
        break;
      case Stage::driver_trial:
      case Stage::driver_cut:
      case Stage::reflector_trial:
      case Stage::peak:
        // The searches keep these with what they asked for.
        break;
    }
  }
  return outputs;
}

}  // namespace

namespace {

// The quad with the advised driver and reflector as they are cut.
Outcome<NecJob> advised_job(const Model& model, double driver_factor, double reflector_factor,
                            double resolution_cm) {
  // A copy, so the model keeps the table's lengths for comparison.
  QuadDimensions quad = model.quad;
  double& driver = quad.loop_cm[driver_index(quad)];
  driver = cut_length_cm(driver * driver_factor, resolution_cm);
  // The reflector is the first loop. Its factor arrives unrounded, so the length is rounded here
  // to what can be cut: 2150 cm times 1.0137 is 2179.455, cut as 2179 at a resolution of 1.
  quad.loop_cm[0] = cut_length_cm(quad.loop_cm[0] * reflector_factor, resolution_cm);
  return variant_job(model, {Stage::advised}, quad, {pattern_cuts(over_ground(model)).sweep});
}

}  // namespace

Outcome<CheckOutputs> run_check_stages(NecEngine& engine, const Model& model) {
  auto plan = check_plan(model);
  if (!plan) return plan.failure();
  // The searches keep a reference to the model and gather state across calls of follow_up, so they
  // and the model must stay alive until the outputs have been copied out below.
  DriverSearch driver(model);
  FrontToBackPeaks peaks(model);
  ReflectorSearch reflector(model);
  std::optional<Failure> advised_failure;
  bool advised_asked = false;
  const auto follow_up = [&](const NecRun& finished) {
    std::vector<NecJob> next;
    if (auto azimuth = azimuth_follow_up(model, finished)) next.push_back(std::move(*azimuth));
    const auto add = [&](std::vector<NecJob> jobs) {
      for (NecJob& job : jobs) next.push_back(std::move(job));
    };
    // Every search sees every finished run and picks out its own by the tag.
    add(driver.take(finished));
    add(peaks.take(finished));
    add(reflector.take(finished));
    // Both advised loops together, once both searches are over.
    if (!advised_asked && driver.cut() && reflector.best_factor()) {
      // Set before the job is built, so that it is asked for once only, even if building it fails;
      // the condition stays true for every later run.
      advised_asked = true;
      auto job = advised_job(model, driver.cut()->factor, *reflector.best_factor(),
                             driver.cut_resolution_cm());
      if (job) {
        next.push_back(std::move(*job));
      } else {
        advised_failure = job.failure();
      }
    }
    return next;
  };
  auto runs = engine.run(std::move(*plan), follow_up);
  // The driver search's failure goes first, so it is reported even when the engine's run failed
  // too. A failure of the advised quad is kept aside in the callback, which can return only jobs,
  // and comes last.
  if (driver.failure()) return *driver.failure();
  if (!runs) return runs.failure();
  if (advised_failure) return *advised_failure;
  CheckOutputs outputs = file_outputs(model, std::move(*runs));
  // file_outputs skips the trial, cut and peak stages, so their results are taken from the
  // searches themselves. A search that found no answer leaves its optional empty.
  outputs.driver_trials = driver.trials();
  outputs.peaks = peaks.outputs();
  outputs.cut_resolution_cm = driver.cut_resolution_cm();
  outputs.driver_cut = driver.cut();
  outputs.reflector_factor = reflector.best_factor();
  return outputs;
}

}  // namespace quadcalc
