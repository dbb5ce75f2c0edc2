// The check's searches, each fed the runs as they finish: the resonant driver, the front to
// back's peaks and the best reflector.
#include <algorithm>
#include <cmath>

#include "design/check_parts.hpp"

namespace quadcalc {

// The pattern run at the design frequency doubles as the trial at factor 1, so the secant's two
// starting points need only one extra run. These two entries must stay first in asked_, as take()
// knows them by their position.
DriverSearch::DriverSearch(const Model& model)
    : model_(model),
      secant_{resonance_tolerance_ohms, secant_steps, {}, {}},
      asked_{{{Stage::pattern}, 1.0}, {{Stage::driver_trial, 1}, first_driver_trial}} {}

// Looks up the run's factor in asked_ and steers the feed reactance towards zero, asking for at
// most one job at a time. A run without a feed impedance adds no trial and asks for nothing, so
// the search stops there without a cut.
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
  // The run at the length to be cut ends the search. Its feed is stored with the rounded factor,
  // so that the advice and the match describe the same loop.
  if (cut_factor_ && asked->run == StageRun{Stage::driver_cut}) {
    cut_ = DriverTrial{*cut_factor_, trial.feed};
    return {};
  }
  std::optional<double> factor;
  if (asked - asked_.begin() < 2) {
    // The two first trials, in the order of their lengths, once both are in.
    first_trials_.push_back(trial);
    if (first_trials_.size() < 2) return {};
    // Sorting makes the secant see factor 1 before 1.02 whichever run finished first, so the
    // result doesn't depend on timing.
    std::sort(first_trials_.begin(), first_trials_.end(),
              [](const auto& a, const auto& b) { return a.factor < b.factor; });
    const DriverTrial &shorter = first_trials_[0], &longer = first_trials_[1];
    const double cm_apart =
        (longer.factor - shorter.factor) * model_.quad.loop_cm[driver_index(model_.quad)];
    // Compares the reactance change between the trials with the limit per centimetre times their
    // distance, 20 cm for a 1000 cm driver. A steeper driver is cut to the millimetre. This has to
    // be settled before ask_cut() rounds the length.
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
  // The pattern run has no number and the first trial has number 1, so with two trials in, the
  // next is number 2, then 3.
  const int number = static_cast<int>(trials_.size());
  auto job = driver_trial_job(model_, {Stage::driver_trial, number}, *factor);
  if (!job) {
    failure_ = job.failure();
    return {};
  }
  asked_.push_back({{Stage::driver_trial, number}, *factor});
  return {std::move(*job)};
}

// Rounds the resonant length to one that can be cut, then models exactly that length. The factor
// is worked back from the rounded length: 1012 cm from a table length of 1000 cm gives 1.012.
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
  // True when both coarse outputs were in before this run. The peaks are therefore set up once, by
  // whichever of the sweep and the search completes the pair.
  const bool first = sweep_ && search_;
  if (stage->stage == Stage::sweep) sweep_ = finished.output;
  if (stage->stage == Stage::search) search_ = finished.output;
  std::vector<std::size_t> next;
  if (!first && sweep_ && search_) {
    // The coarse curve's peaks, each with its neighbours as the first samples.
    const Curve coarse = front_to_back_curve({&*search_, &*sweep_});
    for (const std::size_t i : local_maxima(coarse)) {
      PeakSearch peak{peak_round_points, peak_resolution * model_.quad.frequency_mhz, {}, {}};
      // A peak at either end of the curve has only one neighbour, so it starts with two samples
      // instead of three.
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
  // Each peak is refined on its own; one that has no further round drops out while the others go
  // on.
  for (const std::size_t p : next) {
    const auto round = peak_round(peaks_[p]);
    if (!round) continue;
    // Numbers run on across all the peaks, and asked_ leads from a run back to its peak. With two
    // peaks the first runs are 1 and 2, and the next round of either is 3.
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
  // The front and back directions are enough here, since only the front to back is read from a
  // trial.
  return variant_job(model, {Stage::reflector_trial, number}, quad,
                     {pattern_cuts(over_ground(model)).sweep});
}

}  // namespace

// The first round is spread evenly over the whole reach: from 0.94 in steps of 0.12 / 5 = 0.024 up
// to 1.06. Its runs are entered in asked_ here, before first_jobs() builds them.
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

// Gives all the jobs of the first round or none, because take() waits for the full count. The
// numbers must match those the constructor entered.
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
  // A round is judged only once all its runs are in. A run without frequencies is not counted off,
  // so the search then stays unfinished and gives no factor.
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
    // Numbering goes on from the earlier rounds: after the six first trials the next is 7.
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

// Empty while the search is running, for a single loop, and after a length that could not be
// modelled, which leaves no samples.
std::optional<double> ReflectorSearch::best_factor() const {
  if (!over_ || search_.samples.empty()) return std::nullopt;
  return peak_found(search_).x;
}

}  // namespace quadcalc
