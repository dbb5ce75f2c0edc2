#include "design/multiband.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "design/evaluation.hpp"
#include "design/optimize.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

Outcome<std::string> nested_structure_text(const NestedQuad& quad, const NestedModel& model,
                                           const ModelOptions& options, std::size_t fed_band,
                                           IdleFeed idle, double z0_ohms) {
  return antenna_structure(nested_antenna(quad, model, options, fed_band, idle, z0_ohms));
}

constexpr double min_spacing_wavelengths = 0.10;
constexpr double max_spacing_wavelengths = 0.25;

// The goal's terms: a few ohms of reactance weigh as much as a decibel of front-to-back; beyond
// the ceiling a deeper null is a sharper one, not a better antenna.
constexpr double reactance_scale_ohms = 2.0;
// The smooth minimum approaches this value without passing it, so one band's goal cannot go below
// -30.
constexpr double front_to_back_ceiling_db = 30.0;
// Below this the front-to-back weighs more with every decibel it lacks, so that no band is
// given up for another's deeper null.
constexpr double front_to_back_floor_db = 20.0;
// Applied to the square of the missing decibels: 15 dB lacks 5, which adds 0.2 * 25 = 5 to the
// goal.
constexpr double front_to_back_shortfall_weight = 0.2;
// The gain may fall this far below the starting design's before it costs.
constexpr double gain_allowance_db = 0.3;
// Applied to the square as well: a gain 0.5 dB under its floor adds 10 * 0.25 = 2.5.
constexpr double gain_shortfall_weight = 10.0;

// The search: every loop within this fraction of the table's, the spacings over their range.
constexpr double loop_range = 0.08;
constexpr double initial_step = 0.15;  // of each variable's half range
constexpr double tolerance = 4e-3;     // likewise: 0.03 % of a loop
// With two bands of three elements and free spacings there are 8 variables, so the budget is 30 *
// 8 + 40 = 280 evaluations.
constexpr int evaluations_per_variable = 30;
constexpr int extra_evaluations = 40;
// The goal of a trial that cannot be modelled: finite, so the optimizer can still calculate with
// it, and large enough to turn the search away.
constexpr double unmodelled_goal = 1e4;

// The design frequency's cut for the picture: the elevation over ground, else the azimuth.
PatternCut main_cut(bool over_ground) {
  return over_ground ? front_and_back_cut(true) : PatternCut{1, 73, 90, 0, 0, 5};
}

// The probes that give one band's figures in a model: its sweep and its main cut.
Checked add_figure_probes(std::vector<ProbeRequest>& requests, const std::string& prefix,
                          const NestedQuad& quad, const NestedModel& model,
                          const ModelOptions& options, std::size_t band, IdleFeed idle,
                          double z0_ohms) {
  const bool over_ground = options.height_m.has_value();
  const Outcome<std::string> structure =
      nested_structure_text(quad, model, options, band, idle, z0_ohms);
  if (!structure) return structure.failure();
  const double mhz = quad.bands[band].frequency_mhz;
  const double cost = point_cost(model.total_segments);
  requests.push_back(
      {*structure,
       probe_around(mhz, options.sweep_fraction, sweep_points, {front_and_back_cut(over_ground)}),
       cost, "sweep", prefix + "-sweep"});
  requests.push_back({*structure, probe_around(mhz, 0.0, 1, {main_cut(over_ground)}), cost,
                      "pattern", prefix + "-pattern"});
  return Done{};
}

// A band's figures from its sweep and its main cut, the two outputs add_figure_probes asked for.
BandFigures figures_of(const NecOutput* outputs, double mhz, bool over_ground,
                       const FeedLine& line) {
  const NecOutput& sweep = outputs[0];
  BandFigures figures;
  figures.frequency_mhz = mhz;
  if (outputs[1].frequencies.empty() || outputs[1].frequencies.front().patterns.empty())
    return figures;
  const FrequencyResult& design = outputs[1].frequencies.front();
  figures.feed = design.feed_impedance.value_or(std::complex<double>{});
  figures.swr = swr(figures.feed, line.z0_ohms);
  figures.match = design_match(figures.feed, mhz, line);
  figures.efficiency = design.efficiency;
  const std::vector<PatternPoint>& cut = design.patterns.front();
  const Forward forward = forward_of(cut);
  figures.gain_dbi = forward.gain_dbi;
  figures.front_to_back_db = forward.front_to_back_db;
  figures.main_cut_is_azimuth = !over_ground;
  if (over_ground) {
    figures.takeoff_deg = 90.0 - forward.theta_deg;
    // Seen from the front: 0 the forward horizon, 90 the zenith, 180 the horizon behind.
    for (const PatternPoint& point : cut)
      if (same_angle(point.phi_deg, 0.0))
        figures.main_cut.push_back({90.0 - point.theta_deg, point.gain_dbi});
    for (const PatternPoint& point : cut)
      if (same_angle(point.phi_deg, 180.0) && !same_angle(point.theta_deg, 0.0))
        figures.main_cut.push_back({90.0 + point.theta_deg, point.gain_dbi});
    std::sort(figures.main_cut.begin(), figures.main_cut.end(),
              [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  } else {
    for (const PatternPoint& point : cut)
      figures.main_cut.push_back({point.phi_deg, point.gain_dbi});
  }
  Curve reactance, front_to_back;
  for (const FrequencyResult& result : sweep.frequencies) {
    const std::complex<double> feed = result.feed_impedance.value_or(std::complex<double>{});
    figures.swr_curve.push_back(
        {result.frequency_mhz, swr_through(figures.match, feed, result.frequency_mhz)});
    reactance.push_back({result.frequency_mhz, feed.imag()});
    front_to_back.push_back({result.frequency_mhz, point_figures(result).front_to_back_db});
  }
  figures.resonance_mhz = zero_crossing(reactance, mhz);
  figures.swr_band = band_at_most(figures.swr_curve, swr_band_limit);
  figures.front_to_back_band = band_at_least(front_to_back, front_to_back_band_limit);
  return figures;
}

// A band's loops as a single-band quad with the whole model's segmentation.
NestedQuad alone_quad(const NestedQuad& quad, std::size_t band) {
  return {{quad.bands[band]}, quad.spacing_cm};
}

// Numbers start at 1: band 0 with "nested" gives "nested-1". Two prefixes joined name a trial's
// job, such as "point-1-band-2".
std::string prefix_of(const char* what, std::size_t band) {
  return std::string(what) + "-" + std::to_string(band + 1);
}

// The search's variables, each scaled to -1 .. 1: every band's loops as a fraction of the
// table's, then the spacings over their range.
struct SearchSpace {
  // Held by reference, so the setup must outlive the space.
  const MultibandSetup& setup;
  std::size_t elements() const { return setup.start.spacing_cm.size() + 1; }
  // Two bands of three elements have 6 loops and 2 spacings, 8 variables in all, or 6 when the
  // spacings are kept.
  std::size_t size() const {
    return setup.start.bands.size() * elements() + (setup.keep_spacing ? 0 : elements() - 1);
  }
  double spacing_middle() const { return (setup.spacing_low_cm + setup.spacing_high_cm) / 2.0; }
  double spacing_half() const { return (setup.spacing_high_cm - setup.spacing_low_cm) / 2.0; }

  // Zero for a loop means the table's own size. A spacing is placed within its range: 275 cm in a
  // range of 200 to 300 gives (275 - 250) / 50 = 0.5. One outside the range is clamped to its end,
  // so the search may start from a spacing other than the given one. The range must have a width,
  // as its half is the divisor.
  std::vector<double> start() const {
    std::vector<double> x(size(), 0.0);
    if (!setup.keep_spacing) {
      const std::size_t first = setup.start.bands.size() * elements();
      for (std::size_t i = 0; i + 1 < elements(); ++i)
        x[first + i] =
            std::clamp((setup.start.spacing_cm[i] - spacing_middle()) / spacing_half(), -1.0, 1.0);
    }
    return x;
  }

  // The inverse of the scaling, reading x in the order that start() lays it out: all loops band by
  // band, then the spacings. A loop variable of 0.5 enlarges that loop by 4 %. Every band must
  // have exactly elements() loops, or k would no longer match the size of x.
  NestedQuad quad_at(const std::vector<double>& x) const {
    NestedQuad quad = setup.start;
    std::size_t k = 0;
    for (NestedBand& band : quad.bands)
      for (double& loop : band.loop_cm) loop *= 1.0 + loop_range * x[k++];
    if (!setup.keep_spacing)
      for (double& spacing : quad.spacing_cm) spacing = spacing_middle() + spacing_half() * x[k++];
    return quad;
  }
};

// Loops go to the nearest multiple of the step, which must not be zero: with a step of 0.5 cm,
// 123.37 becomes 123.5. Spacings go to whole centimetres.
NestedQuad rounded(NestedQuad quad, double loop_step_cm) {
  for (NestedBand& band : quad.bands)
    for (double& loop : band.loop_cm) loop = std::round(loop / loop_step_cm) * loop_step_cm;
  for (double& spacing : quad.spacing_cm) spacing = std::round(spacing);
  return quad;
}

// The goal at several points at once, one value each in the same order.
using BatchGoal = SearchGoal;

struct Found {
  std::vector<double> best;
  double goal = 0.0;
};

// The optimizer's search (NLopt's BOBYQA) over the scaled variables (-1 to 1) from the start,
// within a budget of evaluations: one local search, since a second one from its optimum or
// with longer first steps moved the goal by less than 0.1 on the benchmark designs, for a fifth
// more runs.
Outcome<Found> search_loops(const std::vector<double>& start, int budget, const BatchGoal& goal) {
  std::vector<SearchVariable> variables;
  for (const double x : start) variables.push_back({x, -1.0, 1.0, initial_step, tolerance});
  SearchLimits limits;
  limits.method = SearchMethod::bobyqa;
  limits.max_evaluations = budget;
  limits.step_scales = {1.0};
  const Outcome<SearchResult> result = search_minimum(variables, goal, limits);
  if (!result) return result.failure();
  return Found{result->best, result->best_goal};
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The lower limit comes from the longest wave and the upper from the shortest, so that one spacing
// suits every band. For 14 and 28 MHz that is about 214 to 268 cm. Once the highest frequency is
// 2.5 times the lowest or more, the limits meet or cross and there is no common range.
std::optional<std::pair<double, double>> common_spacing_range(const std::vector<double>& mhz) {
  if (mhz.empty()) return std::nullopt;
  const auto [lowest, highest] = std::minmax_element(mhz.begin(), mhz.end());
  const double low = min_spacing_wavelengths * wavelength_m(*lowest) * centimetres_per_metre;
  const double high = max_spacing_wavelengths * wavelength_m(*highest) * centimetres_per_metre;
  if (!(low < high)) return std::nullopt;
  return std::pair{low, high};
}

// Lower is better, and negative values are normal. With 4 ohms of reactance, 20 dB front-to-back
// and enough gain, the terms are (4 / 2)² = 4 and a smooth minimum of 19.59, which gives -15.59.
// Resistance does not enter, so a band is tuned to resonance and not to a particular impedance.
double band_goal(std::complex<double> feed_ohms, double gain_dbi, double front_to_back_db,
                 double gain_floor_dbi) {
  const double reactance = feed_ohms.imag() / reactance_scale_ohms;
  // The back's share of the front's power with a floor at the ceiling: a smooth minimum.
  const double front_to_back = -10.0 * std::log10(std::pow(10.0, -front_to_back_db / 10.0) +
                                                  std::pow(10.0, -front_to_back_ceiling_db / 10.0));
  // Both shortfalls stop at zero, so exceeding a floor earns nothing here, and squaring them makes
  // the penalty set in without a kink.
  const double fb_shortfall = std::max(0.0, front_to_back_floor_db - front_to_back_db);
  const double gain_shortfall = std::max(0.0, gain_floor_dbi - gain_dbi);
  return reactance * reactance - front_to_back +
         front_to_back_shortfall_weight * fb_shortfall * fb_shortfall +
         gain_shortfall_weight * gain_shortfall * gain_shortfall;
}

Outcome<std::string> nested_deck(const NestedQuad& quad, const NestedModel& model,
                                 const ModelOptions& options, std::size_t fed_band, IdleFeed idle,
                                 double z0_ohms) {
  const Probe probe = probe_around(quad.bands[fed_band].frequency_mhz, options.sweep_fraction,
                                   sweep_points, {main_cut(options.height_m.has_value())});
  Outcome<std::string> deck = nested_structure_text(quad, model, options, fed_band, idle, z0_ohms);
  if (!deck) return deck;
  const SampleRound& frequencies = probe.frequencies;
  const Outcome<std::string> run =
      deck_text({frequency_card(frequencies.count, frequencies.first, frequencies.step),
                 pattern_card(probe.cuts.front()), end_card()});
  if (!run) return run;
  *deck += *run;
  return deck;
}

namespace {

// The floor: one plain run of the whole model, alone on the machine; the best of a few, as
// the machine's other work comes and goes.
Outcome<double> plain_run_seconds(NecEngine& engine, const MultibandSetup& setup,
                                  const NestedModel& model) {
  constexpr int plain_runs = 3;
  const Outcome<std::string> structure =
      nested_structure_text(setup.start, model, setup.options, 0, setup.idle, setup.line.z0_ohms);
  if (!structure) return structure.failure();
  const Probe probe = probe_around(setup.start.bands.front().frequency_mhz, 0.0, 1,
                                   {front_and_back_cut(setup.options.height_m.has_value(), true)});
  double fastest = HUGE_VAL;
  for (int run = 0; run < plain_runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    const auto ran = run_probes(
        engine, {{*structure, probe, point_cost(model.total_segments), "plain", "plain"}});
    if (!ran) return ran.failure();
    fastest = std::min(fastest, seconds_since(started));
  }
  return fastest;
}

// The search's goal: each point's bands run at once, one coarse front-and-back run at each
// band's frequency, their figures summed into band goals.
struct TuningGoal {
  NecEngine& engine;
  const MultibandSetup& setup;
  const SearchSpace& space;
  double segment_m = 0.0;
  int evaluations = 0;
  double best_goal = HUGE_VAL;
  // Each band's gain at the start, less the allowance: set by the first point asked, which is
  // the start.
  std::vector<double> gain_floors;

  Outcome<std::vector<double>> operator()(const std::vector<std::vector<double>>& points);
  double goal_of(const std::vector<PointFigures>& bands);
};

Outcome<std::vector<double>> TuningGoal::operator()(
    const std::vector<std::vector<double>>& points) {
  const std::size_t bands = setup.start.bands.size();
  const bool over_ground = setup.options.height_m.has_value();
  std::vector<ProbeRequest> requests;
  std::vector<bool> modelled;
  for (std::size_t p = 0; p < points.size(); ++p) {
    const NestedQuad quad = space.quad_at(points[p]);
    const Outcome<NestedModel> model = nested_model(quad, setup.options, segment_m);
    modelled.push_back(static_cast<bool>(model));
    if (!model) continue;
    for (std::size_t b = 0; b < bands; ++b) {
      const Outcome<std::string> structure =
          nested_structure_text(quad, *model, setup.options, b, setup.idle, setup.line.z0_ohms);
      if (!structure) return structure.failure();
      requests.push_back({*structure,
                          probe_around(quad.bands[b].frequency_mhz, 0.0, 1,
                                       {front_and_back_cut(over_ground, true)}),
                          point_cost(model->total_segments), "tuning",
                          prefix_of("point", p) + prefix_of("-band", b)});
    }
  }
  const auto evaluated = evaluate(engine, std::move(requests));
  if (!evaluated) return evaluated.failure();
  std::vector<double> values;
  std::size_t next = 0;
  for (std::size_t p = 0; p < points.size(); ++p) {
    ++evaluations;
    if (!modelled[p]) {
      values.push_back(unmodelled_goal);
      continue;
    }
    std::vector<PointFigures> figures;
    for (std::size_t b = 0; b < bands; ++b, ++next)
      figures.push_back((*evaluated)[next].empty() ? PointFigures{} : (*evaluated)[next].front());
    values.push_back(goal_of(figures));
    best_goal = std::min(best_goal, values.back());
  }
  return values;
}

double TuningGoal::goal_of(const std::vector<PointFigures>& bands) {
  if (gain_floors.empty())
    for (const PointFigures& band : bands) gain_floors.push_back(band.gain_dbi - gain_allowance_db);
  double goal = 0.0;
  for (std::size_t b = 0; b < bands.size(); ++b)
    goal += band_goal(bands[b].feed, bands[b].gain_dbi, bands[b].front_to_back_db, gain_floors[b]);
  return goal;
}

// Each band of the tuned antenna in the whole model and alone, all run at once.
Checked tuned_figures(NecEngine& engine, const MultibandSetup& setup, double segment_m,
                      MultibandDesign& design) {
  const std::size_t bands = design.tuned.bands.size();
  const bool over_ground = setup.options.height_m.has_value();
  std::vector<ProbeRequest> requests;
  for (std::size_t b = 0; b < bands; ++b) {
    if (Checked added =
            add_figure_probes(requests, prefix_of("nested", b), design.tuned, design.model,
                              setup.options, b, setup.idle, setup.line.z0_ohms);
        !added)
      return added.failure();
    const NestedQuad alone = alone_quad(design.tuned, b);
    Outcome<NestedModel> alone_model = nested_model(alone, setup.options, segment_m);
    if (!alone_model) return alone_model.failure();
    if (Checked added = add_figure_probes(requests, prefix_of("alone", b), alone, *alone_model,
                                          setup.options, 0, setup.idle, setup.line.z0_ohms);
        !added)
      return added.failure();
  }
  const auto outputs = run_probes(engine, std::move(requests));
  if (!outputs) return outputs.failure();
  for (std::size_t b = 0; b < bands; ++b) {
    const double mhz = design.tuned.bands[b].frequency_mhz;
    const NecOutput* nested = outputs->data() + 4 * b;
    design.nested.push_back(figures_of(nested, mhz, over_ground, setup.line));
    design.alone.push_back(figures_of(nested + 2, mhz, over_ground, setup.line));
  }
  return Done{};
}

}  // namespace

Outcome<MultibandDesign> design_multiband(NecEngine& engine, const MultibandSetup& setup,
                                          const SearchProgress& progress) {
  const auto started = std::chrono::steady_clock::now();
  Outcome<NestedModel> first_model = nested_model(setup.start, setup.options);
  if (!first_model) return first_model.failure();
  // Every trial keeps the first model's segment length, so that the goal moves with the loops
  // and not with a segment count that changes under it.
  const double segment_m = first_model->segment_m;

  MultibandDesign design;
  design.table = setup.start;
  const Outcome<double> plain = plain_run_seconds(engine, setup, *first_model);
  if (!plain) return plain.failure();
  design.search.plain_run_seconds = *plain;

  const SearchSpace space{setup};
  TuningGoal tuning{engine, setup, space, segment_m, 0, HUGE_VAL, {}};
  const SearchGoal goal = [&](const std::vector<std::vector<double>>& points) {
    Outcome<std::vector<double>> values = tuning(points);
    if (values && progress) progress(tuning.evaluations, tuning.best_goal, seconds_since(started));
    return values;
  };
  const int budget = evaluations_per_variable * static_cast<int>(space.size()) + extra_evaluations;
  const Outcome<Found> found = search_loops(space.start(), budget, goal);
  if (!found) return found.failure();
  design.search.method = std::string("NLopt ") + search_method_name(SearchMethod::bobyqa);
  design.search.evaluations = tuning.evaluations;
  design.search.goal = found->goal;

  design.tuned = rounded(space.quad_at(found->best), setup.loop_step_cm);
  Outcome<NestedModel> model = nested_model(design.tuned, setup.options, segment_m);
  if (!model) return model.failure();
  design.model = *model;
  if (Checked figures = tuned_figures(engine, setup, segment_m, design); !figures)
    return figures.failure();
  design.search.seconds = seconds_since(started);
  return design;
}

Outcome<BandCheck> check_band(NecEngine& engine, const NestedQuad& quad,
                              const ModelOptions& options, std::optional<double> segment_m,
                              IdleFeed idle, const FeedLine& line, std::size_t band) {
  Outcome<NestedModel> model = nested_model(quad, options, segment_m);
  if (!model) return model.failure();
  const NestedQuad alone = alone_quad(quad, band);
  Outcome<NestedModel> alone_model = nested_model(alone, options, model->segment_m);
  if (!alone_model) return alone_model.failure();
  std::vector<ProbeRequest> requests;
  if (Checked added =
          add_figure_probes(requests, "nested", quad, *model, options, band, idle, line.z0_ohms);
      !added)
    return added.failure();
  if (Checked added =
          add_figure_probes(requests, "alone", alone, *alone_model, options, 0, idle, line.z0_ohms);
      !added)
    return added.failure();
  const auto outputs = run_probes(engine, std::move(requests));
  if (!outputs) return outputs.failure();
  const double mhz = quad.bands[band].frequency_mhz;
  const bool over_ground = options.height_m.has_value();
  return BandCheck{*model, figures_of(outputs->data(), mhz, over_ground, line),
                   figures_of(outputs->data() + 2, mhz, over_ground, line)};
}

}  // namespace quadcalc
