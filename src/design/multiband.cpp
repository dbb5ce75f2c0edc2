#include "design/multiband.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "design/optimize.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

constexpr double centimetres_per_metre = 100.0;
constexpr double min_spacing_wavelengths = 0.10;
constexpr double max_spacing_wavelengths = 0.25;

// The goal's terms: a few ohms of reactance weigh as much as a decibel of front-to-back; beyond
// the ceiling a deeper null is a sharper one, not a better antenna.
constexpr double reactance_scale_ohms = 2.0;
constexpr double front_to_back_ceiling_db = 30.0;
// Below this the front-to-back weighs more with every decibel it lacks, so that no band is
// given up for another's deeper null.
constexpr double front_to_back_floor_db = 20.0;
constexpr double front_to_back_shortfall_weight = 0.2;
// The gain may fall this far below the starting design's before it costs.
constexpr double gain_allowance_db = 0.3;
constexpr double gain_shortfall_weight = 10.0;

// The search: every loop within this fraction of the table's, the spacings over their range.
constexpr double loop_range = 0.08;
constexpr double initial_step = 0.15;  // of each variable's half range
constexpr double tolerance = 4e-3;     // likewise: 0.03 % of a loop
constexpr int evaluations_per_variable = 30;
constexpr int extra_evaluations = 40;
constexpr double unmodelled_goal = 1e4;

// An open feed: far above any loop's impedance, far below what upsets the matrix.
constexpr double open_feed_ohms = 1e7;

constexpr int sweep_points = 41;
constexpr double swr_band_limit = 2.0;
constexpr double front_to_back_band_limit = 20.0;

// One frequency's forward figures: free space straight along the boom, over ground at the
// elevation of the forward maximum against the same elevation behind.
struct Forward {
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
  double theta_deg = 90.0;
};

bool near_angle(double a, double b) {
  return std::abs(a - b) < 0.01;
}

Forward forward_of(const std::vector<PatternPoint>& pattern) {
  Forward forward;
  bool found = false;
  for (const PatternPoint& front : pattern) {
    if (!near_angle(front.phi_deg, 0.0)) continue;
    if (found && front.gain_dbi <= forward.gain_dbi) continue;
    for (const PatternPoint& back : pattern) {
      if (!near_angle(back.phi_deg, 180.0) || !near_angle(back.theta_deg, front.theta_deg))
        continue;
      forward = {front.gain_dbi, front.gain_dbi - back.gain_dbi, front.theta_deg};
      found = true;
    }
  }
  return forward;
}

// Pattern cards: the search and the sweep need the front and the back; the design frequency
// gets the main cut for the picture.
std::string front_and_back_card(bool over_ground, bool fine) {
  if (!over_ground) return "RP 0 1 2 1000 90 0 0 180";
  return fine ? "RP 0 91 2 1000 0 0 1 180" : "RP 0 46 2 1000 0 0 2 180";
}

std::string main_cut_card(bool over_ground) {
  return over_ground ? "RP 0 91 2 1000 0 0 1 180" : "RP 0 1 73 1000 90 0 0 5";
}

std::string number(double value, int decimals) {
  return short_decimal(value, decimals);
}

std::string band_list(const NestedQuad& quad) {
  std::string text;
  for (const NestedBand& band : quad.bands) {
    if (!text.empty()) text += ", ";
    text += number(band.frequency_mhz, 6);
  }
  return text;
}

NecJob job_at(std::string sweep, std::string name, std::string structure, double mhz,
              double fraction, int points, std::string pattern, int segments) {
  NecJob job;
  job.sweep = std::move(sweep);
  job.name = std::move(name);
  job.structure = std::move(structure);
  job.first_mhz = mhz * (1.0 - fraction);
  job.step_mhz = points > 1 ? 2.0 * mhz * fraction / (points - 1) : 0.0;
  job.frequency_count = points;
  job.pattern_cards = {std::move(pattern)};
  job.point_cost = static_cast<double>(segments) * segments;
  return job;
}

// The one place the multiband design meets the session: the jobs run at once, and each run
// comes back with its job, by whose name the caller knows it.
Outcome<std::vector<NecRun>> run_jobs(NecSession& session, std::vector<NecJob> jobs) {
  return session.run(std::move(jobs));
}

const NecRun& run_named(const std::vector<NecRun>& runs, const std::string& name) {
  return *std::find_if(runs.begin(), runs.end(),
                       [&](const NecRun& run) { return run.job.name == name; });
}

// The jobs that give one band's figures in a model: its sweep and its main cut.
Checked add_figure_jobs(std::vector<NecJob>& jobs, const std::string& prefix,
                        const NestedQuad& quad, const NestedModel& model, const NecOptions& options,
                        std::size_t band, IdleFeed idle, double z0_ohms) {
  const bool over_ground = options.height_m.has_value();
  const Outcome<std::string> structure =
      nested_structure(quad, model, options, band, idle, z0_ohms);
  if (!structure) return structure.failure();
  const double mhz = quad.bands[band].frequency_mhz;
  jobs.push_back(job_at("sweep", prefix + "-sweep", *structure, mhz, options.sweep_fraction,
                        sweep_points, front_and_back_card(over_ground, true),
                        model.total_segments));
  jobs.push_back(job_at("pattern", prefix + "-pattern", *structure, mhz, 0.0, 1,
                        main_cut_card(over_ground), model.total_segments));
  return Done{};
}

BandFigures figures_of(const std::vector<NecRun>& runs, const std::string& prefix, double mhz,
                       bool over_ground, double z0_ohms) {
  BandFigures figures;
  figures.frequency_mhz = mhz;
  const FrequencyResult& design = run_named(runs, prefix + "-pattern").output.frequencies.front();
  figures.feed = design.feed_impedance.value_or(std::complex<double>{});
  figures.swr = swr(figures.feed, z0_ohms);
  const std::vector<PatternPoint>& cut = design.patterns.front();
  const Forward forward = forward_of(cut);
  figures.gain_dbi = forward.gain_dbi;
  figures.front_to_back_db = forward.front_to_back_db;
  figures.main_cut_is_azimuth = !over_ground;
  if (over_ground) {
    figures.takeoff_deg = 90.0 - forward.theta_deg;
    // Seen from the front: 0 the forward horizon, 90 the zenith, 180 the horizon behind.
    for (const PatternPoint& point : cut)
      if (near_angle(point.phi_deg, 0.0))
        figures.main_cut.push_back({90.0 - point.theta_deg, point.gain_dbi});
    for (const PatternPoint& point : cut)
      if (near_angle(point.phi_deg, 180.0) && !near_angle(point.theta_deg, 0.0))
        figures.main_cut.push_back({90.0 + point.theta_deg, point.gain_dbi});
    std::sort(figures.main_cut.begin(), figures.main_cut.end(),
              [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; });
  } else {
    for (const PatternPoint& point : cut)
      figures.main_cut.push_back({point.phi_deg, point.gain_dbi});
  }
  Curve reactance, front_to_back;
  for (const FrequencyResult& result : run_named(runs, prefix + "-sweep").output.frequencies) {
    const std::complex<double> feed = result.feed_impedance.value_or(std::complex<double>{});
    figures.swr_curve.push_back({result.frequency_mhz, swr(feed, z0_ohms)});
    reactance.push_back({result.frequency_mhz, feed.imag()});
    front_to_back.push_back(
        {result.frequency_mhz, forward_of(result.patterns.front()).front_to_back_db});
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

std::string prefix_of(const char* what, std::size_t band) {
  return std::string(what) + "-" + std::to_string(band + 1);
}

// The search's variables, each scaled to -1 .. 1: every band's loops as a fraction of the
// table's, then the spacings over their range.
struct SearchSpace {
  const MultibandSetup& setup;
  std::size_t elements() const { return setup.start.spacing_cm.size() + 1; }
  std::size_t size() const {
    return setup.start.bands.size() * elements() + (setup.keep_spacing ? 0 : elements() - 1);
  }
  double spacing_middle() const { return (setup.spacing_low_cm + setup.spacing_high_cm) / 2.0; }
  double spacing_half() const { return (setup.spacing_high_cm - setup.spacing_low_cm) / 2.0; }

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

std::optional<std::pair<double, double>> common_spacing_range(const std::vector<double>& mhz) {
  if (mhz.empty()) return std::nullopt;
  const auto [lowest, highest] = std::minmax_element(mhz.begin(), mhz.end());
  const double low = min_spacing_wavelengths * wavelength_m(*lowest) * centimetres_per_metre;
  const double high = max_spacing_wavelengths * wavelength_m(*highest) * centimetres_per_metre;
  if (!(low < high)) return std::nullopt;
  return std::pair{low, high};
}

const char* idle_name(IdleFeed idle) {
  switch (idle) {
    case IdleFeed::open:
      return "open";
    case IdleFeed::line:
      return "z0";
    case IdleFeed::short_circuit:
      break;
  }
  return "short";
}

double band_goal(std::complex<double> feed_ohms, double gain_dbi, double front_to_back_db,
                 double gain_floor_dbi) {
  const double reactance = feed_ohms.imag() / reactance_scale_ohms;
  // The back's share of the front's power with a floor at the ceiling: a smooth minimum.
  const double front_to_back = -10.0 * std::log10(std::pow(10.0, -front_to_back_db / 10.0) +
                                                  std::pow(10.0, -front_to_back_ceiling_db / 10.0));
  const double fb_shortfall = std::max(0.0, front_to_back_floor_db - front_to_back_db);
  const double gain_shortfall = std::max(0.0, gain_floor_dbi - gain_dbi);
  return reactance * reactance - front_to_back +
         front_to_back_shortfall_weight * fb_shortfall * fb_shortfall +
         gain_shortfall_weight * gain_shortfall * gain_shortfall;
}

Outcome<std::string> nested_structure(const NestedQuad& quad, const NestedModel& model,
                                      const NecOptions& options, std::size_t fed_band,
                                      IdleFeed idle, double z0_ohms) {
  std::vector<std::string> cards;
  const std::size_t elements = quad.spacing_cm.size() + 1;
  std::string text = "quadcalc: ";
  text += std::to_string(elements);
  text += "-element quad nested for ";
  text += band_list(quad);
  text += " MHz";
  cards.push_back(comment_card(text));
  text = options.shape == LoopShape::diamond ? "Diamond" : "Square";
  text += " loops, corners on common spreaders, boom along +X, reflector at X = 0";
  cards.push_back(comment_card(text));
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    text = band_name(quad.bands[b]);
    text += ": feed tag ";
    text += std::to_string(model.feeds[b].tag);
    text += " segment ";
    text += std::to_string(model.feeds[b].segment);
    if (b == fed_band) text += ", fed in this deck";
    cards.push_back(comment_card(text));
  }
  text = "Idle drivers: ";
  if (idle == IdleFeed::short_circuit) {
    text += "shorted (continuous wire)";
  } else if (idle == IdleFeed::open) {
    text += "open (";
    text += number(open_feed_ohms, 0);
    text += " ohms)";
  } else {
    text += "on ";
    text += number(z0_ohms, 3);
    text += " ohms";
  }
  cards.push_back(comment_card(text));
  text = "Wire diameter ";
  text += number(options.wire_diameter_mm, 3);
  text += " mm";
  cards.push_back(comment_card(text));
  cards.push_back(comment_end_card());
  for (std::size_t k = 0; k < model.wires.size(); ++k) {
    const NestedWire& w = model.wires[k];
    cards.push_back(wire_card({static_cast<int>(k + 1),
                               w.segments,
                               {w.x, w.y1, w.z1},
                               {w.x, w.y2, w.z2},
                               model.radius_m}));
  }
  for (std::string& card : ground_cards(ground_of(options))) cards.push_back(std::move(card));
  if (idle != IdleFeed::short_circuit) {
    const double ohms = idle == IdleFeed::open ? open_feed_ohms : z0_ohms;
    for (std::size_t b = 0; b < quad.bands.size(); ++b) {
      if (b == fed_band) continue;
      const NestedFeed& feed = model.feeds[b];
      cards.push_back(
          load_card({LoadKind::impedance, {feed.tag, feed.segment}, feed.segment, ohms, 0.0, 0.0}));
    }
  }
  const NestedFeed& feed = model.feeds[fed_band];
  cards.push_back(voltage_source_card({feed.tag, feed.segment}));
  return deck_text(cards);
}

Outcome<std::string> nested_deck(const NestedQuad& quad, const NestedModel& model,
                                 const NecOptions& options, std::size_t fed_band, IdleFeed idle,
                                 double z0_ohms) {
  const double mhz = quad.bands[fed_band].frequency_mhz;
  const double first = mhz * (1.0 - options.sweep_fraction);
  const double step = 2.0 * mhz * options.sweep_fraction / (sweep_points - 1);
  Outcome<std::string> deck = nested_structure(quad, model, options, fed_band, idle, z0_ohms);
  if (!deck) return deck;
  const Outcome<std::string> run =
      deck_text({frequency_card(sweep_points, first, step),
                 main_cut_card(options.height_m.has_value()), end_card()});
  if (!run) return run;
  *deck += *run;
  return deck;
}

int multiband_evaluation_bound(const MultibandSetup& setup) {
  return evaluations_per_variable * static_cast<int>(SearchSpace{setup}.size()) + extra_evaluations;
}

Outcome<MultibandDesign> design_multiband(NecSession& session, const MultibandSetup& setup,
                                          const SearchProgress& progress) {
  const auto started = std::chrono::steady_clock::now();
  const bool over_ground = setup.options.height_m.has_value();
  const std::size_t bands = setup.start.bands.size();
  Outcome<NestedModel> first_model = nested_model(setup.start, setup.options);
  if (!first_model) return first_model.failure();
  // Every trial keeps the first model's segment length, so that the goal moves with the loops
  // and not with a segment count that changes under it.
  const double segment_m = first_model->segment_m;

  MultibandDesign design;
  design.table = setup.start;

  // The floor: one plain run of the whole model, alone on the machine; the best of a few, as
  // the machine's other work comes and goes.
  constexpr int plain_runs = 3;
  const Outcome<std::string> plain_structure =
      nested_structure(setup.start, *first_model, setup.options, 0, setup.idle, setup.z0_ohms);
  if (!plain_structure) return plain_structure.failure();
  design.search.plain_run_seconds = HUGE_VAL;
  for (int run = 0; run < plain_runs; ++run) {
    const auto plain_start = std::chrono::steady_clock::now();
    const Outcome<std::vector<NecRun>> plain = run_jobs(
        session,
        {job_at("plain", "plain", *plain_structure, setup.start.bands.front().frequency_mhz, 0.0, 1,
                front_and_back_card(over_ground, false), first_model->total_segments)});
    if (!plain) return plain.failure();
    design.search.plain_run_seconds =
        std::min(design.search.plain_run_seconds, seconds_since(plain_start));
  }

  const SearchSpace space{setup};
  int evaluations = 0;
  double best_goal = HUGE_VAL;
  // Each band's gain at the start, less the allowance: set by the first point asked, which is
  // the start.
  std::vector<double> gain_floors;
  // The points' runs all at once: one job for each band of each point.
  const BatchGoal goals_at = [&](const std::vector<std::vector<double>>& points) {
    std::vector<NecJob> jobs;
    std::vector<std::optional<NestedQuad>> quads;
    for (std::size_t p = 0; p < points.size(); ++p) {
      const NestedQuad quad = space.quad_at(points[p]);
      const Outcome<NestedModel> model = nested_model(quad, setup.options, segment_m);
      quads.push_back(model ? std::optional(quad) : std::nullopt);
      if (!model) continue;
      for (std::size_t b = 0; b < bands; ++b) {
        const Outcome<std::string> structure =
            nested_structure(quad, *model, setup.options, b, setup.idle, setup.z0_ohms);
        if (!structure) return Outcome<std::vector<double>>(structure.failure());
        jobs.push_back(job_at("tuning", prefix_of("point", p) + prefix_of("-band", b), *structure,
                              quad.bands[b].frequency_mhz, 0.0, 1,
                              front_and_back_card(over_ground, false), model->total_segments));
      }
    }
    const Outcome<std::vector<NecRun>> ran = run_jobs(session, std::move(jobs));
    if (!ran) return Outcome<std::vector<double>>(ran.failure());
    const std::vector<NecRun>& runs = *ran;
    std::vector<double> values;
    for (std::size_t p = 0; p < points.size(); ++p) {
      ++evaluations;
      if (!quads[p]) {
        values.push_back(unmodelled_goal);
        continue;
      }
      std::vector<std::pair<std::complex<double>, Forward>> figures;
      for (std::size_t b = 0; b < bands; ++b) {
        const FrequencyResult& result =
            run_named(runs, prefix_of("point", p) + prefix_of("-band", b))
                .output.frequencies.front();
        figures.push_back({result.feed_impedance.value_or(std::complex<double>{}),
                           forward_of(result.patterns.front())});
      }
      if (gain_floors.empty())
        for (const auto& [feed, forward] : figures)
          gain_floors.push_back(forward.gain_dbi - gain_allowance_db);
      double goal = 0.0;
      for (std::size_t b = 0; b < bands; ++b)
        goal += band_goal(figures[b].first, figures[b].second.gain_dbi,
                          figures[b].second.front_to_back_db, gain_floors[b]);
      values.push_back(goal);
      best_goal = std::min(best_goal, goal);
    }
    if (progress) progress(evaluations, best_goal, seconds_since(started));
    return Outcome<std::vector<double>>(std::move(values));
  };
  const int budget = multiband_evaluation_bound(setup);
  const Outcome<Found> found = search_loops(space.start(), budget, goals_at);
  if (!found) return found.failure();
  const std::vector<double>& x = found->best;
  design.search.method = std::string("NLopt ") + search_method_name(SearchMethod::bobyqa);
  design.search.evaluations = evaluations;
  design.search.goal = found->goal;

  design.tuned = rounded(space.quad_at(x), setup.loop_step_cm);
  Outcome<NestedModel> model = nested_model(design.tuned, setup.options, segment_m);
  if (!model) return model.failure();
  design.model = *model;
  std::vector<NecJob> jobs;
  std::vector<NestedModel> alone_models;
  for (std::size_t b = 0; b < bands; ++b) {
    if (Checked added = add_figure_jobs(jobs, prefix_of("nested", b), design.tuned, design.model,
                                        setup.options, b, setup.idle, setup.z0_ohms);
        !added)
      return added.failure();
    const NestedQuad alone = alone_quad(design.tuned, b);
    Outcome<NestedModel> alone_model = nested_model(alone, setup.options, segment_m);
    if (!alone_model) return alone_model.failure();
    if (Checked added = add_figure_jobs(jobs, prefix_of("alone", b), alone, *alone_model,
                                        setup.options, 0, setup.idle, setup.z0_ohms);
        !added)
      return added.failure();
  }
  const Outcome<std::vector<NecRun>> ran = run_jobs(session, std::move(jobs));
  if (!ran) return ran.failure();
  const std::vector<NecRun>& runs = *ran;
  for (std::size_t b = 0; b < bands; ++b) {
    const double mhz = design.tuned.bands[b].frequency_mhz;
    design.nested.push_back(
        figures_of(runs, prefix_of("nested", b), mhz, over_ground, setup.z0_ohms));
    design.alone.push_back(
        figures_of(runs, prefix_of("alone", b), mhz, over_ground, setup.z0_ohms));
  }
  design.search.seconds = seconds_since(started);
  return design;
}

Outcome<BandCheck> check_band(NecSession& session, const NestedQuad& quad,
                              const NecOptions& options, std::optional<double> segment_m,
                              IdleFeed idle, double z0_ohms, std::size_t band) {
  Outcome<NestedModel> model = nested_model(quad, options, segment_m);
  if (!model) return model.failure();
  const NestedQuad alone = alone_quad(quad, band);
  Outcome<NestedModel> alone_model = nested_model(alone, options, model->segment_m);
  if (!alone_model) return alone_model.failure();
  std::vector<NecJob> jobs;
  if (Checked added = add_figure_jobs(jobs, "nested", quad, *model, options, band, idle, z0_ohms);
      !added)
    return added.failure();
  if (Checked added =
          add_figure_jobs(jobs, "alone", alone, *alone_model, options, 0, idle, z0_ohms);
      !added)
    return added.failure();
  const Outcome<std::vector<NecRun>> ran = run_jobs(session, std::move(jobs));
  if (!ran) return ran.failure();
  const std::vector<NecRun>& runs = *ran;
  const double mhz = quad.bands[band].frequency_mhz;
  const bool over_ground = options.height_m.has_value();
  return BandCheck{*model, figures_of(runs, "nested", mhz, over_ground, z0_ohms),
                   figures_of(runs, "alone", mhz, over_ground, z0_ohms)};
}

}  // namespace quadcalc
