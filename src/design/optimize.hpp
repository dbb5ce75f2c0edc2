// The optimizer: the table's quad searched in nec2c for the cut lengths and spacings that put
// its performance on the design frequency.
//
// Two halves. A search that knows nothing of quads (a list of lengths with bounds, a goal to
// make small, NLopt underneath), which the multiband design reuses; and the quad's own part:
// its variables, its goal as a function of a few figures, one adapter that runs a candidate in
// nec2c, and the rounding to what a builder cuts.
#pragma once

#include <complex>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/curves.hpp"
#include "design/cut_grid.hpp"
#include "design/evaluation.hpp"
#include "design/match.hpp"
#include "design/quad_model.hpp"
#include "nec/engine.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// ---- The search ----

// One length to search, in whatever unit the model takes: where it starts, its bounds, the
// first step to take from the start, and the change below which it no longer matters.
struct SearchVariable {
  double start = 0.0;
  double low = 0.0;
  double high = 0.0;
  double step = 0.0;
  double tolerance = 0.0;
};

// NLopt's derivative-free local methods that take bounds.
enum class SearchMethod { bobyqa, cobyla, subplex, nelder_mead };

std::optional<SearchMethod> search_method_named(std::string_view name);
const char* search_method_name(SearchMethod method);  // "BOBYQA", "COBYLA", ...

// The search stops on counts and tolerances only, never on time, so that the same inputs give
// the same answer however fast the machine is.
struct SearchLimits {
  SearchMethod method = SearchMethod::bobyqa;
  int max_evaluations = 300;     // for each local search
  double goal_tolerance = 1e-7;  // relative change of the goal
  // One local search from the start for each of these scales of the first steps, all at
  // once: a longer first step reaches other valleys of a goal that has several.
  std::vector<double> step_scales = {1.0, 2.0, 4.0, 8.0};
};

struct SearchResult {
  std::vector<double> best;
  double best_goal = 0.0;
  int evaluations = 0;        // of all the local searches together
  std::vector<double> goals;  // the best of each local search, in the order of the scales
};

// The goal at several points at once, one value each in the same order. The local searches
// ask together, so that the goal can evaluate their points side by side; what each one sees
// depends only on the values, never on timing. A failure from it (nec2c failing) ends every
// search and is search_minimum's; so does an exception (an interruption), which comes out of
// search_minimum as it was thrown.
using SearchGoal =
    std::function<Outcome<std::vector<double>>(const std::vector<std::vector<double>>&)>;

Outcome<SearchResult> search_minimum(const std::vector<SearchVariable>& variables,
                                     const SearchGoal& goal, const SearchLimits& limits);

// ---- The quad's goal ----

enum class OptimizeGoal { balanced, gain, front_to_back, swr };

std::optional<OptimizeGoal> optimize_goal_named(std::string_view name);
const char* optimize_goal_name(OptimizeGoal goal);  // "balanced", "gain", "fb", "swr"

// What one evaluation measures: the feed, the forward gain and the front-to-back at the
// design frequency and at the edges of the span around it.
struct EvaluationFigures {
  PointFigures below;
  PointFigures at;
  PointFigures above;
};

// How much each term weighs; goal_weights gives each --goal's.
struct GoalWeights {
  double resonance = 0.0;      // (X / R at F, over 0.1)^2
  double matched_swr = 0.0;    // (SWR at F through the advised match as cut - 1, over 0.2)^2
  double span_swr = 0.0;       // mean of (SWR at the span's edges with that match - 1, over 0.5)^2
  double front_to_back = 0.0;  // (the cap - F/B at F) / 10 dB, nothing above the cap
  double gain_loss = 0.0;      // (dB below the table's gain less 0.3 dB, over 0.1)^2
  double gain = 0.0;           // dB below the table's gain + 2 dB, over 1 dB
};
GoalWeights goal_weights(OptimizeGoal goal);

// F/B beyond this is a deep null that moves with every centimetre; chasing it costs gain and
// bandwidth for nothing a builder can keep.
inline constexpr double front_to_back_cap_db = 30.0;
inline constexpr double allowed_gain_loss_db = 0.3;

// Each term as weighed, and their sum.
struct GoalTerms {
  double resonance = 0.0;
  double matched_swr = 0.0;
  double span_swr = 0.0;
  double front_to_back = 0.0;
  double gain_loss = 0.0;
  double gain = 0.0;
  double total = 0.0;
};

// The match is the one advised for the feed at F on the feed line, made of sold lines, and the
// span's SWR is through it: the search may move the feed to where a sold match serves it best.
// Its lines are of their exact lengths, so that the goal does not step with each centimetre.
GoalTerms goal_terms(const EvaluationFigures& figures, double table_gain_dbi, const FeedLine& line,
                     const GoalWeights& weights);

// ---- The quad's variables ----

struct OptimizeRequest {
  QuadDimensions table;  // the start, and the reference the bounds are taken from
  ModelOptions options;  // segments_per_side fixed, so that every candidate is meshed alike
  FeedLine line = default_feed_line();
  double span_fraction = 0.005;  // the SWR is weighed at F (1 -+ this)
  OptimizeGoal goal = OptimizeGoal::balanced;
  std::optional<double> max_boom_cm;  // the table's boom when empty
  bool keep_spacing = false;
  double resolution_cm = 1.0;  // what the builder cuts to
  SearchLimits limits;
};

inline constexpr double loop_bound_fraction = 0.08;
inline constexpr double least_spacing_wavelengths = 0.05;
inline constexpr double most_spacing_wavelengths = 0.35;

// Every loop, then every spacing unless they are kept.
std::vector<SearchVariable> design_variables(const OptimizeRequest& request);

// The quad at a point of the variables. A boom longer than allowed is shortened in proportion;
// excess_fraction says by how much it was too long, for the goal's penalty.
struct DesignPoint {
  QuadDimensions quad;
  double excess_fraction = 0.0;
};
DesignPoint design_at(const OptimizeRequest& request, const std::vector<double>& point);

// The request's cut grid: its resolution, the variables' bounds and the boom's limit.
CutGrid cut_grid(const OptimizeRequest& request);

// ---- Running it ----

// The run that gives the goal's figures: three frequencies (F and the span's edges), and the
// pattern in two directions, forward and backward. In free space those lie along the boom;
// over ground at the given elevation, or, without one, wherever the forward maximum is in a
// scan of the elevation a degree at a time.
struct EvaluationShape {
  double span_fraction = 0.005;
  std::optional<double> theta_deg;
};

// A candidate's evaluation: its deck probed at F and the span's edges through the one
// evaluation. Empty when the candidate cannot be modelled (wires that touch, a loop into the
// ground); a failure is the engine's (nec2c's, with its status).
Outcome<std::optional<EvaluationFigures>> evaluate_design(NecEngine& engine,
                                                          const QuadDimensions& quad,
                                                          const ModelOptions& options,
                                                          const EvaluationShape& shape);

// Several candidates at once, each in its own job, so that the cores share them.
Outcome<std::vector<std::optional<EvaluationFigures>>> evaluate_designs(
    NecEngine& engine, const std::vector<QuadDimensions>& quads, const ModelOptions& options,
    const EvaluationShape& shape);

// Of insulated wire, the table's feed resonance with the insulation over that without it, from
// one search of each over +-10 %: what the insulation shortens the loops by. 1 for bare wire,
// or where either search finds no resonance. The search starts from the table's loops times
// this, so that it looks for the same design cut from the insulated wire.
Outcome<double> insulation_factor(NecEngine& engine, const QuadDimensions& table,
                                  const ModelOptions& options);

struct OptimizeProgress {
  int evaluations = 0;
  double best_goal = 0.0;
};
using OptimizeProgressShown = std::function<void(const OptimizeProgress&)>;

struct OptimizeResult {
  QuadDimensions optimum;  // as the search left it
  QuadDimensions rounded;  // to the resolution, then improved on that grid
  EvaluationFigures table_figures;
  EvaluationFigures rounded_figures;
  GoalTerms table_terms;
  GoalTerms rounded_terms;
  int search_evaluations = 0;
  int grid_evaluations = 0;
};

// Starts from the table, searches, rounds and steps on the cut grid while a step improves the
// goal. A failure is nec2c's (with its status) or a design that cannot be modelled (1, said
// without a prefix); an interruption (NecInterrupted) passes through.
Outcome<OptimizeResult> optimize_design(NecEngine& engine, const OptimizeRequest& request,
                                        const OptimizeProgressShown& progress = {});

}  // namespace quadcalc
