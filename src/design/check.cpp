#include "design/check.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

}  // namespace

// The cards before the frequency card: the structure, its ground and its source. The output
// control card is left to the jobs, which write their own.
std::string structure_of(std::string_view deck) {
  std::string structure;
  for (std::size_t at = 0; at < deck.size();) {
    auto end = deck.find('\n', at);
    if (end == std::string_view::npos) end = deck.size();
    const auto line = deck.substr(at, end - at);
    at = end + 1;
    if (line.starts_with("FR")) break;
    if (line.starts_with("PT")) continue;
    structure += line;
    structure += '\n';
  }
  return structure;
}

namespace {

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

// The jobs' cards for the patterns: a sweep needs only the front and the back; the design
// frequency gets whole cuts.
struct PatternCards {
  std::string sweep;
  std::vector<std::string> design;
};

PatternCards pattern_cards(bool over_ground) {
  if (over_ground) {
    // Theta from the zenith down to the horizon, in front (phi 0) and behind (phi 180). The
    // azimuth cut waits for the take-off angle that the elevation cut finds.
    return {"RP 0 91 2 1000 0 0 1 180", {"RP 0 181 1 1000 -90 0 1 0"}};
  }
  // The horizontal plane, and the vertical plane through the boom all the way round.
  return {"RP 0 1 2 1000 90 0 0 180", {"RP 0 1 181 1000 90 0 0 2", "RP 0 181 1 1000 -180 0 2 0"}};
}

// The azimuth all the way round at one theta (over ground: at the take-off angle).
std::string azimuth_card(double theta_deg) {
  return "RP 0 1 181 1000 " + fixed(theta_deg, 2) + " 0 0 2";
}

NecJob sweep_job(std::string sweep, std::string name, const std::string& structure,
                 double centre_mhz, double fraction, int points, double cost) {
  NecJob job;
  job.sweep = std::move(sweep);
  job.name = std::move(name);
  job.structure = structure;
  job.first_mhz = centre_mhz * (1.0 - fraction);
  job.step_mhz = points > 1 ? 2.0 * centre_mhz * fraction / (points - 1) : 0.0;
  job.frequency_count = points;
  job.point_cost = cost;
  return job;
}

NecJob single_job(std::string sweep, std::string name, const std::string& structure, double mhz,
                  double cost) {
  return sweep_job(std::move(sweep), std::move(name), structure, mhz, 0.0, 1, cost);
}

std::string model_description(const NecOptions& options, const NecDeck& deck) {
  std::string text = options.shape == LoopShape::square ? "square loops" : "diamond loops";
  text +=
      ", wire " + fixed(options.wire_diameter_mm, options.wire_diameter_mm < 10 ? 1 : 0) + " mm, ";
  if (!options.height_m) {
    text += "free space";
  } else {
    static constexpr const char* grounds[] = {"average", "poor", "good", "perfect"};
    text += "boom " + fixed(*options.height_m, 1) + " m over " +
            grounds[static_cast<int>(options.ground)] + " ground";
    if (options.ground != GroundKind::perfect)
      text += options.fast_ground ? " (reflection coefficients)" : " (Sommerfeld)";
  }
  text += ", " + std::to_string(deck.segments_per_side) + " segments a side, " +
          std::to_string(deck.total_segments) + " in all";
  return text;
}

// The deck of a variant of the quad, with the full model's segmentation.
std::optional<std::string> variant_structure(const Model& model, const QuadDimensions& quad,
                                             bool free_space, std::string& error) {
  NecOptions options = model.options;
  if (free_space) options.height_m.reset();
  const auto outcome = make_nec_deck(quad, options);
  if (!outcome.deck) {
    error = outcome.error;
    return std::nullopt;
  }
  return structure_of(outcome.deck->text);
}

std::optional<std::string> driver_structure(const Model& model, double factor, std::string& error) {
  QuadDimensions quad = model.quad;
  quad.loop_cm[1] *= factor;
  return variant_structure(model, quad, false, error);
}

}  // namespace

Outcome<CheckFigures> compute_figures(NecSession& session, const Model& model, double z0_ohms) {
  const double f0 = model.quad.frequency_mhz;
  const bool over_ground = model.options.height_m.has_value();
  const PatternCards cards = pattern_cards(over_ground);
  const double cost = static_cast<double>(model.deck.total_segments) * model.deck.total_segments *
                      (over_ground && model.options.ground != GroundKind::perfect ? 4.0 : 1.0);

  std::string error;
  const auto checked = [&](std::optional<std::string> structure) {
    if (!structure) throw ModelError(error);
    return *structure;
  };

  std::vector<NecJob> jobs;
  jobs.push_back(sweep_job("sweep", "sweep", model.structure, f0, model.options.sweep_fraction,
                           sweep_points, cost));
  jobs.back().pattern_cards = {cards.sweep};
  jobs.push_back(
      sweep_job("search", "search", model.structure, f0, search_fraction, search_points, cost));
  jobs.back().pattern_cards = {cards.sweep};
  jobs.push_back(single_job("pattern", "pattern", model.structure, f0, cost));
  jobs.back().pattern_cards = cards.design;
  jobs.push_back(single_job("driver", "driver-1",
                            checked(driver_structure(model, first_driver_trial, error)), f0, cost));
  const std::size_t first_loop_job = jobs.size();
  for (std::size_t i = 0; i < model.quad.loop_cm.size(); ++i) {
    QuadDimensions alone{f0, {model.quad.loop_cm[i]}, {}};
    // Alone, each loop is modelled in free space: its own tuning, not the ground's.
    const double segments = 4.0 * model.deck.segments_per_side;
    jobs.push_back(sweep_job("loops", "loop-" + std::to_string(i + 1),
                             checked(variant_structure(model, alone, true, error)), f0,
                             search_fraction, lone_loop_points, segments * segments));
  }
  // The driver that makes the feed resonant: the reactance at f0 against the driver's length,
  // solved by secant steps, each one more run of the whole quad at one frequency. The steps
  // follow the first two samples (the table's driver and a longer one) while the sweeps run.
  constexpr std::size_t pattern_job = 2, first_driver_job = 3;
  SecantSearch search{resonance_tolerance_ohms, secant_steps, {}, {}};
  std::vector<std::pair<std::size_t, double>> driver_jobs = {
      {pattern_job, 1.0}, {first_driver_job, first_driver_trial}};
  std::vector<std::pair<double, std::complex<double>>> driver_feeds;
  std::size_t next_job = jobs.size();
  std::optional<std::size_t> azimuth_job;
  std::vector<std::string> job_names;
  for (const auto& job : jobs) job_names.push_back(job.name);
  const auto follow_up = [&](const NecRun& finished) {
    const auto& output = finished.output;
    const auto job = static_cast<std::size_t>(
        std::find(job_names.begin(), job_names.end(), finished.job.name) - job_names.begin());
    std::vector<NecJob> next;
    // Over ground the azimuth cut at the take-off angle follows the elevation cut.
    if (job == pattern_job && over_ground) {
      NecJob azimuth = single_job("pattern", "azimuth", model.structure, f0, cost);
      azimuth.pattern_cards = {
          azimuth_card(forward_direction(output.frequencies.front().patterns[0]).theta_deg)};
      job_names.push_back(azimuth.name);
      next.push_back(std::move(azimuth));
      azimuth_job = next_job++;
    }
    const auto driver = std::find_if(driver_jobs.begin(), driver_jobs.end(),
                                     [&](const auto& entry) { return entry.first == job; });
    if (driver == driver_jobs.end()) return next;
    driver_feeds.push_back({driver->second, *output.frequencies.front().feed_impedance});
    std::optional<double> factor;
    if (job == pattern_job || job == first_driver_job) {
      // The two first samples, in the order of their lengths, once both are in.
      if (driver_feeds.size() < 2) return next;
      std::sort(driver_feeds.begin(), driver_feeds.end(),
                [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [x, feed] : driver_feeds) factor = secant_next(search, {x, feed.imag()});
    } else {
      factor = secant_next(search, {driver->second, driver_feeds.back().second.imag()});
    }
    if (!factor) return next;
    const std::size_t number = driver_feeds.size();
    next.push_back(single_job("driver", "driver-" + std::to_string(number),
                              checked(driver_structure(model, *factor, error)), f0, cost));
    job_names.push_back(next.back().name);
    driver_jobs.push_back({next_job++, *factor});
    return next;
  };
  const auto ran = session.run(jobs, follow_up);
  if (!ran) return ran.failure();
  const auto& runs = *ran;
  std::vector<NecOutput> outputs;
  for (const auto& run : runs) outputs.push_back(run.output);

  CheckFigures figures;
  figures.frequency_mhz = f0;
  figures.elements = static_cast<int>(model.quad.loop_cm.size());
  figures.model = model_description(model.options, model.deck);
  figures.z0_ohms = z0_ohms;
  figures.span_fraction = model.options.sweep_fraction;
  figures.search_fraction = search_fraction;

  // At the design frequency.
  const auto& design = outputs[2].frequencies.front();
  figures.feed = *design.feed_impedance;
  if (over_ground) {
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
    const Curve azimuth = phi_cut(outputs[*azimuth_job].frequencies.front().patterns[0]);
    figures.azimuth_beamwidth_deg = beamwidth(azimuth);
  } else {
    const Curve azimuth = phi_cut(design.patterns[0]);
    const Curve vertical = theta_cut(design.patterns[1], 0.0);
    figures.gain_dbi = value_at(azimuth, 0.0).value_or(azimuth.front().y);
    figures.front_to_back_db = figures.gain_dbi - value_at(azimuth, 180.0).value_or(0.0);
    figures.azimuth_beamwidth_deg = beamwidth(azimuth);
    figures.elevation_beamwidth_deg = beamwidth(vertical);
    figures.main_cut = azimuth;
  }

  // Over the sweep.
  Curve swr_curve, front_to_back_curve;
  for (const auto& result : outputs[0].frequencies) {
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

  // Where it is tuned: the wide search's coarse steps, with the sweep's fine ones where they
  // overlap, so that a peak inside the sweep is read from the finer samples.
  std::vector<const FrequencyResult*> tuning;
  for (const auto& result : outputs[1].frequencies) tuning.push_back(&result);
  for (const auto& result : outputs[0].frequencies) tuning.push_back(&result);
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
  figures.feed_resonance_mhz = zero_crossing(reactance, f0);
  figures.best_front_to_back = peak(search_front_to_back);
  for (std::size_t i = 0; i < model.quad.loop_cm.size(); ++i) {
    Curve alone;
    for (const auto& result : outputs[first_loop_job + i].frequencies)
      alone.push_back({result.frequency_mhz, result.feed_impedance->imag()});
    figures.loops.push_back({element_label(i), zero_crossing(alone, f0)});
  }

  figures.table_driver_cm = model.quad.loop_cm[1];
  if (search.found) {
    figures.advised_driver_cm = figures.table_driver_cm * search.found->x;
    for (const auto& [x, feed] : driver_feeds)
      if (x == search.found->x) figures.advised_feed = feed;
    figures.match = match_advice(figures.advised_feed, z0_ohms);
  } else {
    figures.match = match_advice(figures.feed, z0_ohms);
  }
  return figures;
}

}  // namespace quadcalc
