#include "design/tolerance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "design/cut_grid.hpp"
#include "design/optimize.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// The design is first looked at every tenth of a percent over 2 % either side, for its
// resonance (a feed on a knife edge crosses X = 0 twice within a few tenths of a percent), and
// where none is there every percent over 10 %; the variants then at the design frequency and at
// most half a percent apart from it to a step beyond the resonance, which is one of the
// samples, so that the variants' resonances a few kilohertz away lie between samples close by.
constexpr double near_reach = 0.02;
constexpr int near_points = 41;
constexpr double far_reach = 0.10;
constexpr int far_points = 21;
constexpr double most_variant_step = 0.005;
constexpr double near_resonance = 0.0025;
constexpr double vhf_mhz = 30.0;
// A spread of the front to back wider than both its limits together is a knife edge.
constexpr double knife_edge_db = 2.0 * front_to_back_limit_db;
constexpr double percentile_low = 0.05;
constexpr double percentile_high = 0.95;

// The frequencies of a run that has the design frequency among its samples and reaches a step
// past the resonance either way.
SampleRound variant_round(double f0, std::optional<double> resonance) {
  if (!resonance) return {f0, 0.0, 1};
  const double apart = *resonance - f0;
  if (std::abs(apart) < near_resonance * f0)
    return {f0 * (1.0 - near_resonance), f0 * near_resonance, 3};
  const int between = static_cast<int>(std::ceil(std::abs(apart) / (most_variant_step * f0)));
  const double step = std::abs(apart) / between;
  return {apart > 0 ? f0 : *resonance - step, step, between + 2};
}

ToleranceFigures figures_of(const std::vector<PointFigures>& sweep, double f0, double near_mhz,
                            const std::optional<RealMatch>& match) {
  Curve reactance;
  for (const PointFigures& point : sweep)
    reactance.push_back({point.frequency_mhz, point.feed.imag()});
  const auto at = std::min_element(sweep.begin(), sweep.end(), [&](const auto& a, const auto& b) {
    return std::abs(a.frequency_mhz - f0) < std::abs(b.frequency_mhz - f0);
  });
  return {smooth_zero_crossing(reactance, near_mhz), at->front_to_back_db,
          match ? swr_through(*match, at->feed, at->frequency_mhz) : 0.0, at->gain_dbi};
}

std::vector<CutPlace> cut_places(const QuadDimensions& quad) {
  std::vector<CutPlace> places;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) places.push_back({false, i});
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i) places.push_back({true, i});
  return places;
}

// The smallest x above 0 at which a x^2 + b x reaches level, if any.
std::optional<double> first_reach(double a, double b, double level) {
  if (a == 0.0) {
    if (b == 0.0 || (level > 0.0) != (b > 0.0)) return std::nullopt;
    return level / b;
  }
  const double discriminant = b * b + 4.0 * a * level;
  if (discriminant < 0.0) return std::nullopt;
  std::optional<double> first;
  for (const double sign : {-1.0, 1.0}) {
    const double x = (-b + sign * std::sqrt(discriminant)) / (2.0 * a);
    if (x > 0.0 && (!first || x < *first)) first = x;
  }
  return first;
}

CutSensitivity sensitivity(CutPlace cut, const ToleranceFigures& minus,
                           const ToleranceFigures& centre, const ToleranceFigures& plus,
                           double step_cm) {
  CutSensitivity s;
  s.cut = cut;
  s.front_to_back_db = (plus.front_to_back_db - minus.front_to_back_db) / 2.0;
  s.swr = (plus.swr - minus.swr) / 2.0;
  s.gain_db = (plus.gain_dbi - minus.gain_dbi) / 2.0;
  const auto in_cm = [&](std::optional<double> steps) -> std::optional<double> {
    if (!steps) return std::nullopt;
    return *steps * step_cm;
  };
  s.front_to_back_precision_cm =
      in_cm(precision_steps(minus.front_to_back_db, centre.front_to_back_db, plus.front_to_back_db,
                            front_to_back_limit_db));
  if (!centre.resonance_mhz) return s;
  s.resonance_lost = !minus.resonance_mhz || !plus.resonance_mhz;
  if (s.resonance_lost) return s;
  s.resonance_khz = (*plus.resonance_mhz - *minus.resonance_mhz) / 2.0 * 1000.0;
  // The resonance follows a length in a straight line; a bend read from three resonances a
  // step apart would be their rounding, not the quad's.
  const double limit_khz = resonance_limit_fraction * *centre.resonance_mhz * 1000.0;
  if (std::abs(*s.resonance_khz) * most_precision_steps > limit_khz)
    s.resonance_precision_cm = limit_khz / std::abs(*s.resonance_khz) * step_cm;
  return s;
}

ToleranceSpread spread_of(const std::vector<ToleranceFigures>& trials, double error_cm) {
  ToleranceSpread spread;
  spread.trials = static_cast<int>(trials.size());
  spread.error_cm = error_cm;
  std::vector<double> resonance, front_to_back, swr_values;
  for (const ToleranceFigures& trial : trials) {
    if (trial.resonance_mhz) {
      resonance.push_back(*trial.resonance_mhz);
    } else {
      ++spread.without_resonance;
    }
    front_to_back.push_back(trial.front_to_back_db);
    swr_values.push_back(trial.swr);
  }
  const auto spread_over = [](const std::vector<double>& values) {
    return Spread{percentile(values, percentile_low), percentile(values, percentile_high)};
  };
  if (!resonance.empty()) spread.resonance_mhz = spread_over(resonance);
  spread.front_to_back_db = spread_over(front_to_back);
  spread.swr = spread_over(swr_values);
  return spread;
}

std::string in_cm(double cm) {
  return short_decimal(cm, cm < 1.0 ? 2 : 1) + " cm";
}

void knife_edge_warnings(ToleranceReport& report) {
  const ToleranceSpread& spread = report.spread;
  const std::string trials = std::to_string(spread.trials) + " quads cut within +-" +
                             in_cm(spread.error_cm) + " on every loop";
  if (spread.front_to_back_db.high - spread.front_to_back_db.low > knife_edge_db)
    report.warnings.push_back("A knife edge: over " + trials + ", the front to back at " +
                              short_decimal(report.frequency_mhz, 4) + " MHz spreads from " +
                              fixed(spread.front_to_back_db.low, 1) + " to " +
                              fixed(spread.front_to_back_db.high, 1) + " dB");
  if (spread.without_resonance > 0)
    report.warnings.push_back("A knife edge: in " + std::to_string(spread.without_resonance) +
                              " of " + trials + ", the feed no longer crosses X = 0 near " +
                              fixed(report.design.resonance_mhz.value_or(report.frequency_mhz), 3) +
                              " MHz");
  if (spread.resonance_mhz && report.design.resonance_mhz) {
    const double centre = *report.design.resonance_mhz;
    const double reach =
        std::max(centre - spread.resonance_mhz->low, spread.resonance_mhz->high - centre);
    if (reach > resonance_limit_fraction * centre)
      report.warnings.push_back("Over " + trials + ", the resonance spreads from " +
                                fixed(spread.resonance_mhz->low, 3) + " to " +
                                fixed(spread.resonance_mhz->high, 3) + " MHz, beyond +-0.2 %");
  }
  for (const CutSensitivity& cut : report.cuts) {
    const auto precision = cut_precision(cut);
    if (cut.resonance_lost)
      report.warnings.push_back("A step of the " + cut_label(cut.cut) +
                                " one way or the other loses the feed's X = 0 near the resonance");
    else if (precision && *precision < report.step_cm)
      report.warnings.push_back("The " + cut_label(cut.cut) + " must be cut within +-" +
                                in_cm(*precision) + ", finer than the " + in_cm(report.step_cm) +
                                " the lengths are given to");
  }
}

struct Located {
  std::optional<double> resonance_mhz;
  RealMatch match;  // for the feed at the design frequency, as cut
};

// The design's resonance nearest the design frequency, and the match its feed there asks for.
Outcome<Located> locate(const QuadDimensions& design, const QuadProbe& probe,
                        const FeedLine& line) {
  const double f0 = design.frequency_mhz;
  Located located;
  for (const auto& [reach, points] :
       {std::pair{near_reach, near_points}, {far_reach, far_points}}) {
    const auto swept =
        probe({design}, {f0 * (1.0 - reach), 2.0 * f0 * reach / (points - 1), points});
    if (!swept) return swept.failure();
    if (!swept->front()) return Failure{status_failure, "the design cannot be modelled"};
    const std::vector<PointFigures>& sweep = *swept->front();
    if (reach == near_reach) located.match = design_match(sweep[sweep.size() / 2].feed, f0, line);
    located.resonance_mhz = figures_of(sweep, f0, f0, std::nullopt).resonance_mhz;
    if (located.resonance_mhz) break;
  }
  return located;
}

}  // namespace

double tolerance_step_cm(double frequency_mhz) {
  return frequency_mhz >= vhf_mhz ? 0.1 : 1.0;
}

std::string cut_label(CutPlace cut) {
  if (cut.spacing) return "Spacing " + std::to_string(cut.index + 1);
  return element_label(cut.index);
}

std::optional<double> cut_precision(const CutSensitivity& cut) {
  const auto& a = cut.resonance_precision_cm;
  const auto& b = cut.front_to_back_precision_cm;
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

std::optional<double> precision_steps(double minus, double centre, double plus, double limit) {
  // y(x) - y(0) = a x^2 + b x through the three, x in steps; either way, either side.
  const double a = (plus + minus - 2.0 * centre) / 2.0, b = (plus - minus) / 2.0;
  std::optional<double> nearest;
  for (const double way : {-1.0, 1.0})
    for (const double level : {-limit, limit})
      if (const auto x = first_reach(a, way * b, level); x && (!nearest || *x < *nearest))
        nearest = x;
  if (!nearest || *nearest > most_precision_steps) return std::nullopt;
  return nearest;
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const double at = fraction * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(at));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (at - static_cast<double>(below)) * (values[above] - values[below]);
}

std::vector<std::vector<double>> uniform_errors(int trials, std::size_t count, std::uint64_t seed) {
  // SplitMix64: a generator of a few lines whose every number is fixed by the seed alone,
  // where the standard library's distributions may differ from one library to another.
  std::uint64_t state = seed;
  const auto next = [&state] {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  };
  std::vector<std::vector<double>> errors(static_cast<std::size_t>(std::max(trials, 0)));
  for (auto& trial : errors)
    for (std::size_t i = 0; i < count; ++i)
      trial.push_back(static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0);
  return errors;
}

Outcome<ToleranceReport> cut_tolerance(const ToleranceRequest& request, const QuadProbe& probe) {
  const QuadDimensions& design = request.design;
  const double f0 = design.frequency_mhz;
  ToleranceReport report;
  report.frequency_mhz = f0;
  report.step_cm = tolerance_step_cm(f0);
  const auto located = locate(design, probe, request.line);
  if (!located) return located.failure();
  report.match = located->match;

  // The design, its neighbours on the cut grid (each cut a step shorter, then longer, none
  // out of bounds), then the trials.
  const std::vector<CutPlace> places = cut_places(design);
  const LengthBounds any_length{0.0, std::numeric_limits<double>::infinity()};
  const CutGrid grid{report.step_cm, std::vector<LengthBounds>(design.loop_cm.size(), any_length),
                     std::vector<LengthBounds>(design.spacing_cm.size(), any_length)};
  std::vector<QuadDimensions> variants{design};
  for (QuadDimensions& neighbour : grid_neighbours(grid, design))
    variants.push_back(std::move(neighbour));
  for (const auto& errors : uniform_errors(request.trials, design.loop_cm.size(), request.seed)) {
    QuadDimensions variant = design;
    for (std::size_t i = 0; i < errors.size(); ++i)
      variant.loop_cm[i] += errors[i] * report.step_cm;
    variants.push_back(std::move(variant));
  }
  const auto swept = probe(variants, variant_round(f0, located->resonance_mhz));
  if (!swept) return swept.failure();
  std::vector<ToleranceFigures> figures;
  for (const ProbeSweep& sweep : *swept) {
    if (!sweep) return Failure{status_failure, "a variant of the design cannot be modelled"};
    figures.push_back(figures_of(*sweep, f0, located->resonance_mhz.value_or(f0), report.match));
  }
  report.design = figures[0];
  for (std::size_t c = 0; c < places.size(); ++c)
    report.cuts.push_back(
        sensitivity(places[c], figures[1 + 2 * c], figures[0], figures[2 + 2 * c], report.step_cm));
  report.spread = spread_of(
      {figures.begin() + 1 + 2 * static_cast<std::ptrdiff_t>(places.size()), figures.end()},
      report.step_cm);
  knife_edge_warnings(report);
  return report;
}

}  // namespace quadcalc
