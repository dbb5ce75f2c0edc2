#include "design/optimize.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <nlopt.hpp>
#include <string>
#include <thread>

#include "design/check.hpp"
#include "design/cut_grid.hpp"
#include "design/evaluation.hpp"
#include "design/nlopt_library.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

nlopt::algorithm nlopt_algorithm(SearchMethod method) {
  switch (method) {
    case SearchMethod::cobyla:
      return nlopt::LN_COBYLA;
    case SearchMethod::subplex:
      return nlopt::LN_SBPLX;
    case SearchMethod::nelder_mead:
      return nlopt::LN_NELDERMEAD;
    case SearchMethod::bobyqa:
      break;
  }
  return nlopt::LN_BOBYQA;
}

// Where the local searches, each on a thread of its own, meet the goal on the caller's thread:
// a search posts its point and waits; once every search still going has posted, the caller
// evaluates them all at once and hands the values back.
struct Meeting {
  std::mutex mutex;
  std::condition_variable posted, answered;
  struct Seat {
    std::vector<double> point;
    double value = 0.0;
    bool waiting = false;
    bool done = false;
  };
  std::vector<Seat> seats;
  bool abandoned = false;  // the goal threw: every search is to stop
};

// Thrown inside a search's goal once the meeting is abandoned, to unwind it through NLopt.
struct Abandoned {};

double meet(Meeting& meeting, std::size_t seat, const std::vector<double>& point) {
  std::unique_lock lock(meeting.mutex);
  if (meeting.abandoned) throw Abandoned{};
  meeting.seats[seat].point = point;
  meeting.seats[seat].waiting = true;
  meeting.posted.notify_one();
  meeting.answered.wait(lock, [&] { return !meeting.seats[seat].waiting || meeting.abandoned; });
  if (meeting.abandoned) throw Abandoned{};
  return meeting.seats[seat].value;
}

struct LocalSearch {
  std::vector<double> best;
  double best_goal = std::numeric_limits<double>::infinity();
  int evaluations = 0;
  std::optional<std::string> failure;  // NLopt's own, which ends the search without a result
};

// The variables' starts and first steps in the unit box the searches run in.
std::vector<double> unit_start(const std::vector<SearchVariable>& variables) {
  std::vector<double> start;
  for (const auto& v : variables) start.push_back((v.start - v.low) / (v.high - v.low));
  return start;
}

std::vector<double> unit_steps(const std::vector<SearchVariable>& variables, double step_scale) {
  std::vector<double> steps;
  // BOBYQA takes no first step of half the box or more.
  for (const auto& v : variables)
    steps.push_back(std::min(0.45, step_scale * v.step / (v.high - v.low)));
  return steps;
}

std::vector<double> from_unit(const std::vector<SearchVariable>& variables,
                              const std::vector<double>& u) {
  std::vector<double> point(variables.size());
  for (std::size_t i = 0; i < variables.size(); ++i)
    point[i] =
        variables[i].low + std::clamp(u[i], 0.0, 1.0) * (variables[i].high - variables[i].low);
  return point;
}

// One local search from the start, in the unit box the variables are scaled to.
void local_search(const std::vector<SearchVariable>& variables, const SearchLimits& limits,
                  double step_scale, Meeting& meeting, std::size_t seat, LocalSearch& search) {
  const std::size_t n = variables.size();
  nlopt::opt opt(nlopt_algorithm(limits.method), static_cast<unsigned>(n));
  std::vector<double> start = unit_start(variables), steps = unit_steps(variables, step_scale);
  std::vector<double> tolerances;
  for (const auto& v : variables) tolerances.push_back(v.tolerance / (v.high - v.low));
  opt.set_lower_bounds(std::vector<double>(n, 0.0));
  opt.set_upper_bounds(std::vector<double>(n, 1.0));
  opt.set_initial_step(steps);
  opt.set_xtol_abs(tolerances);
  opt.set_ftol_rel(limits.goal_tolerance);
  opt.set_maxeval(limits.max_evaluations);

  std::vector<double> point(n);
  auto objective = [&](const std::vector<double>& u) {
    try {
      point = from_unit(variables, u);
      ++search.evaluations;
      const double value = meet(meeting, seat, point);
      if (value < search.best_goal) {
        search.best_goal = value;
        search.best = point;
      }
      return value;
    } catch (const Abandoned&) {
      // The meeting knows why the searches end; NLopt is only told to stop.
      throw nlopt::forced_stop();
    }
  };
  using Objective = decltype(objective);
  opt.set_min_objective([](const std::vector<double>& u, std::vector<double>&,
                           void* data) { return (*static_cast<Objective*>(data))(u); },
                        &objective);
  double found = 0.0;
  try {
    opt.optimize(start, found);
  } catch (const nlopt::forced_stop&) {
    // Abandoned: the meeting has the reason.
  } catch (const nlopt::roundoff_limited&) {
    // A goal that no longer changes: the best point so far stands.
  }
}

// Points the goal has been asked already, with their values.
struct KnownPoints {
  std::vector<std::vector<double>> points;
  std::vector<double> values;

  // The value of a point within roundoff of a known one: NLopt unscales its points, so they
  // differ from ours in the last bits, far below the micrometre a deck is written to.
  std::optional<double> find(const std::vector<SearchVariable>& variables,
                             const std::vector<double>& point) const {
    for (std::size_t k = 0; k < points.size(); ++k) {
      bool same = true;
      for (std::size_t i = 0; i < point.size() && same; ++i)
        same = std::abs(points[k][i] - point[i]) <= 1e-9 * (variables[i].high - variables[i].low);
      if (same) return values[k];
    }
    return std::nullopt;
  }
};

// What every BOBYQA search asks first, known before it starts: its start, moved off a bound
// it is within a first step of, then one first step along each variable, then one the other
// way (Powell's first interpolation points, as his code places them). Asked all at once they
// take one round of runs, not one round each, and the searches share their start. Empty for
// another method, and for a start NLopt refuses.
std::vector<std::vector<double>> first_points(const std::vector<SearchVariable>& variables,
                                              const SearchLimits& limits) {
  std::vector<std::vector<double>> points;
  // NLopt refuses a start outside the bounds before it asks for any point.
  const std::vector<double> start = unit_start(variables);
  const bool inside =
      std::all_of(start.begin(), start.end(), [](double u) { return u >= 0.0 && u <= 1.0; });
  if (limits.method != SearchMethod::bobyqa || !inside) return points;
  const auto add = [&](const std::vector<double>& u) {
    const std::vector<double> point = from_unit(variables, u);
    if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
  };
  const std::size_t n = variables.size();
  for (const double scale : limits.step_scales) {
    const std::vector<double> steps = unit_steps(variables, scale);
    std::vector<double> base = start, up(n), down(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double rho = steps[i];
      double& x = base[i];
      double below = -x, above = 1.0 - x;  // the room to each bound
      if (below >= -rho) {
        x = below >= 0.0 ? 0.0 : rho;
        below = below >= 0.0 ? 0.0 : -rho;
        above = 1.0 - x;
      } else if (above <= rho) {
        x = above <= 0.0 ? 1.0 : 1.0 - rho;
        above = above <= 0.0 ? 0.0 : rho;
        below = -x;
      }
      up[i] = above == 0.0 ? -rho : rho;
      down[i] = below == 0.0   ? std::min(2.0 * rho, above)
                : above == 0.0 ? std::max(-2.0 * rho, below)
                               : -rho;
    }
    const auto count = static_cast<std::size_t>(std::max(0, limits.max_evaluations));
    std::vector<std::vector<double>> asked = {base};
    for (const auto* steps_of : {&up, &down})
      for (std::size_t i = 0; i < n; ++i) {
        asked.push_back(base);
        asked.back()[i] += (*steps_of)[i];
      }
    if (asked.size() > count) asked.resize(count);
    for (const auto& u : asked) add(u);
  }
  return points;
}

// Why the meetings ended, besides every search being done: the goal failed or threw.
struct MeetingEnd {
  std::exception_ptr thrown;
  std::optional<Failure> failure;
};

// On the caller's thread: each time every search still going has posted its point, the known
// ones answered at once and the goal at all the others at once, the values handed back; until
// the searches are done or the goal fails, which abandons them all.
MeetingEnd answer_meetings(Meeting& meeting, const SearchGoal& goal,
                           const std::vector<SearchVariable>& variables, const KnownPoints& known) {
  MeetingEnd end;
  std::unique_lock lock(meeting.mutex);
  while (true) {
    meeting.posted.wait(lock, [&] {
      return std::all_of(meeting.seats.begin(), meeting.seats.end(),
                         [](const auto& seat) { return seat.waiting || seat.done; });
    });
    std::vector<std::size_t> asking;
    std::vector<std::vector<double>> points;
    bool answered = false;
    for (std::size_t k = 0; k < meeting.seats.size(); ++k) {
      auto& seat = meeting.seats[k];
      if (!seat.waiting) continue;
      if (const auto value = known.find(variables, seat.point)) {
        seat.value = *value;
        seat.waiting = false;
        answered = true;
        continue;
      }
      asking.push_back(k);
      points.push_back(seat.point);
    }
    if (asking.empty() && !answered) return end;
    std::vector<double> values;
    if (!asking.empty()) {
      lock.unlock();
      try {
        Outcome<std::vector<double>> evaluated = goal(points);
        if (evaluated)
          values = std::move(*evaluated);
        else
          end.failure = evaluated.failure();
      } catch (...) {
        end.thrown = std::current_exception();
      }
      lock.lock();
    }
    if (end.thrown || end.failure) {
      meeting.abandoned = true;
      meeting.answered.notify_all();
      return end;
    }
    for (std::size_t i = 0; i < asking.size(); ++i) {
      meeting.seats[asking[i]].value = values[i];
      meeting.seats[asking[i]].waiting = false;
    }
    meeting.answered.notify_all();
  }
}

}  // namespace

std::optional<SearchMethod> search_method_named(std::string_view name) {
  if (name == "bobyqa") return SearchMethod::bobyqa;
  if (name == "cobyla") return SearchMethod::cobyla;
  if (name == "subplex" || name == "sbplx") return SearchMethod::subplex;
  if (name == "nelder-mead") return SearchMethod::nelder_mead;
  return std::nullopt;
}

const char* search_method_name(SearchMethod method) {
  switch (method) {
    case SearchMethod::cobyla:
      return "COBYLA";
    case SearchMethod::subplex:
      return "Subplex";
    case SearchMethod::nelder_mead:
      return "Nelder-Mead";
    case SearchMethod::bobyqa:
      break;
  }
  return "BOBYQA";
}

Outcome<SearchResult> search_minimum(const std::vector<SearchVariable>& variables,
                                     const SearchGoal& goal, const SearchLimits& limits) {
  if (Checked loaded = load_nlopt(); !loaded) return loaded.failure();
  KnownPoints known;
  known.points = first_points(variables, limits);
  if (!known.points.empty()) {
    Outcome<std::vector<double>> values = goal(known.points);
    if (!values) return values.failure();
    known.values = std::move(*values);
  }
  const std::size_t count = limits.step_scales.size();
  Meeting meeting;
  meeting.seats.resize(count);
  std::vector<LocalSearch> searches(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  std::vector<std::exception_ptr> failed(count);
  // A thread that cannot start (memory or threads run out) abandons those already going,
  // which are joined before the exception goes on to the session's owner.
  const auto abandon = [&] {
    {
      const std::lock_guard lock(meeting.mutex);
      meeting.abandoned = true;
    }
    meeting.answered.notify_all();
    for (auto& thread : threads) thread.join();
  };
  for (std::size_t k = 0; k < count; ++k) {
    try {
      threads.emplace_back([&, k] {
        try {
          local_search(variables, limits, limits.step_scales[k], meeting, k, searches[k]);
        } catch (const std::bad_alloc&) {
          failed[k] = std::current_exception();
        } catch (const std::exception& failure) {
          // NLopt's own failure (bad arguments, a generic failure) ends the search without a
          // result, which is not to be mistaken for a finished one.
          searches[k].failure = std::string("the search failed in NLopt: ") + failure.what();
        }
        const std::lock_guard lock(meeting.mutex);
        meeting.seats[k].done = true;
        meeting.posted.notify_one();
      });
    } catch (...) {
      abandon();
      throw;
    }
  }
  const MeetingEnd end = answer_meetings(meeting, goal, variables, known);
  for (auto& thread : threads) thread.join();
  if (end.thrown) std::rethrow_exception(end.thrown);
  if (end.failure) return *end.failure;
  for (const auto& exception : failed)
    if (exception) std::rethrow_exception(exception);
  for (const LocalSearch& search : searches)
    if (search.failure) return Failure{status_failure, *search.failure};

  SearchResult result;
  result.best_goal = std::numeric_limits<double>::infinity();
  for (const auto& search : searches) {
    result.evaluations += search.evaluations;
    result.goals.push_back(search.best_goal);
    // Ties go to the earlier search, so that the choice never depends on timing.
    if (search.best_goal < result.best_goal) {
      result.best_goal = search.best_goal;
      result.best = search.best;
    }
  }
  // Only a goal that is never a number leaves every search without a best point.
  if (result.best.empty())
    return Failure{status_failure, "the search found no point whose goal is a number"};
  return result;
}

std::optional<OptimizeGoal> optimize_goal_named(std::string_view name) {
  if (name == "balanced") return OptimizeGoal::balanced;
  if (name == "gain") return OptimizeGoal::gain;
  if (name == "fb") return OptimizeGoal::front_to_back;
  if (name == "swr") return OptimizeGoal::swr;
  return std::nullopt;
}

const char* optimize_goal_name(OptimizeGoal goal) {
  switch (goal) {
    case OptimizeGoal::gain:
      return "gain";
    case OptimizeGoal::front_to_back:
      return "fb";
    case OptimizeGoal::swr:
      return "swr";
    case OptimizeGoal::balanced:
      break;
  }
  return "balanced";
}

GoalWeights goal_weights(OptimizeGoal goal) {
  // The resonance, the matched SWR and the gain's floor weigh alike in every goal: they are
  // the targets; the goals differ in what they chase beyond them.
  switch (goal) {
    case OptimizeGoal::gain:
      return {1.0, 1.0, 0.3, 0.3, 1.0, 1.5};
    case OptimizeGoal::front_to_back:
      return {1.0, 1.0, 0.3, 3.0, 1.0, 0.1};
    case OptimizeGoal::swr:
      return {1.0, 1.0, 5.0, 0.3, 1.0, 0.1};
    case OptimizeGoal::balanced:
      break;
  }
  return {1.0, 1.0, 1.0, 1.0, 1.0, 0.3};
}

GoalTerms goal_terms(const EvaluationFigures& figures, double table_gain_dbi, const FeedLine& line,
                     const GoalWeights& weights) {
  // An SWR nothing can match stands for a very bad one, so that the sum stays a number.
  const auto bounded = [](double value) { return std::isfinite(value) ? value : 1e3; };
  const auto& at = figures.at;
  const RealMatch match = design_match(at.feed, at.frequency_mhz, line, Lengths::exact);
  const auto through = [&](const PointFigures& point) {
    return bounded(swr_through(match, point.feed, point.frequency_mhz)) - 1.0;
  };
  GoalTerms terms;
  const double resistance = std::max(std::abs(at.feed.real()), 1.0);
  const double detuning = at.feed.imag() / resistance / 0.1;
  terms.resonance = weights.resonance * detuning * detuning;
  const double at_swr = bounded(match.swr) - 1.0;
  terms.matched_swr = weights.matched_swr * (at_swr / 0.2) * (at_swr / 0.2);
  const double below = through(figures.below);
  const double above = through(figures.above);
  terms.span_swr = weights.span_swr * (below * below + above * above) / 2.0 / (0.5 * 0.5);
  terms.front_to_back =
      weights.front_to_back * std::max(0.0, front_to_back_cap_db - at.front_to_back_db) / 10.0;
  // The floor sits 0.1 dB inside the allowance, so that the rounding cannot take it under.
  const double loss = std::max(0.0, table_gain_dbi - (allowed_gain_loss_db - 0.1) - at.gain_dbi);
  terms.gain_loss = weights.gain_loss * (loss / 0.1) * (loss / 0.1);
  terms.gain = weights.gain * std::max(0.0, table_gain_dbi + 2.0 - at.gain_dbi);
  terms.total = terms.resonance + terms.matched_swr + terms.span_swr + terms.front_to_back +
                terms.gain_loss + terms.gain;
  return terms;
}

namespace {

// The first steps: a percent of a loop, two hundredths of a wavelength of spacing.
constexpr double loop_step_fraction = 0.01;
constexpr double spacing_step_wavelengths = 0.02;
// The boom's penalty per squared fraction too long; steep, so that the search keeps inside.
constexpr double boom_penalty = 1000.0;
// A candidate that cannot be modelled is worse than any that can.
constexpr double unmodelled_goal = 1e4;
// Each pass evaluates every neighbour at once; the rounding costs little that more passes
// than this would win back.
constexpr int max_grid_passes = 4;

double wavelength_cm(const QuadDimensions& quad) {
  return wavelength_m(quad.frequency_mhz) * 100.0;
}

}  // namespace

namespace {

// A run of this many lengths or more (the directors' loops, the spacings between directors) is
// searched as a smooth taper of three numbers, not one number each: a long boom's directors
// differ little from their neighbours, and BOBYQA's work grows with the square of its
// variables.
constexpr std::size_t least_tapered = 4;
// The taper's bow, at the middle of the run, against its ends' reach.
constexpr double bow_share = 0.5;
constexpr double spacing_taper_reach = 0.4;

// Where the lengths of a quad sit in the search: each free length one variable, each tapered
// run three (its first length's change, its last's and a bow between them, each a fraction of
// the table's length).
struct Layout {
  std::size_t loops = 0;
  bool loop_taper = false;     // the directors' loops
  bool spacing_taper = false;  // the spacings from director 1 on
};

Layout layout_of(const OptimizeRequest& request) {
  const std::size_t loops = request.table.loop_cm.size();
  const std::size_t directors = loops > 2 ? loops - 2 : 0;
  return {loops, directors >= least_tapered,
          !request.keep_spacing && directors >= least_tapered + 1};
}

// The change of a tapered run's length at position t (0 at its first, 1 at its last).
double taper_at(const double* taper, double t) {
  return taper[0] * (1.0 - t) + taper[1] * t + taper[2] * 4.0 * t * (1.0 - t);
}

// Lengths [from, count) of lengths follow the taper's three numbers at taper.
void apply_taper(std::vector<double>& lengths, std::size_t from, const double* taper) {
  const std::size_t count = lengths.size() - from;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(count - 1);
    lengths[from + i] *= 1.0 + taper_at(taper, t);
  }
}

void add_taper(std::vector<SearchVariable>& variables, double start, double reach, double step,
               double tolerance) {
  variables.push_back({start, -reach, reach, step, tolerance});
  variables.push_back({start, -reach, reach, step, tolerance});
  variables.push_back({0.0, -bow_share * reach, bow_share * reach, step, tolerance});
}

double mean_of(const std::vector<double>& values, std::size_t from) {
  double sum = 0.0;
  for (std::size_t i = from; i < values.size(); ++i) sum += values[i];
  return sum / static_cast<double>(values.size() - from);
}

}  // namespace

std::vector<std::size_t> stepped_lengths(const OptimizeRequest& request) {
  const Layout layout = layout_of(request);
  const std::size_t spacings = request.keep_spacing ? 0 : request.table.spacing_cm.size();
  std::vector<std::size_t> lengths;
  for (std::size_t i = 0; i < (layout.loop_taper ? 2 : layout.loops); ++i) lengths.push_back(i);
  for (std::size_t i = 0; i < (layout.spacing_taper ? 2 : spacings); ++i)
    lengths.push_back(layout.loops + i);
  return lengths;
}

std::vector<SearchVariable> design_variables(const OptimizeRequest& request, double loop_scale) {
  const QuadDimensions& table = request.table;
  const Layout layout = layout_of(request);
  const double tolerance = request.resolution_cm / 4.0;
  std::vector<SearchVariable> variables;
  const std::size_t free_loops = layout.loop_taper ? 2 : layout.loops;
  for (std::size_t i = 0; i < free_loops; ++i) {
    const double loop = table.loop_cm[i];
    variables.push_back({loop * loop_scale, loop * (1.0 - loop_bound_fraction),
                         loop * (1.0 + loop_bound_fraction), loop * loop_step_fraction, tolerance});
  }
  if (layout.loop_taper)
    add_taper(variables, loop_scale - 1.0, loop_bound_fraction, loop_step_fraction,
              tolerance / mean_of(table.loop_cm, 2));
  if (request.keep_spacing) return variables;
  const double lambda = wavelength_cm(table);
  const double low = least_spacing_wavelengths * lambda, high = most_spacing_wavelengths * lambda;
  const std::size_t free_spacings = layout.spacing_taper ? 2 : table.spacing_cm.size();
  for (std::size_t i = 0; i < free_spacings; ++i)
    variables.push_back({std::clamp(table.spacing_cm[i], low, high), low, high,
                         spacing_step_wavelengths * lambda, tolerance});
  if (layout.spacing_taper) {
    const double mean = mean_of(table.spacing_cm, 2);
    add_taper(variables, 0.0, spacing_taper_reach, spacing_step_wavelengths * lambda / mean,
              tolerance / mean);
  }
  return variables;
}

DesignPoint design_at(const OptimizeRequest& request, const std::vector<double>& point) {
  const Layout layout = layout_of(request);
  DesignPoint design{request.table, 0.0};
  QuadDimensions& quad = design.quad;
  std::size_t k = 0;
  const std::size_t free_loops = layout.loop_taper ? 2 : layout.loops;
  for (std::size_t i = 0; i < free_loops; ++i) quad.loop_cm[i] = point[k++];
  if (layout.loop_taper) {
    apply_taper(quad.loop_cm, 2, &point[k]);
    k += 3;
  }
  if (request.keep_spacing) return design;
  const std::size_t free_spacings = layout.spacing_taper ? 2 : quad.spacing_cm.size();
  for (std::size_t i = 0; i < free_spacings; ++i) quad.spacing_cm[i] = point[k++];
  if (layout.spacing_taper) {
    apply_taper(quad.spacing_cm, 2, &point[k]);
    const double lambda = wavelength_cm(quad);
    for (std::size_t i = 2; i < quad.spacing_cm.size(); ++i)
      quad.spacing_cm[i] = std::clamp(quad.spacing_cm[i], least_spacing_wavelengths * lambda,
                                      most_spacing_wavelengths * lambda);
  }
  const double limit = request.max_boom_cm.value_or(boom_cm(request.table));
  const double boom = boom_cm(quad);
  if (boom > limit) {
    design.excess_fraction = boom / limit - 1.0;
    for (double& spacing : quad.spacing_cm) spacing *= limit / boom;
  }
  return design;
}

CutGrid cut_grid(const OptimizeRequest& request) {
  const QuadDimensions& table = request.table;
  CutGrid grid;
  grid.resolution_cm = request.resolution_cm;
  grid.boom_limit_cm = request.max_boom_cm.value_or(boom_cm(table));
  for (const double loop : table.loop_cm)
    grid.loops.push_back({loop * (1.0 - loop_bound_fraction), loop * (1.0 + loop_bound_fraction)});
  if (request.keep_spacing) return grid;
  const double lambda = wavelength_cm(table);
  for (std::size_t i = 0; i < table.spacing_cm.size(); ++i)
    grid.spacings.push_back(
        {least_spacing_wavelengths * lambda, most_spacing_wavelengths * lambda});
  return grid;
}

namespace {

Probe evaluation_probe(const QuadDimensions& quad, const ModelOptions& options,
                       const EvaluationShape& shape) {
  const PatternCut cut = options.height_m && shape.theta_deg
                             ? front_and_back_at(*shape.theta_deg)
                             : front_and_back_cut(options.height_m.has_value());
  return probe_around(quad.frequency_mhz, shape.span_fraction, 3, {cut});
}

}  // namespace

Outcome<std::vector<std::optional<EvaluationFigures>>> evaluate_designs(
    NecEngine& engine, const std::vector<QuadDimensions>& quads, const ModelOptions& options,
    const EvaluationShape& shape) {
  std::vector<ProbeRequest> requests;
  std::vector<std::size_t> modelled;
  for (std::size_t i = 0; i < quads.size(); ++i) {
    const Outcome<QuadDeck> deck = make_nec_deck(quads[i], options);
    if (!deck) continue;
    requests.push_back({deck->structure, evaluation_probe(quads[i], options, shape),
                        point_cost(deck->total_segments), "optimize",
                        "candidate-" + std::to_string(i)});
    modelled.push_back(i);
  }
  const auto evaluated = evaluate(engine, std::move(requests));
  if (!evaluated) return evaluated.failure();
  std::vector<std::optional<EvaluationFigures>> figures(quads.size());
  for (std::size_t k = 0; k < modelled.size(); ++k) {
    const std::vector<PointFigures>& at = (*evaluated)[k];
    if (at.size() == 3) figures[modelled[k]] = EvaluationFigures{at[0], at[1], at[2]};
  }
  return figures;
}

Outcome<std::optional<EvaluationFigures>> evaluate_design(NecEngine& engine,
                                                          const QuadDimensions& quad,
                                                          const ModelOptions& options,
                                                          const EvaluationShape& shape) {
  Outcome<std::vector<std::optional<EvaluationFigures>>> figures =
      evaluate_designs(engine, {quad}, options, shape);
  if (!figures) return figures.failure();
  return figures->front();
}

namespace {

// The one design that must be modelled for the search to go on: the table's, the rounded one.
Outcome<EvaluationFigures> evaluate_required(NecEngine& engine, const QuadDimensions& quad,
                                             const ModelOptions& options,
                                             const EvaluationShape& shape, const char* which) {
  const Outcome<std::optional<EvaluationFigures>> figures =
      evaluate_design(engine, quad, options, shape);
  if (!figures) return figures.failure();
  if (!*figures) return Failure{status_failure, std::string(which) + " cannot be modelled"};
  return **figures;
}

}  // namespace

namespace {

// The grid the walk steps on: only the lengths the search took alone. The lengths of a taper
// moved together in the search, and a centimetre of one of them alone is below what the goal
// tells from its own noise; they are held where the rounding put them.
CutGrid walked_grid(const OptimizeRequest& request, const QuadDimensions& rounded) {
  CutGrid grid = cut_grid(request);
  std::vector<bool> stepped(grid.loops.size() + grid.spacings.size(), false);
  for (const std::size_t i : stepped_lengths(request)) stepped[i] = true;
  for (std::size_t i = 0; i < grid.loops.size(); ++i)
    if (!stepped[i]) grid.loops[i] = {rounded.loop_cm[i], rounded.loop_cm[i]};
  for (std::size_t i = 0; i < grid.spacings.size(); ++i)
    if (!stepped[grid.loops.size() + i])
      grid.spacings[i] = {rounded.spacing_cm[i], rounded.spacing_cm[i]};
  return grid;
}

struct GridWalk {
  QuadDimensions design;
  EvaluationFigures figures;
  int evaluations = 0;
};

// On the cut grid: the rounded optimum (its boom shortened back within the limit where the
// rounding lengthened it), then single steps of one length while one improves the goal, all
// the neighbours of a point evaluated at once, on the model asked for.
Outcome<GridWalk> walk_grid(NecEngine& engine, const OptimizeRequest& request,
                            const QuadDimensions& optimum, double table_gain_dbi,
                            const std::function<void(double)>& counted) {
  const GoalWeights weights = goal_weights(request.goal);
  const EvaluationShape shape{request.span_fraction, {}};
  const auto goal = [&](const EvaluationFigures& figures) {
    return goal_terms(figures, table_gain_dbi, request.line, weights).total;
  };
  GridWalk walk;
  walk.design = on_grid(optimum, cut_grid(request));
  const CutGrid grid = walked_grid(request, walk.design);
  const Outcome<EvaluationFigures> start =
      evaluate_required(engine, walk.design, request.options, shape, "the rounded design");
  if (!start) return start.failure();
  walk.figures = *start;
  walk.evaluations = 1;
  double current_goal = goal(walk.figures);
  counted(current_goal);
  for (int pass = 0; pass < max_grid_passes; ++pass) {
    const auto neighbours = grid_neighbours(grid, walk.design);
    const auto evaluated = evaluate_designs(engine, neighbours, request.options, shape);
    if (!evaluated) return evaluated.failure();
    const auto& figures = *evaluated;
    walk.evaluations += static_cast<int>(neighbours.size());
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < neighbours.size(); ++i) {
      if (!figures[i]) continue;
      const double value = goal(*figures[i]);
      counted(value);
      // Ties go to the earlier neighbour, and a step must gain, so that the walk ends.
      if (value < current_goal - 1e-9) {
        current_goal = value;
        best = i;
      }
    }
    if (!best) break;
    walk.design = neighbours[*best];
    walk.figures = *figures[*best];
  }
  return walk;
}

}  // namespace

int optimize_evaluation_bound(const OptimizeRequest& request) {
  // The table's design twice (over ground once more on the search's model), the searches, the
  // rounded design and the grid's passes.
  const auto steps = static_cast<int>(stepped_lengths(request).size());
  return 2 + static_cast<int>(request.limits.step_scales.size()) * request.limits.max_evaluations +
         1 + max_grid_passes * 2 * steps;
}

Outcome<double> insulation_factor(NecEngine& engine, const QuadDimensions& table,
                                  const ModelOptions& options) {
  if (!options.wire.insulated()) return 1.0;
  constexpr double search_fraction = 0.10;
  constexpr int search_points = 21;
  ModelOptions bare = options;
  bare.wire.insulation_mm = 0.0;
  std::vector<ProbeRequest> requests;
  for (const ModelOptions* wire : {&options, static_cast<const ModelOptions*>(&bare)}) {
    const Outcome<QuadDeck> deck = make_nec_deck(table, *wire);
    if (!deck) return deck.failure();
    const double cost = point_cost(deck->total_segments);
    requests.push_back({deck->structure,
                        probe_around(table.frequency_mhz, search_fraction, search_points, {}), cost,
                        "search", wire == &bare ? "bare-search" : "insulated-search"});
  }
  const Outcome<std::vector<NecOutput>> outputs = run_probes(engine, std::move(requests));
  if (!outputs) return outputs.failure();
  std::optional<double> resonance[2];
  for (std::size_t i = 0; i < 2; ++i) {
    Curve reactance;
    for (const FrequencyResult& result : (*outputs)[i].frequencies)
      if (result.feed_impedance)
        reactance.push_back({result.frequency_mhz, result.feed_impedance->imag()});
    resonance[i] = zero_crossing(reactance, table.frequency_mhz);
  }
  if (!resonance[0] || !resonance[1]) return 1.0;
  return *resonance[0] / *resonance[1];
}

Outcome<OptimizeResult> optimize_design(NecEngine& engine, const OptimizeRequest& request,
                                        const OptimizeProgressShown& progress) {
  const GoalWeights weights = goal_weights(request.goal);
  OptimizeResult result;
  const EvaluationShape full_shape{request.span_fraction, {}};
  const Outcome<EvaluationFigures> table =
      evaluate_required(engine, request.table, request.options, full_shape, "the table's design");
  if (!table) return table.failure();
  const Outcome<double> shortening = insulation_factor(engine, request.table, request.options);
  if (!shortening) return shortening.failure();
  result.table_figures = *table;
  result.table_terms = goal_terms(*table, table->at.gain_dbi, request.line, weights);
  OptimizeProgress shown{1, result.table_terms.total};
  const std::function<void(double)> counted = [&](double value) {
    ++shown.evaluations;
    shown.best_goal = std::min(shown.best_goal, value);
    if (progress) progress(shown);
  };

  // Over real ground the search runs on the reflection-coefficient model, at the table's
  // take-off angle, about four times cheaper than Sommerfeld's; the grid steps below, on the
  // model asked for, take back the difference.
  ModelOptions search_options = request.options;
  EvaluationShape search_shape = full_shape;
  double search_gain = table->at.gain_dbi;
  if (request.options.height_m) {
    search_shape.theta_deg = table->at.theta_deg;
    search_options.fast_ground = true;
    const Outcome<EvaluationFigures> seen = evaluate_required(engine, request.table, search_options,
                                                              search_shape, "the table's design");
    if (!seen) return seen.failure();
    search_gain = seen->at.gain_dbi;
    counted(goal_terms(*seen, search_gain, request.line, weights).total);
  }
  const auto goal =
      [&](const std::vector<std::vector<double>>& points) -> Outcome<std::vector<double>> {
    std::vector<DesignPoint> designs;
    std::vector<QuadDimensions> quads;
    for (const auto& point : points) {
      designs.push_back(design_at(request, point));
      quads.push_back(designs.back().quad);
    }
    const auto evaluated = evaluate_designs(engine, quads, search_options, search_shape);
    if (!evaluated) return evaluated.failure();
    const auto& figures = *evaluated;
    std::vector<double> values;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double excess = designs[i].excess_fraction;
      values.push_back(figures[i]
                           ? goal_terms(*figures[i], search_gain, request.line, weights).total +
                                 boom_penalty * excess * excess
                           : unmodelled_goal);
      counted(values.back());
    }
    return values;
  };
  const Outcome<SearchResult> search =
      search_minimum(design_variables(request, *shortening), goal, request.limits);
  if (!search) return search.failure();
  result.search_evaluations = search->evaluations;
  result.optimum = design_at(request, search->best).quad;

  const Outcome<GridWalk> walked =
      walk_grid(engine, request, result.optimum, table->at.gain_dbi, counted);
  if (!walked) return walked.failure();
  const GridWalk& walk = *walked;
  result.grid_evaluations = walk.evaluations;
  result.rounded = walk.design;
  result.rounded_figures = walk.figures;
  result.rounded_terms = goal_terms(walk.figures, table->at.gain_dbi, request.line, weights);
  return result;
}

}  // namespace quadcalc
