#include "design/check.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// The sweep's points, and the wider search for where the quad is really tuned.
constexpr int sweep_points = 41;
constexpr double search_fraction = 0.10;
constexpr int search_points = 21;
constexpr int lone_loop_points = 21;
// The first trial of the secant search lengthens the driver by this factor.
constexpr double first_driver_trial = 1.02;
constexpr double resonance_tolerance_ohms = 0.5;
constexpr int secant_steps = 6;
// Over a lossy ground nec2c computes the ground's fields too: about four times the work.
constexpr double lossy_ground_cost = 4.0;

struct StageName {
  Stage stage;
  std::string_view name;      // the job's, followed by "-N" for a numbered stage
  std::string_view progress;  // the sweep the progress line counts it in
  bool numbered;
};

constexpr StageName stage_names[] = {
    {Stage::sweep, "sweep", "sweep", false},         {Stage::search, "search", "search", false},
    {Stage::pattern, "pattern", "pattern", false},   {Stage::azimuth, "azimuth", "pattern", false},
    {Stage::driver_trial, "driver", "driver", true}, {Stage::loop_alone, "loop", "loops", true},
};

const StageName& stage_name(Stage stage) {
  for (const StageName& entry : stage_names)
    if (entry.stage == stage) return entry;
  return stage_names[0];
}

bool near_angle(double a, double b) {
  return std::abs(a - b) < 0.01;
}

// The pattern cut through the given phi, as (theta, gain) samples.
Curve theta_cut(const std::vector<PatternPoint>& pattern, double phi) {
  Curve cut;
  for (const auto& point : pattern)
    if (near_angle(point.phi_deg, phi)) cut.push_back({point.theta_deg, point.gain_dbi});
  return cut;
}

Curve phi_cut(const std::vector<PatternPoint>& pattern) {
  Curve cut;
  for (const auto& point : pattern) cut.push_back({point.phi_deg, point.gain_dbi});
  return cut;
}

// Forward gain and front-to-back from a sweep's pattern: straight along the boom in free
// space; over ground at the elevation of the forward maximum, against the same elevation
// behind.
struct Direction {
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
  double theta_deg = 90.0;
};

Direction forward_direction(const std::vector<PatternPoint>& pattern) {
  // A cut through phi 0 reaches behind with negative theta: theta -t at phi 0 is theta t at
  // phi 180.
  Curve front, back = theta_cut(pattern, 180.0);
  for (const auto& point : theta_cut(pattern, 0.0)) {
    if (point.x >= 0.0) front.push_back(point);
    if (point.x <= 0.0) back.push_back({-point.x, point.y});
  }
  std::sort(back.begin(), back.end(), [](auto& a, auto& b) { return a.x < b.x; });
  Direction direction;
  if (front.empty()) return direction;
  const auto best =
      std::max_element(front.begin(), front.end(), [](auto& a, auto& b) { return a.y < b.y; });
  direction.theta_deg = best->x;
  direction.gain_dbi = best->y;
  const auto behind = value_at(back, best->x);
  direction.front_to_back_db = behind ? best->y - *behind : 0.0;
  return direction;
}

// The jobs' pattern cuts: a sweep needs only the front and the back; the design frequency
// gets whole cuts.
struct PatternCuts {
  PatternCut sweep;
  std::vector<PatternCut> design;
};

PatternCuts pattern_cuts(bool over_ground) {
  if (over_ground) {
    // Theta from the zenith down to the horizon, in front (phi 0) and behind (phi 180). The
    // azimuth cut waits for the take-off angle that the elevation cut finds.
    return {{91, 2, 0, 0, 1, 180}, {{181, 1, -90, 0, 1, 0}}};
  }
  // The horizontal plane, and the vertical plane through the boom all the way round.
  return {{1, 2, 90, 0, 0, 180}, {{1, 181, 90, 0, 0, 2}, {181, 1, -180, 0, 2, 0}}};
}

// The azimuth all the way round at one theta (over ground: at the take-off angle).
PatternCut azimuth_cut(double theta_deg) {
  return {1, 181, theta_deg, 0, 0, 2};
}

bool over_ground(const Model& model) {
  return model.options.height_m.has_value();
}

// The relative cost of one frequency of the whole quad: the segments squared.
double point_cost(const Model& model) {
  const auto segments = static_cast<double>(model.deck.total_segments);
  const bool lossy = over_ground(model) && model.options.ground != GroundKind::perfect;
  return segments * segments * (lossy ? lossy_ground_cost : 1.0);
}

NecJob stage_job(StageRun run, std::string structure, double centre_mhz, double fraction,
                 int points, double cost, const std::vector<PatternCut>& cuts) {
  NecJob job;
  job.sweep = std::string(stage_name(run.stage).progress);
  job.name = job_name(run);
  job.structure = std::move(structure);
  job.first_mhz = centre_mhz * (1.0 - fraction);
  job.step_mhz = points > 1 ? 2.0 * centre_mhz * fraction / (points - 1) : 0.0;
  job.frequency_count = points;
  job.point_cost = cost;
  for (const PatternCut& cut : cuts) job.pattern_cards.push_back(pattern_card(cut));
  return job;
}

// The structure of a variant of the quad, with the full model's segmentation.
Outcome<std::string> variant_structure(const Model& model, const QuadDimensions& quad,
                                       bool free_space) {
  NecOptions options = model.options;
  if (free_space) options.height_m.reset();
  const auto deck = make_nec_deck(quad, options);
  if (!deck) return deck.failure();
  return deck->structure;
}

// A run of the whole quad at the design frequency with the driver loop scaled by factor.
Outcome<NecJob> driver_trial_job(const Model& model, int number, double factor) {
  QuadDimensions quad = model.quad;
  quad.loop_cm[driver_index(quad)] *= factor;
  auto structure = variant_structure(model, quad, false);
  if (!structure) return structure.failure();
  return stage_job({Stage::driver_trial, number}, std::move(*structure), quad.frequency_mhz, 0.0, 1,
                   point_cost(model), {});
}

std::string model_description(const NecOptions& options, const NecDeck& deck) {
  std::string text = std::string(loop_shape_name(options.shape)) + " loops";
  text +=
      ", wire " + fixed(options.wire_diameter_mm, options.wire_diameter_mm < 10 ? 1 : 0) + " mm, ";
  if (!options.height_m) {
    text += "free space";
  } else {
    text += "boom " + fixed(*options.height_m, 1) + " m over " +
            std::string(ground_name(options.ground)) + " ground";
    if (options.ground != GroundKind::perfect)
      text += options.fast_ground ? " (reflection coefficients)" : " (Sommerfeld)";
  }
  text += ", " + std::to_string(deck.segments_per_side) + " segments a side, " +
          std::to_string(deck.total_segments) + " in all";
  return text;
}

}  // namespace

Outcome<Model> check_model(const QuadDimensions& quad, const NecOptions& options) {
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

std::optional<StageRun> stage_of(std::string_view name) {
  for (const StageName& entry : stage_names) {
    if (!entry.numbered) {
      if (name == entry.name) return StageRun{entry.stage, 0};
      continue;
    }
    if (name.size() <= entry.name.size() + 1 || !name.starts_with(entry.name) ||
        name[entry.name.size()] != '-')
      continue;
    const std::string_view digits = name.substr(entry.name.size() + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc{} && end == digits.data() + digits.size() && number > 0)
      return StageRun{entry.stage, number};
  }
  return std::nullopt;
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
  jobs.push_back(stage_job({Stage::pattern}, structure, f0, 0.0, 1, cost, cuts.design));
  auto driver = driver_trial_job(model, 1, first_driver_trial);
  if (!driver) return driver.failure();
  jobs.push_back(std::move(*driver));
  // Alone, each loop is modelled in free space: its own tuning, not the ground's.
  const double segments = 4.0 * model.deck.segments_per_side;
  for (std::size_t i = 0; i < model.quad.loop_cm.size(); ++i) {
    const QuadDimensions alone{f0, {model.quad.loop_cm[i]}, {}};
    auto loop = variant_structure(model, alone, true);
    if (!loop) return loop.failure();
    jobs.push_back(stage_job({Stage::loop_alone, static_cast<int>(i) + 1}, std::move(*loop), f0,
                             search_fraction, lone_loop_points, segments * segments, {}));
  }
  return jobs;
}

std::optional<NecJob> azimuth_follow_up(const Model& model, const NecRun& finished) {
  const auto stage = stage_of(finished.job.name);
  if (!over_ground(model) || !stage || stage->stage != Stage::pattern) return std::nullopt;
  if (finished.output.frequencies.empty()) return std::nullopt;
  const auto& patterns = finished.output.frequencies.front().patterns;
  if (patterns.empty()) return std::nullopt;
  const double theta = forward_direction(patterns.front()).theta_deg;
  return stage_job({Stage::azimuth}, model.deck.structure, model.quad.frequency_mhz, 0.0, 1,
                   point_cost(model), {azimuth_cut(theta)});
}

DriverSearch::DriverSearch(const Model& model)
    : model_(model),
      secant_{resonance_tolerance_ohms, secant_steps, {}, {}},
      asked_{{job_name({Stage::pattern}), 1.0},
             {job_name({Stage::driver_trial, 1}), first_driver_trial}} {}

std::vector<NecJob> DriverSearch::take(const NecRun& finished) {
  const auto asked = std::find_if(asked_.begin(), asked_.end(), [&](const Asked& entry) {
    return entry.job_name == finished.job.name;
  });
  const auto& frequencies = finished.output.frequencies;
  if (asked == asked_.end() || failure_ || frequencies.empty() ||
      !frequencies.front().feed_impedance)
    return {};
  const DriverTrial trial{asked->factor, *frequencies.front().feed_impedance};
  std::optional<double> factor;
  if (asked - asked_.begin() < 2) {
    // The two first trials, in the order of their lengths, once both are in.
    first_trials_.push_back(trial);
    if (first_trials_.size() < 2) return {};
    std::sort(first_trials_.begin(), first_trials_.end(),
              [](const auto& a, const auto& b) { return a.factor < b.factor; });
    for (const DriverTrial& first : first_trials_) {
      trials_.push_back(first);
      factor = secant_next(secant_, {first.factor, first.feed.imag()});
    }
  } else {
    trials_.push_back(trial);
    factor = secant_next(secant_, {trial.factor, trial.feed.imag()});
  }
  if (!factor) return {};
  const int number = static_cast<int>(trials_.size());
  auto job = driver_trial_job(model_, number, *factor);
  if (!job) {
    failure_ = job.failure();
    return {};
  }
  asked_.push_back({job->name, *factor});
  return {std::move(*job)};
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
  outputs.loops.resize(model.quad.loop_cm.size());
  for (NecRun& run : runs) {
    const auto stage = stage_of(run.job.name);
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
      case Stage::driver_trial:
        // The search keeps the trials with their lengths.
        break;
    }
  }
  return outputs;
}

}  // namespace

Outcome<CheckOutputs> run_check_stages(const Model& model, const JobRunner& run_jobs) {
  auto plan = check_plan(model);
  if (!plan) return plan.failure();
  DriverSearch driver(model);
  const auto follow_up = [&](const NecRun& finished) {
    std::vector<NecJob> next;
    if (auto azimuth = azimuth_follow_up(model, finished)) next.push_back(std::move(*azimuth));
    for (NecJob& trial : driver.take(finished)) next.push_back(std::move(trial));
    return next;
  };
  auto runs = run_jobs(std::move(*plan), follow_up);
  if (driver.failure()) return *driver.failure();
  if (!runs) return runs.failure();
  CheckOutputs outputs = file_outputs(model, std::move(*runs));
  outputs.driver_trials = driver.trials();
  return outputs;
}

Outcome<CheckOutputs> run_check_stages(NecSession& session, const Model& model) {
  return run_check_stages(model, [&](std::vector<NecJob> jobs, const NecFollowUp& follow_up) {
    return session.run(std::move(jobs), follow_up);
  });
}

namespace {

// At the design frequency over ground: the elevation cut to the front, and the azimuth at its
// take-off angle.
void over_ground_figures(CheckFigures& figures, const FrequencyResult& design,
                         const std::optional<NecOutput>& azimuth_output) {
  const Curve elevation = theta_cut(design.patterns[0], 0.0);
  const Direction forward = forward_direction(design.patterns[0]);
  figures.gain_dbi = forward.gain_dbi;
  figures.front_to_back_db = forward.front_to_back_db;
  figures.takeoff_deg = 90.0 - forward.theta_deg;
  figures.elevation_beamwidth_deg = beamwidth(elevation);
  // Seen from the front: 0 the forward horizon, 90 the zenith, 180 the horizon behind.
  for (const auto& point : elevation) figures.main_cut.push_back({90.0 - point.x, point.y});
  std::reverse(figures.main_cut.begin(), figures.main_cut.end());
  figures.main_cut_is_azimuth = false;
  if (!azimuth_output) return;
  const Curve azimuth = phi_cut(azimuth_output->frequencies.front().patterns[0]);
  figures.azimuth_beamwidth_deg = beamwidth(azimuth);
}

// In free space: the azimuth in the plane of the boom, and the vertical plane through it.
void free_space_figures(CheckFigures& figures, const FrequencyResult& design) {
  const Curve azimuth = phi_cut(design.patterns[0]);
  const Curve vertical = theta_cut(design.patterns[1], 0.0);
  figures.gain_dbi = value_at(azimuth, 0.0).value_or(azimuth.front().y);
  figures.front_to_back_db = figures.gain_dbi - value_at(azimuth, 180.0).value_or(0.0);
  figures.azimuth_beamwidth_deg = beamwidth(azimuth);
  figures.elevation_beamwidth_deg = beamwidth(vertical);
  figures.main_cut = azimuth;
}

void sweep_figures(CheckFigures& figures, const NecOutput& sweep, double z0_ohms) {
  Curve swr_curve, front_to_back_curve;
  for (const auto& result : sweep.frequencies) {
    const Direction forward = forward_direction(result.patterns[0]);
    figures.sweep.push_back(
        {result.frequency_mhz, *result.feed_impedance, forward.gain_dbi, forward.front_to_back_db});
    swr_curve.push_back({result.frequency_mhz, swr(*result.feed_impedance, z0_ohms)});
    front_to_back_curve.push_back({result.frequency_mhz, forward.front_to_back_db});
  }
  const auto by_y = [](const CurvePoint& a, const CurvePoint& b) { return a.y < b.y; };
  figures.lowest_swr = *std::min_element(swr_curve.begin(), swr_curve.end(), by_y);
  figures.highest_swr = *std::max_element(swr_curve.begin(), swr_curve.end(), by_y);
  figures.swr_band = band_at_most(swr_curve, swr_band_limit);
  figures.front_to_back_band = band_at_least(front_to_back_curve, front_to_back_band_limit);
}

// Where it is tuned: the wide search's coarse steps, with the sweep's fine ones where they
// overlap, so that a peak inside the sweep is read from the finer samples.
void tuning_figures(CheckFigures& figures, const NecOutput& search, const NecOutput& sweep) {
  std::vector<const FrequencyResult*> tuning;
  for (const auto& result : search.frequencies) tuning.push_back(&result);
  for (const auto& result : sweep.frequencies) tuning.push_back(&result);
  std::stable_sort(tuning.begin(), tuning.end(),
                   [](auto* a, auto* b) { return a->frequency_mhz < b->frequency_mhz; });
  Curve reactance, search_front_to_back;
  for (const auto* result : tuning) {
    if (!reactance.empty() &&
        std::abs(reactance.back().x - result->frequency_mhz) < 1e-9 * result->frequency_mhz)
      continue;
    reactance.push_back({result->frequency_mhz, result->feed_impedance->imag()});
    search_front_to_back.push_back(
        {result->frequency_mhz, forward_direction(result->patterns[0]).front_to_back_db});
  }
  figures.feed_resonance_mhz = zero_crossing(reactance, figures.frequency_mhz);
  figures.best_front_to_back = peak(search_front_to_back);
}

void loop_figures(CheckFigures& figures, const std::vector<NecOutput>& loops) {
  for (std::size_t i = 0; i < loops.size(); ++i) {
    Curve alone;
    for (const auto& result : loops[i].frequencies)
      alone.push_back({result.frequency_mhz, result.feed_impedance->imag()});
    figures.loops.push_back({element_label(i), zero_crossing(alone, figures.frequency_mhz)});
  }
}

void advice_figures(CheckFigures& figures, const std::vector<DriverTrial>& trials) {
  const auto resonant = resonant_driver(trials);
  if (!resonant) {
    figures.match = match_advice(figures.feed, figures.z0_ohms);
    return;
  }
  figures.advised_driver_cm = figures.table_driver_cm * resonant->factor;
  figures.advised_feed = resonant->feed;
  figures.match = match_advice(figures.advised_feed, figures.z0_ohms);
}

}  // namespace

CheckFigures check_figures(const Model& model, const CheckOutputs& outputs, double z0_ohms) {
  CheckFigures figures;
  figures.frequency_mhz = model.quad.frequency_mhz;
  figures.elements = static_cast<int>(model.quad.loop_cm.size());
  figures.model = model_description(model.options, model.deck);
  figures.z0_ohms = z0_ohms;
  figures.span_fraction = model.options.sweep_fraction;
  figures.search_fraction = search_fraction;
  figures.table_driver_cm = model.quad.loop_cm[driver_index(model.quad)];

  const FrequencyResult& design = outputs.pattern.frequencies.front();
  figures.feed = *design.feed_impedance;
  if (over_ground(model)) {
    over_ground_figures(figures, design, outputs.azimuth);
  } else {
    free_space_figures(figures, design);
  }
  sweep_figures(figures, outputs.sweep, z0_ohms);
  tuning_figures(figures, outputs.search, outputs.sweep);
  loop_figures(figures, outputs.loops);
  advice_figures(figures, outputs.driver_trials);
  return figures;
}

}  // namespace quadcalc
