#include "design/tune.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/check.hpp"

namespace quadcalc {

namespace {

constexpr double infinite = std::numeric_limits<double>::infinity();

// The first look at the design's own model, wide enough for a measurement at the edge of its
// reach: every half percent over 12 % either side.
constexpr double locate_reach = 0.12;
constexpr int locate_points = 49;
// A dip or resonance of the fitted model is looked for this far around the measured one.
constexpr double feature_reach = 0.03;
constexpr int feature_points = 25;
// A sweep is fitted within this fraction of its dip, where a model of the quad alone holds,
// the model run across it at most this fraction of the dip apart (the feed swings fast where a
// director resonates nearby) and read between its samples.
constexpr double fit_window = 0.05;
constexpr double model_step_fraction = 0.0022;
constexpr int least_model_points = 21;
// The fit's first steps and the steps it stops below: the factors to two hundredths of a
// percent. The driver's own search starts from the factor alone, nearby.
constexpr double factor_step = 0.005;
constexpr double driver_step = 0.003;
constexpr double factor_tolerance = 2e-4;
constexpr double driver_tolerance = 2e-4;
constexpr int most_fit_rounds = 16;
// The driver is told apart only where the factor alone leaves a misfit an analyser resolves
// (a root mean square of a five-hundredth in |reflection|) and the driver's own factor takes at
// least half of it away: a noisy sweep of a quad that is off as a whole gains a little from
// any offset.
constexpr double resolved_misfit = 0.002;
constexpr double offset_kept_ratio = 0.5;
// The corrections' searches: the driver over 6 % either side of its scaled length, then to a
// quarter of a percent; the reflector over 4 % in percent steps.
constexpr double driver_reach = 0.06;
constexpr int driver_points = 7;
constexpr double driver_refine = 0.0025;
constexpr double reflector_reach = 0.04;
constexpr int reflector_points = 9;
// The figures predicted: every quarter percent over 5 % either side of the design frequency.
constexpr double predicted_reach = 0.05;
constexpr int predicted_points = 41;

SampleRound around(double centre_mhz, double reach, int points) {
  return {centre_mhz * (1.0 - reach), 2.0 * centre_mhz * reach / (points - 1), points};
}

// A search over one or two numbers in rounds whose points all run at once: the centre and a
// step either way of each number (and one step of both, which a quadratic surface needs), the
// quadratic through the round's values, the centre moved to its lowest point within a step,
// and a step that shrinks by three once the lowest point is inside it.
struct GridSearch {
  std::vector<double> centre;
  std::vector<double> step;
  std::vector<double> tolerance;
  std::vector<double> best;
  double best_value = infinite;
};

// A round's points, in steps from the centre.
const std::vector<std::vector<double>>& round_offsets(std::size_t dimensions) {
  static const std::vector<std::vector<double>> one = {{0.0}, {-1.0}, {1.0}};
  static const std::vector<std::vector<double>> two = {{0.0, 0.0},  {-1.0, 0.0}, {1.0, 0.0},
                                                       {0.0, -1.0}, {0.0, 1.0},  {1.0, 1.0}};
  return dimensions == 1 ? one : two;
}

std::vector<std::vector<double>> grid_points(const GridSearch& search) {
  std::vector<std::vector<double>> points;
  for (const std::vector<double>& offset : round_offsets(search.centre.size())) {
    std::vector<double> point = search.centre;
    for (std::size_t d = 0; d < point.size(); ++d) point[d] += offset[d] * search.step[d];
    points.push_back(std::move(point));
  }
  return points;
}

// Where (in steps from the centre, within one) the quadratic through the round is lowest; the
// lowest of the round's points where it has no bowl.
std::vector<double> lowest_in_grid(const std::vector<double>& values, std::size_t dimensions) {
  const auto clamp = [](double u) { return std::clamp(u, -1.0, 1.0); };
  const double au = (values[2] - values[1]) / 2.0;
  const double buu = (values[2] + values[1] - 2.0 * values[0]) / 2.0;
  if (dimensions == 1) {
    if (buu > 0.0) return {clamp(-au / (2.0 * buu))};
  } else {
    const double av = (values[4] - values[3]) / 2.0;
    const double bvv = (values[4] + values[3] - 2.0 * values[0]) / 2.0;
    const double buv = values[5] - values[0] - au - av - buu - bvv;
    const double determinant = 4.0 * buu * bvv - buv * buv;
    if (buu > 0.0 && determinant > 0.0)
      return {clamp((-2.0 * bvv * au + buv * av) / determinant),
              clamp((-2.0 * buu * av + buv * au) / determinant)};
  }
  const auto lowest = std::min_element(values.begin(), values.end()) - values.begin();
  return round_offsets(dimensions)[static_cast<std::size_t>(lowest)];
}

void grid_take(GridSearch& search, const std::vector<std::vector<double>>& points,
               const std::vector<double>& values) {
  for (std::size_t i = 0; i < points.size(); ++i)
    if (values[i] < search.best_value) {
      search.best_value = values[i];
      search.best = points[i];
    }
  const bool all_finite =
      std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  if (!all_finite) {
    // A point that cannot be modelled: go on from the best one, as far as before.
    search.centre = search.best;
    return;
  }
  const std::vector<double> lowest = lowest_in_grid(values, search.centre.size());
  for (std::size_t d = 0; d < search.centre.size(); ++d) {
    search.centre[d] += lowest[d] * search.step[d];
    // A lowest point at the grid's edge may lie well beyond it: the next round reaches twice
    // as far.
    search.step[d] *= std::abs(lowest[d]) < 1.0 ? 1.0 / 3.0 : 2.0;
  }
}

bool grid_over(const GridSearch& search) {
  for (std::size_t d = 0; d < search.step.size(); ++d)
    if (search.step[d] >= search.tolerance[d]) return false;
  return true;
}

using Objective =
    std::function<Outcome<std::vector<double>>(const std::vector<std::vector<double>>& points)>;

Outcome<GridSearch> run_grid(GridSearch search, const Objective& objective) {
  for (int round = 0; round < most_fit_rounds && !grid_over(search); ++round) {
    const auto points = grid_points(search);
    const auto values = objective(points);
    if (!values) return values.failure();
    grid_take(search, points, *values);
    if (search.best.empty()) break;
  }
  return search;
}

// The reflection the measurement compares the model's feed with: at the feed for a sweep,
// which has been moved there; at the analyser for a frequency read off it.
std::complex<double> seen_reflection(const PointFigures& point, const Measurement& measurement) {
  const std::complex<double> at_feed = reflection_of(point.feed, measurement.reference_ohms);
  if (measurement.kind == MeasuredKind::sweep || !measurement.line) return at_feed;
  return through_line(at_feed, point.frequency_mhz, *measurement.line, measurement.reference_ohms);
}

// Where the model has what was measured: its dip, or where its reactance (at the analyser,
// which the reflection's imaginary part follows) crosses zero.
std::optional<double> model_feature(const std::vector<PointFigures>& points,
                                    const Measurement& measurement) {
  if (measurement.kind == MeasuredKind::resonance) {
    Curve reactance;
    for (const PointFigures& point : points)
      reactance.push_back({point.frequency_mhz, seen_reflection(point, measurement).imag()});
    return zero_crossing(reactance, measurement.frequency_mhz);
  }
  std::vector<ReflectionPoint> seen;
  for (const PointFigures& point : points)
    seen.push_back({point.frequency_mhz, seen_reflection(point, measurement), 0});
  return reflection_dip(seen);
}

// A point of the search: the factor on every loop, and where the driver is told apart, the
// driver's own factor. The dip is mostly the driver's and its depth mostly the other loops',
// so that the two are nearly independent where the factor and the offset are not.
ModelFit fit_at(const std::vector<double>& point) {
  ModelFit fit;
  fit.factor = point[0];
  if (point.size() > 1) fit.driver_offset = point[1] / point[0] - 1.0;
  return fit;
}

// The measured points a sweep is fitted over: those within the window around its dip, and
// the dip's neighbours however far they are.
std::vector<ReflectionPoint> fitted_points(const Measurement& measurement) {
  const auto& points = measurement.points;
  const double dip = measurement.frequency_mhz;
  std::size_t nearest = 0;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (std::abs(points[i].frequency_mhz - dip) < std::abs(points[nearest].frequency_mhz - dip))
      nearest = i;
  std::vector<ReflectionPoint> window;
  for (std::size_t i = 0; i < points.size(); ++i)
    if (std::abs(points[i].frequency_mhz / dip - 1.0) <= fit_window ||
        (i + 1 >= nearest && i <= nearest + 1))
      window.push_back(points[i]);
  return window;
}

// The model's feed at a frequency inside its sweep, on the cubic through the two samples
// either side of it: the feed swings fast where a director resonates nearby, faster than a
// straight line between samples a fifth of a percent apart follows.
std::complex<double> feed_between(const std::vector<PointFigures>& model, double frequency_mhz) {
  constexpr std::size_t order = 4;
  if (model.size() < order) return model.front().feed;
  const auto after =
      std::lower_bound(model.begin(), model.end(), frequency_mhz,
                       [](const PointFigures& point, double f) { return point.frequency_mhz < f; });
  const auto index = static_cast<std::size_t>(after - model.begin());
  const std::size_t first = std::min(index < 2 ? 0 : index - 2, model.size() - order);
  std::complex<double> feed;
  for (std::size_t i = first; i < first + order; ++i) {
    double weight = 1.0;
    for (std::size_t k = first; k < first + order; ++k)
      if (k != i)
        weight *= (frequency_mhz - model[k].frequency_mhz) /
                  (model[i].frequency_mhz - model[k].frequency_mhz);
    feed += weight * model[i].feed;
  }
  return feed;
}

struct SweepMisfit {
  double squares = 0.0;
  double largest = 0.0;
};

SweepMisfit sweep_misfit(const std::vector<PointFigures>& model,
                         const std::vector<ReflectionPoint>& measured, double reference_ohms) {
  SweepMisfit misfit;
  for (const ReflectionPoint& point : measured) {
    const double modelled =
        std::abs(reflection_of(feed_between(model, point.frequency_mhz), reference_ohms));
    const double difference = modelled - std::abs(point.reflection);
    misfit.squares += difference * difference;
    misfit.largest = std::max(misfit.largest, std::abs(difference));
  }
  return misfit;
}

struct Fitter {
  const TuneDesign& design;
  const Measurement& measurement;
  const QuadProbe& probe;
  std::vector<ReflectionPoint> window;  // of a sweep
  SampleRound model_round;

  // The sweeps of the fitted models at the points, in their order.
  Outcome<std::vector<ProbeSweep>> sweeps(const std::vector<std::vector<double>>& points) const {
    std::vector<QuadDimensions> quads;
    for (const auto& point : points)
      quads.push_back(fitted_quad(design, design.built, fit_at(point)));
    return probe(quads, model_round);
  }

  double value(const ProbeSweep& sweep) const {
    if (!sweep) return infinite;
    if (measurement.kind == MeasuredKind::sweep)
      return sweep_misfit(*sweep, window, measurement.reference_ohms).squares;
    const auto feature = model_feature(*sweep, measurement);
    if (!feature) return infinite;
    const double off = *feature / measurement.frequency_mhz - 1.0;
    return off * off;
  }

  // The fit at a point, with how well the fitted model matches.
  Outcome<ModelFit> fit_of(const std::vector<double>& point) const {
    ModelFit fit = fit_at(point);
    fit.driver_fitted = point.size() > 1;
    const auto found = sweeps({point});
    if (!found) return found.failure();
    const ProbeSweep& sweep = found->front();
    if (!sweep) return fit;
    fit.model_frequency_mhz = model_feature(*sweep, measurement);
    if (measurement.kind != MeasuredKind::sweep) return fit;
    fit.largest_difference = sweep_misfit(*sweep, window, measurement.reference_ohms).largest;
    fit.points_fitted = static_cast<int>(window.size());
    // The model's dip read where the sweep's was, at the measured frequencies.
    std::vector<PointFigures> at_measured;
    for (const ReflectionPoint& measured : window)
      at_measured.push_back({.frequency_mhz = measured.frequency_mhz,
                             .feed = feed_between(*sweep, measured.frequency_mhz)});
    fit.model_frequency_mhz = model_feature(at_measured, measurement);
    return fit;
  }

  Outcome<GridSearch> search(GridSearch grid) const {
    return run_grid(
        std::move(grid),
        [&](const std::vector<std::vector<double>>& points) -> Outcome<std::vector<double>> {
          const auto found = sweeps(points);
          if (!found) return found.failure();
          std::vector<double> values;
          for (const ProbeSweep& sweep : *found) values.push_back(value(sweep));
          return values;
        });
  }
};

// Where to start: the design's own model, its dip or resonance against the measured one, a
// loop longer by a factor resonating lower by about as much.
Outcome<double> first_factor(const TuneDesign& design, const Measurement& measurement,
                             const QuadProbe& probe) {
  const auto located =
      probe({design.built}, around(design.built.frequency_mhz, locate_reach, locate_points));
  if (!located) return located.failure();
  if (!located->front()) return Failure{status_failure, "the design cannot be modelled"};
  const auto feature = model_feature(*located->front(), measurement);
  return feature.value_or(design.built.frequency_mhz) / measurement.frequency_mhz;
}

}  // namespace

QuadDimensions fitted_quad(const TuneDesign& design, const QuadDimensions& cut,
                           const ModelFit& fit) {
  QuadDimensions quad = cut;
  for (double& loop : quad.loop_cm) loop *= fit.factor;
  quad.loop_cm[design.driver] *= 1.0 + fit.driver_offset;
  return quad;
}

Outcome<ModelFit> fit_measurement(const TuneDesign& design, const Measurement& measurement,
                                  const QuadProbe& probe) {
  const auto start = first_factor(design, measurement, probe);
  if (!start) return start.failure();
  Fitter fitter{design,
                measurement,
                probe,
                {},
                around(measurement.frequency_mhz, feature_reach, feature_points)};
  if (measurement.kind == MeasuredKind::sweep) {
    fitter.window = fitted_points(measurement);
    const double low = fitter.window.front().frequency_mhz;
    const double span = fitter.window.back().frequency_mhz - low;
    const int points = std::max(
        least_model_points,
        static_cast<int>(std::ceil(span / (model_step_fraction * measurement.frequency_mhz))) + 1);
    fitter.model_round = {low, span / (points - 1), points};
  }
  const auto alone = fitter.search({{*start}, {factor_step}, {factor_tolerance}, {}, infinite});
  if (!alone) return alone.failure();
  if (!std::isfinite(alone->best_value))
    return Failure{status_failure, measurement.source +
                                       ": the model shows no dip or resonance near the one "
                                       "measured for any length of its loops"};
  const auto one_factor = fitter.fit_of(alone->best);
  if (!one_factor || measurement.kind != MeasuredKind::sweep ||
      alone->best_value <=
          resolved_misfit * resolved_misfit * static_cast<double>(fitter.window.size()))
    return one_factor;
  const auto both = fitter.search({{alone->best[0], alone->best[0]},
                                   {driver_step, driver_step},
                                   {factor_tolerance, driver_tolerance},
                                   {},
                                   infinite});
  if (!both) return both.failure();
  if (!(both->best_value < offset_kept_ratio * alone->best_value)) return one_factor;
  return fitter.fit_of(both->best);
}

namespace {

// The figures of a sweep whose middle sample is the design frequency.
TunedFigures figures_of(const std::vector<PointFigures>& sweep, double design_mhz, double z0_ohms) {
  const PointFigures& at = sweep[sweep.size() / 2];
  Curve reactance;
  for (const PointFigures& point : sweep)
    reactance.push_back({point.frequency_mhz, point.feed.imag()});
  return {smooth_zero_crossing(reactance, design_mhz), at.feed, swr(at.feed, z0_ohms), at.gain_dbi,
          at.front_to_back_db};
}

// What each loop is cut to for the fitted model to have the design's electrical lengths.
QuadDimensions scaled_back(const TuneDesign& design, const ModelFit& fit) {
  QuadDimensions quad = design.built;
  for (double& loop : quad.loop_cm) loop /= fit.factor;
  quad.loop_cm[design.driver] /= 1.0 + fit.driver_offset;
  return quad;
}

// One loop of the base at lengths spread over reach either side of centre_cm: the variants,
// and their lengths.
struct LoopRound {
  std::vector<QuadDimensions> variants;
  std::vector<double> lengths_cm;
};

LoopRound loop_round(const QuadDimensions& base, std::size_t loop, double centre_cm, double reach,
                     int points) {
  LoopRound round;
  for (int i = 0; i < points; ++i) {
    QuadDimensions variant = base;
    variant.loop_cm[loop] = centre_cm * (1.0 + reach * (2.0 * i / (points - 1) - 1.0));
    round.lengths_cm.push_back(variant.loop_cm[loop]);
    round.variants.push_back(std::move(variant));
  }
  return round;
}

// A round's figure at the design frequency against each length, of the variants modelled.
Curve round_curve(const LoopRound& round, const std::vector<ProbeSweep>& sweeps, std::size_t first,
                  double (*figure)(const PointFigures&)) {
  Curve curve;
  for (std::size_t i = 0; i < round.lengths_cm.size(); ++i)
    if (const ProbeSweep& sweep = sweeps[first + i]; sweep && !sweep->empty())
      curve.push_back({round.lengths_cm[i], figure(sweep->front())});
  return curve;
}

double reactance_of(const PointFigures& point) {
  return point.feed.imag();
}

double front_to_back_of(const PointFigures& point) {
  return point.front_to_back_db;
}

// The fitted model of each variant, probed at the design frequency alone.
Outcome<std::vector<ProbeSweep>> at_design(const TuneDesign& design, const ModelFit& fit,
                                           const std::vector<QuadDimensions>& variants,
                                           const QuadProbe& probe) {
  std::vector<QuadDimensions> fitted;
  for (const QuadDimensions& variant : variants)
    fitted.push_back(fitted_quad(design, variant, fit));
  return probe(fitted, {design.built.frequency_mhz, 0.0, 1});
}

void list_cuts(Correction& correction, const QuadDimensions& built) {
  for (std::size_t i = 0; i < built.loop_cm.size(); ++i)
    if (correction.lengths.loop_cm[i] != built.loop_cm[i])
      correction.cuts.push_back({i, built.loop_cm[i], correction.lengths.loop_cm[i]});
}

// Both corrections' lengths: the driver that resonates at the design frequency among the
// scaled loops, to a quarter percent; the reflector among the loops as built whose front to
// back there is the design's, or the best it has where none reaches it.
Outcome<std::pair<Correction, Correction>> corrections(const TuneDesign& design,
                                                       const ModelFit& fit, double target_db,
                                                       const QuadProbe& probe) {
  const QuadDimensions scaled = scaled_back(design, fit);
  const double scaled_driver = scaled.loop_cm[design.driver];
  const double scaled_reflector = design.built.loop_cm[design.reflector] / fit.factor;
  const LoopRound drivers =
      loop_round(scaled, design.driver, scaled_driver, driver_reach, driver_points);
  const LoopRound reflectors = loop_round(design.built, design.reflector, scaled_reflector,
                                          reflector_reach, reflector_points);
  std::vector<QuadDimensions> variants = drivers.variants;
  variants.insert(variants.end(), reflectors.variants.begin(), reflectors.variants.end());
  const auto first = at_design(design, fit, variants, probe);
  if (!first) return first.failure();

  Correction all{scaled, {}, {}, true};
  const auto driver = zero_crossing(round_curve(drivers, *first, 0, reactance_of), scaled_driver);
  all.driver_resonant = driver.has_value();
  if (driver) {
    const LoopRound closer = loop_round(scaled, design.driver, *driver, driver_refine, 3);
    const auto second = at_design(design, fit, closer.variants, probe);
    if (!second) return second.failure();
    all.lengths.loop_cm[design.driver] =
        zero_crossing(round_curve(closer, *second, 0, reactance_of), *driver).value_or(*driver);
  }
  for (double& loop : all.lengths.loop_cm) loop = cut_length_cm(loop, design.resolution_cm);

  Correction alone{design.built, {}, {}, true};
  Curve front_to_back = round_curve(reflectors, *first, drivers.variants.size(), front_to_back_of);
  Curve short_of = front_to_back;
  for (CurvePoint& point : short_of) point.y -= target_db;
  const auto reflector = zero_crossing(short_of, scaled_reflector);
  alone.lengths.loop_cm[design.reflector] = cut_length_cm(
      reflector.value_or(front_to_back.empty() ? scaled_reflector : peak(front_to_back).x),
      design.resolution_cm);
  list_cuts(all, design.built);
  list_cuts(alone, design.built);
  return std::pair{all, alone};
}

}  // namespace

Outcome<TuneResult> tune_design(const TuneDesign& design, const Measurement& measurement,
                                const QuadProbe& probe) {
  if (design.built.loop_cm.size() < 2)
    return Failure{status_failure, "tuning needs a quad of two elements or more"};
  TuneResult result;
  const auto fit = fit_measurement(design, measurement, probe);
  if (!fit) return fit.failure();
  result.fit = *fit;
  const double f0 = design.built.frequency_mhz;
  const SampleRound predicted = around(f0, predicted_reach, predicted_points);
  const auto before = probe({design.built, fitted_quad(design, design.built, *fit)}, predicted);
  if (!before) return before.failure();
  if (!(*before)[0] || !(*before)[1])
    return Failure{status_failure, "the design cannot be modelled"};
  result.designed = figures_of(*(*before)[0], f0, design.z0_ohms);
  result.as_built = figures_of(*(*before)[1], f0, design.z0_ohms);

  auto changes = corrections(design, *fit, result.designed.front_to_back_db, probe);
  if (!changes) return changes.failure();
  result.all_loops = std::move(changes->first);
  result.reflector_alone = std::move(changes->second);
  const auto after = probe({fitted_quad(design, result.all_loops.lengths, *fit),
                            fitted_quad(design, result.reflector_alone.lengths, *fit)},
                           predicted);
  if (!after) return after.failure();
  if (!(*after)[0] || !(*after)[1])
    return Failure{status_failure, "the corrected design cannot be modelled"};
  result.all_loops.predicted = figures_of(*(*after)[0], f0, design.z0_ohms);
  result.reflector_alone.predicted = figures_of(*(*after)[1], f0, design.z0_ohms);
  return result;
}

}  // namespace quadcalc
