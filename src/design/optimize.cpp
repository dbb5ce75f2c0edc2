#include "design/optimize.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <nlopt.hpp>
#include <thread>

#include "design/check.hpp"
#include "design/cut_grid.hpp"
#include "design/evaluation.hpp"
#include "design/nlopt_library.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// The LN_ algorithms are local and use no derivatives, which a goal computed from simulation runs
// cannot supply.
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
  // Guards the seats and the abandoned flag; both condition variables are used with it.
  std::mutex mutex;
  // posted wakes the caller when a search has a point or has ended; answered wakes the searches.
  std::condition_variable posted, answered;
  struct Seat {
    // In the variables' own units, not in the unit box.
    std::vector<double> point;
    double value = 0.0;
    // True from the moment a point is posted until its value is stored.
    bool waiting = false;
    bool done = false;
  };
  // Sized before the first thread starts and not resized afterwards, so each search can keep using
  // its index.
  std::vector<Seat> seats;
  bool abandoned = false;  // the goal threw: every search is to stop
};

// Thrown inside a search's goal once the meeting is abandoned, to unwind it through NLopt.
struct Abandoned {};

double meet(Meeting& meeting, std::size_t seat, const std::vector<double>& point) {
  std::unique_lock lock(meeting.mutex);
  // A search that arrives after the caller has given up must not post, as nobody would answer it.
  if (meeting.abandoned) throw Abandoned{};
  meeting.seats[seat].point = point;
  meeting.seats[seat].waiting = true;
  meeting.posted.notify_one();
  // answered wakes all the searches together, so each looks at its own seat to see whether its
  // value is there.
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

// One local search from the start, in the unit box the variables are scaled to.
void local_search(const std::vector<SearchVariable>& variables, const SearchLimits& limits,
                  double step_scale, Meeting& meeting, std::size_t seat, LocalSearch& search) {
  const std::size_t n = variables.size();
  nlopt::opt opt(nlopt_algorithm(limits.method), static_cast<unsigned>(n));
  std::vector<double> start(n), steps(n), tolerances(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double range = variables[i].high - variables[i].low;
    start[i] = (variables[i].start - variables[i].low) / range;
    // BOBYQA takes no first step of half the box or more.
    steps[i] = std::min(0.45, step_scale * variables[i].step / range);
    tolerances[i] = variables[i].tolerance / range;
  }
  opt.set_lower_bounds(std::vector<double>(n, 0.0));
  opt.set_upper_bounds(std::vector<double>(n, 1.0));
  opt.set_initial_step(steps);
  opt.set_xtol_abs(tolerances);
  opt.set_ftol_rel(limits.goal_tolerance);
  opt.set_maxeval(limits.max_evaluations);

  std::vector<double> point(n);
  auto objective = [&](const std::vector<double>& u) {
    try {
      for (std::size_t i = 0; i < n; ++i)
        point[i] =
            variables[i].low + std::clamp(u[i], 0.0, 1.0) * (variables[i].high - variables[i].low);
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

// Why the meetings ended, besides every search being done: the goal failed or threw.
struct MeetingEnd {
  std::exception_ptr thrown;
  std::optional<Failure> failure;
};

// On the caller's thread: each time every search still going has posted its point, the goal
// at all of them at once, the values handed back; until the searches are done or the goal
// fails, which abandons them all.
MeetingEnd answer_meetings(Meeting& meeting, const SearchGoal& goal) {
  MeetingEnd end;
  std::unique_lock lock(meeting.mutex);
  while (true) {
    meeting.posted.wait(lock, [&] {
      return std::all_of(meeting.seats.begin(), meeting.seats.end(),
                         [](const auto& seat) { return seat.waiting || seat.done; });
    });
    std::vector<std::size_t> asking;
    std::vector<std::vector<double>> points;
    for (std::size_t k = 0; k < meeting.seats.size(); ++k) {
      if (!meeting.seats[k].waiting) continue;
      asking.push_back(k);
      points.push_back(meeting.seats[k].point);
    }
    if (asking.empty()) return end;
    lock.unlock();
    std::vector<double> values;
    try {
      Outcome<std::vector<double>> answered = goal(points);
      if (answered)
        values = std::move(*answered);
      else
        end.failure = answered.failure();
    } catch (...) {
      end.thrown = std::current_exception();
    }
    lock.lock();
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

// Matches exact lower-case names, with "sbplx" as a second name for Subplex; anything else gives
// an empty result.
std::optional<SearchMethod> search_method_named(std::string_view name) {
  if (name == "bobyqa") return SearchMethod::bobyqa;
  if (name == "cobyla") return SearchMethod::cobyla;
  if (name == "subplex" || name == "sbplx") return SearchMethod::subplex;
  if (name == "nelder-mead") return SearchMethod::nelder_mead;
  return std::nullopt;
}

// These names are for display: search_method_named does not accept them back, because it wants
// lower case.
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
  const MeetingEnd end = answer_meetings(meeting, goal);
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

// Returns the same words that optimize_goal_named accepts, so the two have to change together.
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
      // The numbers fill GoalWeights by position, so reordering its members would silently move
      // the weights. Only the third, fourth and sixth differ between the goals.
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
// Each pass moves one length by one step, so the walk ends at most twelve steps from where it
// began.
constexpr int max_grid_passes = 12;

double wavelength_cm(const QuadDimensions& quad) {
  return wavelength_m(quad.frequency_mhz) * 100.0;
}

}  // namespace

// The loops come first and the spacings after them; design_at and grid_neighbours find lengths by
// this order, so it must not change alone.
std::vector<SearchVariable> design_variables(const OptimizeRequest& request) {
  const QuadDimensions& table = request.table;
  // A quarter of the cutting step, since anything finer is lost in the rounding: 0.25 cm for a
  // resolution of 1 cm.
  const double tolerance = request.resolution_cm / 4.0;
  std::vector<SearchVariable> variables;
  for (const double loop : table.loop_cm)
    variables.push_back({loop, loop * (1.0 - loop_bound_fraction),
                         loop * (1.0 + loop_bound_fraction), loop * loop_step_fraction, tolerance});
  // Without spacing variables neither the search nor the grid steps can move an element along the
  // boom.
  if (request.keep_spacing) return variables;
  const double lambda = wavelength_cm(table);
  const double low = least_spacing_wavelengths * lambda, high = most_spacing_wavelengths * lambda;
  // A table spacing outside the range is moved to its nearest end, as the search has to start
  // inside its box.
  for (const double spacing : table.spacing_cm)
    variables.push_back(
        {std::clamp(spacing, low, high), low, high, spacing_step_wavelengths * lambda, tolerance});
  return variables;
}

DesignPoint design_at(const OptimizeRequest& request, const std::vector<double>& point) {
  DesignPoint design{request.table, 0.0};
  const std::size_t loops = design.quad.loop_cm.size();
  for (std::size_t i = 0; i < loops; ++i) design.quad.loop_cm[i] = point[i];
  if (request.keep_spacing) return design;
  for (std::size_t i = 0; i < design.quad.spacing_cm.size(); ++i)
    design.quad.spacing_cm[i] = point[loops + i];
  // Without a limit of its own, the request may not exceed the table's boom.
  const double limit = request.max_boom_cm.value_or(boom_cm(request.table));
  const double boom = boom_cm(design.quad);
  // A boom that is too long is shrunk to the limit by one common factor, and the excess is
  // reported so that the goal can charge for it. Without the charge, points beyond the limit would
  // score the same as their shrunken twins. With a limit of 500 cm, a boom of 550 cm has an excess
  // of 0.1 and its spacings are multiplied by 0.909.
  if (boom > limit) {
    design.excess_fraction = boom / limit - 1.0;
    for (double& spacing : design.quad.spacing_cm) spacing *= limit / boom;
  }
  return design;
}

CutGrid cut_grid(const OptimizeRequest& request) {
  CutGrid grid;
  grid.resolution_cm = request.resolution_cm;
  grid.boom_limit_cm = request.max_boom_cm.value_or(boom_cm(request.table));
  const std::vector<SearchVariable> variables = design_variables(request);
  for (std::size_t i = 0; i < variables.size(); ++i) {
    const LengthBounds bounds{variables[i].low, variables[i].high};
    if (i < request.table.loop_cm.size()) {
      grid.loops.push_back(bounds);
    } else {
      grid.spacings.push_back(bounds);
    }
  }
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

struct GridWalk {
  QuadDimensions design;
  // Always the figures of the design above; the two are replaced together.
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
  const CutGrid grid = cut_grid(request);
  GridWalk walk;
  walk.design = on_grid(optimum, grid);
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

Outcome<OptimizeResult> optimize_design(NecEngine& engine, const OptimizeRequest& given,
                                        const OptimizeProgressShown& progress) {
  const GoalWeights weights = goal_weights(given.goal);
  OptimizeResult result;
  const EvaluationShape full_shape{given.span_fraction, {}};
  const Outcome<EvaluationFigures> table =
      evaluate_required(engine, given.table, given.options, full_shape, "the table's design");
  if (!table) return table.failure();
  const Outcome<double> shortening = insulation_factor(engine, given.table, given.options);
  if (!shortening) return shortening.failure();
  OptimizeRequest request = given;
  for (double& loop : request.table.loop_cm) loop *= *shortening;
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
    const Outcome<EvaluationFigures> seen =
        evaluate_required(engine, given.table, search_options, search_shape, "the table's design");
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
      search_minimum(design_variables(request), goal, request.limits);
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
