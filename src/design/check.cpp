#include "design/check.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// The wider search for where the quad is really tuned.
constexpr double search_fraction = 0.10;
constexpr int search_points = 21;
constexpr int lone_loop_points = 21;
// The first trial of the secant search lengthens the driver by this factor.
constexpr double first_driver_trial = 1.02;
constexpr double resonance_tolerance_ohms = 0.5;
constexpr int secant_steps = 6;
// The front to back's peaks are refined until the samples are this fraction of the design
// frequency apart, six frequencies a round: three rounds from the search's 1 % steps.
constexpr double peak_resolution = 0.0005;
constexpr int peak_round_points = 6;
// The reflector is searched over this fraction either side of the table's, to 0.2 %.
constexpr double reflector_reach = 0.06;
constexpr double reflector_resolution = 0.002;
constexpr int reflector_round_points = 6;
// Warned of: a best front to back this fraction or more away from the design frequency.
constexpr double off_frequency_fraction = 0.01;
// A lobe of the elevation cut this close to the main one is a second main lobe.
constexpr double second_lobe_db = 3.0;

struct StageName {
  Stage stage;
  std::string_view name;      // the job's, followed by "-N" for a numbered stage
  std::string_view progress;  // the sweep the progress line counts it in
  bool numbered;
};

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

const StageName& stage_name(Stage stage) {
  for (const StageName& entry : stage_names)
    if (entry.stage == stage) return entry;
  return stage_names[0];
}

// The pattern cut through the given phi, as (theta, gain) samples.
Curve theta_cut(const std::vector<PatternPoint>& pattern, double phi) {
  Curve cut;
  for (const auto& point : pattern)
    if (same_angle(point.phi_deg, phi)) cut.push_back({point.theta_deg, point.gain_dbi});
  return cut;
}

Curve phi_cut(const std::vector<PatternPoint>& pattern) {
  Curve cut;
  for (const auto& point : pattern) cut.push_back({point.phi_deg, point.gain_dbi});
  return cut;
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
    return {front_and_back_cut(true), {{181, 1, -90, 0, 1, 0}}};
  }
  // The horizontal plane, and the vertical plane through the boom all the way round.
  return {front_and_back_cut(false), {{1, 181, 90, 0, 0, 2}, {181, 1, -180, 0, 2, 0}}};
}

// The azimuth all the way round at one theta (over ground: at the take-off angle).
PatternCut azimuth_cut(double theta_deg) {
  return {1, 181, theta_deg, 0, 0, 2};
}

bool over_ground(const Model& model) {
  return model.options.height_m.has_value();
}

// The relative cost of one frequency of the whole quad.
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

// A run of the whole quad at the design frequency with some loops changed, with the full
// model's segmentation.
Outcome<NecJob> variant_job(const Model& model, StageRun run, const QuadDimensions& quad,
                            const std::vector<PatternCut>& cuts) {
  const auto deck = make_nec_deck(quad, model.options);
  if (!deck) return deck.failure();
  return stage_job(run, deck->structure, quad.frequency_mhz, 0.0, 1, point_cost(model), cuts);
}

// The driver loop scaled by factor.
Outcome<NecJob> driver_trial_job(const Model& model, StageRun run, double factor) {
  QuadDimensions quad = model.quad;
  quad.loop_cm[driver_index(quad)] *= factor;
  return variant_job(model, run, quad, {});
}

// The front to back of one frequency's pattern.
double front_to_back_of(const FrequencyResult& result) {
  return result.patterns.empty() ? 0.0 : forward_of(result.patterns[0]).front_to_back_db;
}

// The outputs' samples in the order of frequency, one at each frequency (the first given where
// two outputs share one).
std::vector<const FrequencyResult*> merged_results(const std::vector<const NecOutput*>& outputs) {
  std::vector<const FrequencyResult*> merged;
  for (const NecOutput* output : outputs)
    for (const auto& result : output->frequencies) merged.push_back(&result);
  std::stable_sort(merged.begin(), merged.end(),
                   [](auto* a, auto* b) { return a->frequency_mhz < b->frequency_mhz; });
  std::vector<const FrequencyResult*> unique;
  for (const auto* result : merged) {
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

std::string model_description(const ModelOptions& options, const QuadDeck& deck) {
  std::string text = std::string(loop_shape_name(options.shape)) + " loops";
  text += ", wire " + fixed(options.wire_diameter_mm, options.wire_diameter_mm < 10 ? 1 : 0) +
          " mm" + wire_kind_text(options.wire) + ", ";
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
    jobs.push_back(stage_job({Stage::loop_alone, static_cast<int>(i) + 1}, loop->structure, f0,
                             search_fraction, lone_loop_points, loop_cost, {}));
  }
  for (NecJob& trial : ReflectorSearch(model).first_jobs()) jobs.push_back(std::move(trial));
  if (model.options.wire.insulated()) {
    ModelOptions bare = model.options;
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
  const double theta = forward_of(patterns.front()).theta_deg;
  return stage_job({Stage::azimuth}, model.deck.structure, model.quad.frequency_mhz, 0.0, 1,
                   point_cost(model), {azimuth_cut(theta)});
}

DriverSearch::DriverSearch(const Model& model)
    : model_(model),
      secant_{resonance_tolerance_ohms, secant_steps, {}, {}},
      asked_{{{Stage::pattern}, 1.0}, {{Stage::driver_trial, 1}, first_driver_trial}} {}

std::vector<NecJob> DriverSearch::take(const NecRun& finished) {
  const auto asked = std::find_if(asked_.begin(), asked_.end(), [&](const Asked& entry) {
    const StageRun* stage = tag_of<StageRun>(finished);
    return stage && entry.run == *stage;
  });
  const auto& frequencies = finished.output.frequencies;
  if (asked == asked_.end() || failure_ || frequencies.empty() ||
      !frequencies.front().feed_impedance)
    return {};
  const DriverTrial trial{asked->factor, *frequencies.front().feed_impedance};
  if (cut_factor_ && asked->run == StageRun{Stage::driver_cut}) {
    cut_ = DriverTrial{*cut_factor_, trial.feed};
    return {};
  }
  std::optional<double> factor;
  if (asked - asked_.begin() < 2) {
    // The two first trials, in the order of their lengths, once both are in.
    first_trials_.push_back(trial);
    if (first_trials_.size() < 2) return {};
    std::sort(first_trials_.begin(), first_trials_.end(),
              [](const auto& a, const auto& b) { return a.factor < b.factor; });
    const DriverTrial &shorter = first_trials_[0], &longer = first_trials_[1];
    const double cm_apart =
        (longer.factor - shorter.factor) * model_.quad.loop_cm[driver_index(model_.quad)];
    if (std::abs(longer.feed.imag() - shorter.feed.imag()) > cut_reactance_ohms * cm_apart)
      cut_resolution_cm_ = 0.1;
    for (const DriverTrial& first : first_trials_) {
      trials_.push_back(first);
      factor = secant_next(secant_, {first.factor, first.feed.imag()});
    }
  } else {
    trials_.push_back(trial);
    factor = secant_next(secant_, {trial.factor, trial.feed.imag()});
  }
  if (secant_.found) return ask_cut();
  if (!factor) return {};
  const int number = static_cast<int>(trials_.size());
  auto job = driver_trial_job(model_, {Stage::driver_trial, number}, *factor);
  if (!job) {
    failure_ = job.failure();
    return {};
  }
  asked_.push_back({{Stage::driver_trial, number}, *factor});
  return {std::move(*job)};
}

std::vector<NecJob> DriverSearch::ask_cut() {
  const double table_cm = model_.quad.loop_cm[driver_index(model_.quad)];
  const double cut_cm = cut_length_cm(table_cm * secant_.found->x, cut_resolution_cm_);
  cut_factor_ = cut_cm / table_cm;
  QuadDimensions quad = model_.quad;
  quad.loop_cm[driver_index(quad)] = cut_cm;
  auto job = variant_job(model_, {Stage::driver_cut}, quad, {});
  if (!job) {
    failure_ = job.failure();
    return {};
  }
  asked_.push_back({{Stage::driver_cut}, *cut_factor_});
  return {std::move(*job)};
}

FrontToBackPeaks::FrontToBackPeaks(const Model& model) : model_(model) {}

std::vector<NecJob> FrontToBackPeaks::take(const NecRun& finished) {
  const StageRun* stage = tag_of<StageRun>(finished);
  if (!stage) return {};
  const bool first = sweep_ && search_;
  if (stage->stage == Stage::sweep) sweep_ = finished.output;
  if (stage->stage == Stage::search) search_ = finished.output;
  std::vector<std::size_t> next;
  if (!first && sweep_ && search_) {
    // The coarse curve's peaks, each with its neighbours as the first samples.
    const Curve coarse = front_to_back_curve({&*search_, &*sweep_});
    for (const std::size_t i : local_maxima(coarse)) {
      PeakSearch peak{peak_round_points, peak_resolution * model_.quad.frequency_mhz, {}, {}};
      for (std::size_t j = i > 0 ? i - 1 : i; j <= i + 1 && j < coarse.size(); ++j)
        peak.samples.push_back(coarse[j]);
      peaks_.push_back(std::move(peak));
      next.push_back(peaks_.size() - 1);
    }
  } else if (stage->stage == Stage::peak) {
    const auto asked = std::find_if(asked_.begin(), asked_.end(),
                                    [&](const auto& entry) { return entry.first == *stage; });
    if (asked == asked_.end()) return {};
    const Curve round = front_to_back_curve({&finished.output});
    if (round.empty()) return {};  // a run without samples ends its peak's search
    outputs_.push_back(finished.output);
    peak_take(peaks_[asked->second], round);
    next.push_back(asked->second);
  }
  std::vector<NecJob> jobs;
  const auto cuts = pattern_cuts(over_ground(model_));
  for (const std::size_t p : next) {
    const auto round = peak_round(peaks_[p]);
    if (!round) continue;
    const StageRun run{Stage::peak, static_cast<int>(asked_.size()) + 1};
    jobs.push_back(sweep_job(run, model_.deck.structure, *round, point_cost(model_), {cuts.sweep}));
    asked_.push_back({run, p});
  }
  return jobs;
}

namespace {

// The reflector loop scaled by factor.
Outcome<NecJob> reflector_trial_job(const Model& model, int number, double factor) {
  QuadDimensions quad = model.quad;
  quad.loop_cm[0] *= factor;
  return variant_job(model, {Stage::reflector_trial, number}, quad,
                     {pattern_cuts(over_ground(model)).sweep});
}

}  // namespace

ReflectorSearch::ReflectorSearch(const Model& model)
    : model_(model),
      search_{
          reflector_round_points,
          reflector_resolution,
          {},
          SampleRound{1.0 - reflector_reach, 2.0 * reflector_reach / (reflector_round_points - 1),
                      reflector_round_points}} {
  // A single loop has no reflector.
  over_ = model.quad.loop_cm.size() < 2;
  if (over_) return;
  for (int i = 0; i < search_.first_round->count; ++i) {
    const double factor = sample_at(search_.first_round->first, search_.first_round->step, i);
    asked_.push_back({{Stage::reflector_trial, i + 1}, factor});
  }
  waiting_ = asked_.size();
}

std::vector<NecJob> ReflectorSearch::first_jobs() {
  std::vector<NecJob> jobs;
  for (std::size_t i = 0; i < asked_.size() && !over_; ++i) {
    auto job = reflector_trial_job(model_, static_cast<int>(i) + 1, asked_[i].second);
    if (!job) return {};
    jobs.push_back(std::move(*job));
  }
  return jobs;
}

std::vector<NecJob> ReflectorSearch::take(const NecRun& finished) {
  const StageRun* stage = tag_of<StageRun>(finished);
  const auto asked = std::find_if(asked_.begin(), asked_.end(), [&](const auto& entry) {
    return stage && entry.first == *stage;
  });
  if (over_ || asked == asked_.end() || finished.output.frequencies.empty()) return {};
  round_.push_back({asked->second, front_to_back_of(finished.output.frequencies.front())});
  if (--waiting_ != 0) return {};
  peak_take(search_, round_);
  round_.clear();
  const auto round = peak_round(search_);
  if (!round) {
    over_ = true;
    return {};
  }
  std::vector<NecJob> jobs;
  for (int i = 0; i < round->count; ++i) {
    const double factor = sample_at(round->first, round->step, i);
    const int number = static_cast<int>(asked_.size()) + 1;
    auto job = reflector_trial_job(model_, number, factor);
    if (!job) {
      // A length that cannot be modelled ends the search without advice.
      search_.samples.clear();
      over_ = true;
      return {};
    }
    asked_.push_back({{Stage::reflector_trial, number}, factor});
    jobs.push_back(std::move(*job));
  }
  waiting_ = jobs.size();
  return jobs;
}

std::optional<double> ReflectorSearch::best_factor() const {
  if (!over_ || search_.samples.empty()) return std::nullopt;
  return peak_found(search_).x;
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
  QuadDimensions quad = model.quad;
  double& driver = quad.loop_cm[driver_index(quad)];
  driver = cut_length_cm(driver * driver_factor, resolution_cm);
  quad.loop_cm[0] = cut_length_cm(quad.loop_cm[0] * reflector_factor, resolution_cm);
  return variant_job(model, {Stage::advised}, quad, {pattern_cuts(over_ground(model)).sweep});
}

}  // namespace

Outcome<CheckOutputs> run_check_stages(NecEngine& engine, const Model& model) {
  auto plan = check_plan(model);
  if (!plan) return plan.failure();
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
    add(driver.take(finished));
    add(peaks.take(finished));
    add(reflector.take(finished));
    // Both advised loops together, once both searches are over.
    if (!advised_asked && driver.cut() && reflector.best_factor()) {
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
  if (driver.failure()) return *driver.failure();
  if (!runs) return runs.failure();
  if (advised_failure) return *advised_failure;
  CheckOutputs outputs = file_outputs(model, std::move(*runs));
  outputs.driver_trials = driver.trials();
  outputs.peaks = peaks.outputs();
  outputs.cut_resolution_cm = driver.cut_resolution_cm();
  outputs.driver_cut = driver.cut();
  outputs.reflector_factor = reflector.best_factor();
  return outputs;
}

namespace {

// At the design frequency over ground: the elevation cut to the front, and the azimuth at its
// take-off angle.
void over_ground_figures(CheckFigures& figures, const FrequencyResult& design,
                         const std::optional<NecOutput>& azimuth_output) {
  const Curve elevation = theta_cut(design.patterns[0], 0.0);
  const Forward forward = forward_of(design.patterns[0]);
  figures.gain_dbi = forward.gain_dbi;
  figures.front_to_back_db = forward.front_to_back_db;
  figures.takeoff_deg = 90.0 - forward.peak_theta_deg;
  figures.elevation_beamwidth_deg = beamwidth(elevation);
  // Seen from the front: 0 the forward horizon, 90 the zenith, 180 the horizon behind.
  for (const auto& point : elevation) figures.main_cut.push_back({90.0 - point.x, point.y});
  std::reverse(figures.main_cut.begin(), figures.main_cut.end());
  figures.main_cut_is_azimuth = false;
  // The lobes to the front, up to the zenith: the highest other than the main one, when it is
  // nearly as strong.
  Curve front;
  for (const auto& point : figures.main_cut)
    if (point.x <= 90.0) front.push_back(point);
  std::optional<CurvePoint> second;
  for (const std::size_t i : local_maxima(front)) {
    const CurvePoint lobe = vertex_at(front, i);
    if (front[i].y >= forward.gain_dbi) continue;  // the main lobe
    if (lobe.y >= forward.gain_dbi - second_lobe_db && (!second || lobe.y > second->y))
      second = lobe;
  }
  figures.second_lobe = second;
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
  // The table's quad as it is, fed directly: the match is for the advised driver.
  Curve swr_curve, front_to_back_curve;
  for (const auto& result : sweep.frequencies) {
    const Forward forward = forward_of(result.patterns[0]);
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
// overlap, so that a resonance inside the sweep is read from the finer samples; the front to
// back also from the runs that refined its peaks.
void tuning_figures(CheckFigures& figures, const CheckOutputs& outputs) {
  Curve reactance;
  for (const auto* result : merged_results({&outputs.search, &outputs.sweep}))
    reactance.push_back({result->frequency_mhz, result->feed_impedance->imag()});
  figures.feed_resonance_mhz = zero_crossing(reactance, figures.frequency_mhz);
  std::vector<const NecOutput*> front_to_back = {&outputs.search, &outputs.sweep};
  for (const NecOutput& peak_run : outputs.peaks) front_to_back.push_back(&peak_run);
  figures.best_front_to_back = peak(front_to_back_curve(front_to_back));
  if (!outputs.bare_search || !figures.feed_resonance_mhz) return;
  Curve bare;
  for (const auto& result : outputs.bare_search->frequencies)
    if (result.feed_impedance)
      bare.push_back({result.frequency_mhz, result.feed_impedance->imag()});
  if (const auto bare_mhz = zero_crossing(bare, figures.frequency_mhz))
    figures.insulation_shift = *figures.feed_resonance_mhz / *bare_mhz - 1.0;
}

void loop_figures(CheckFigures& figures, const std::vector<NecOutput>& loops) {
  for (std::size_t i = 0; i < loops.size(); ++i) {
    Curve alone;
    for (const auto& result : loops[i].frequencies)
      alone.push_back({result.frequency_mhz, result.feed_impedance->imag()});
    LoopResonance loop{element_label(i), zero_crossing(alone, figures.frequency_mhz)};
    if (!loop.frequency_mhz && !alone.empty()) {
      // A loop is capacitive below its resonance and inductive above it.
      const auto by_y = [](const CurvePoint& a, const CurvePoint& b) { return a.y < b.y; };
      loop.above_search = std::max_element(alone.begin(), alone.end(), by_y)->y < 0.0;
      loop.below_search = std::min_element(alone.begin(), alone.end(), by_y)->y > 0.0;
    }
    figures.loops.push_back(loop);
  }
}

void advice_figures(CheckFigures& figures, const CheckOutputs& outputs) {
  figures.cut_resolution_cm = outputs.cut_resolution_cm;
  if (outputs.reflector_factor)
    figures.advised_reflector_cm = cut_length_cm(
        figures.table_reflector_cm * *outputs.reflector_factor, figures.cut_resolution_cm);
  if (outputs.advised && !outputs.advised->frequencies.empty()) {
    const FrequencyResult& both = outputs.advised->frequencies.front();
    Forward forward;
    if (!both.patterns.empty()) forward = forward_of(both.patterns[0]);
    figures.with_advice = AdvisedFigures{both.feed_impedance.value_or(0.0), forward.gain_dbi,
                                         forward.front_to_back_db};
  }
  if (!outputs.driver_cut) {
    figures.match = design_match(figures.feed, figures.frequency_mhz, figures.line);
    return;
  }
  figures.advised_driver_cm = cut_length_cm(figures.table_driver_cm * outputs.driver_cut->factor,
                                            figures.cut_resolution_cm);
  figures.advised_feed = outputs.driver_cut->feed;
  figures.match = design_match(figures.advised_feed, figures.frequency_mhz, figures.line);
}

// Loops next to each other that the table's whole centimetres have made the same length.
void equal_loop_warnings(CheckFigures& figures, const QuadDimensions& quad) {
  const std::vector<double>& loops = quad.loop_cm;
  for (std::size_t first = 0; first < loops.size();) {
    std::size_t last = first;
    while (last + 1 < loops.size() && loops[last + 1] == loops[first]) ++last;
    if (last > first)
      figures.warnings.push_back(element_label(first) + (last == first + 1 ? " and " : " to ") +
                                 element_label(last) + " are all " + fixed(loops[first], 0) +
                                 " cm: whole centimetres are too coarse to tell them apart");
    first = last + 1;
  }
}

void warnings(CheckFigures& figures, const QuadDimensions& quad) {
  const double off = figures.best_front_to_back.x / figures.frequency_mhz - 1.0;
  if (std::abs(off) > off_frequency_fraction)
    figures.warnings.push_back("The best front to back is " + fixed(std::abs(off) * 100.0, 1) +
                               " % " + (off > 0 ? "above" : "below") +
                               " the design frequency, at " +
                               fixed(figures.best_front_to_back.x, 3) + " MHz");
  equal_loop_warnings(figures, quad);
}

}  // namespace

CheckFigures check_figures(const Model& model, const CheckOutputs& outputs, const FeedLine& line) {
  CheckFigures figures;
  figures.frequency_mhz = model.quad.frequency_mhz;
  figures.elements = static_cast<int>(model.quad.loop_cm.size());
  figures.model = model_description(model.options, model.deck);
  figures.line = line;
  figures.wire = model.options.wire;
  figures.span_fraction = model.options.sweep_fraction;
  figures.search_fraction = search_fraction;
  figures.table_driver_cm = model.quad.loop_cm[driver_index(model.quad)];
  if (model.quad.loop_cm.size() > 1) figures.table_reflector_cm = model.quad.loop_cm[0];
  figures.loops_in_free_space = over_ground(model);

  const FrequencyResult& design = outputs.pattern.frequencies.front();
  figures.feed = *design.feed_impedance;
  figures.efficiency = design.efficiency;
  if (over_ground(model)) {
    over_ground_figures(figures, design, outputs.azimuth);
  } else {
    free_space_figures(figures, design);
  }
  sweep_figures(figures, outputs.sweep, line.z0_ohms);
  tuning_figures(figures, outputs);
  loop_figures(figures, outputs.loops);
  advice_figures(figures, outputs);
  warnings(figures, model.quad);
  return figures;
}

}  // namespace quadcalc
