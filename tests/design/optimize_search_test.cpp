// The optimizer's search and its walk on the cut grid, run on an engine whose quad has a known
// answer (tests/support/toy_quad.hpp): fast, and without nec2c.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "design/optimize.hpp"
#include "support/recorded_engine.hpp"
#include "support/toy_quad.hpp"

namespace quadcalc {
namespace {

OptimizeRequest request_of(const ModelOptions& options) {
  OptimizeRequest request;
  request.table = {28.5, {1123, 1053}, {211}};
  request.options = options;
  request.options.segments_per_side = 11;
  request.limits.max_evaluations = 120;
  return request;
}

double goal_of(const OptimizeRequest& request, const OptimizeResult& result,
               const EvaluationFigures& figures) {
  return goal_terms(figures, result.table_figures.at.gain_dbi, request.line,
                    goal_weights(request.goal))
      .total;
}

TEST(OptimizeOnAToyQuad, TheSearchFindsTheResonanceAndTheWalkEndsOnAGridMinimum) {
  const ToyQuad toy;
  RecordedEngine engine([&](const NecJob& job) { return toy.output_of(job); });
  const OptimizeRequest request = request_of({});
  const Outcome<OptimizeResult> result = optimize_design(engine, request);
  ASSERT_TRUE(result) << result.failure().message;

  const double resonant_cm = toy.resonant_wavelengths * wavelength_m(28.5) * 100.0;
  EXPECT_NEAR(result->rounded.loop_cm[1], resonant_cm, 2.0);
  EXPECT_NEAR(result->rounded.loop_cm[0] / result->rounded.loop_cm[1], toy.best_ratio, 0.01);
  EXPECT_LE(boom_cm(result->rounded), 211.0) << "within the table's boom";
  EXPECT_EQ(result->rounded.loop_cm[1], std::round(result->rounded.loop_cm[1])) << "as cut";
  EXPECT_LT(result->rounded_terms.total, result->table_terms.total);
  EXPECT_GT(result->grid_evaluations, 1);

  // No neighbour on the grid is better than where the walk stopped.
  const auto neighbours = grid_neighbours(cut_grid(request), result->rounded);
  ASSERT_FALSE(neighbours.empty());
  const auto figures = evaluate_designs(engine, neighbours, request.options, {0.005, {}});
  ASSERT_TRUE(figures);
  const double stopped = goal_of(request, *result, result->rounded_figures);
  for (std::size_t i = 0; i < neighbours.size(); ++i) {
    ASSERT_TRUE((*figures)[i]);
    EXPECT_GE(goal_of(request, *result, *(*figures)[i]), stopped - 1e-9) << "neighbour " << i;
  }
  for (const NecJob& job : engine.jobs_run) EXPECT_EQ(job.frequency_count, 3) << job.name;
}

// Over real ground the search runs on the cheap reflection-coefficient ground at the table's
// elevation; the grid walk takes back the Sommerfeld model asked for.
TEST(OptimizeOnAToyQuad, OverGroundTheSearchRunsOnTheFastGroundAndTheWalkOnTheOneAsked) {
  const ToyQuad toy;
  RecordedEngine engine([&](const NecJob& job) { return toy.output_of(job); });
  ModelOptions options;
  options.height_m = 12.0;
  OptimizeRequest request = request_of(options);
  request.keep_spacing = true;
  ASSERT_TRUE(optimize_design(engine, request));
  int fast = 0, sommerfeld = 0;
  for (const NecJob& job : engine.jobs_run) {
    ASSERT_EQ(job.pattern_cards.size(), 1u);
    if (job.structure.find("\nGN 0 ") != std::string::npos) {
      ++fast;
      EXPECT_EQ(job.pattern_cards[0], "RP 0 1 2 1000 90 0 0 180") << "at the table's elevation";
    } else {
      ++sommerfeld;
      EXPECT_NE(job.structure.find("\nGN 2 "), std::string::npos);
      EXPECT_EQ(job.pattern_cards[0], "RP 0 91 2 1000 0 0 1 180") << "every elevation";
    }
  }
  EXPECT_GT(fast, 10) << "the search";
  EXPECT_GT(sommerfeld, 2) << "the table and the walk";
  EXPECT_EQ(engine.jobs_run.front().structure.find("\nGN 0 "), std::string::npos)
      << "the table first, on the ground asked for";
}

// A candidate that cannot be modelled gets no job and no figures; the others keep their places.
TEST(OptimizeOnAToyQuad, AnUnmodelledCandidateKeepsTheOthersInTheirPlaces) {
  const ToyQuad toy;
  RecordedEngine engine([&](const NecJob& job) { return toy.output_of(job); });
  const QuadDimensions good{28.5, {1123, 1053}, {211}};
  const QuadDimensions touching{28.5, {1123, 1053}, {0.1}};
  const QuadDimensions longer{28.5, {1123, 1073}, {211}};
  const auto figures = evaluate_designs(engine, {good, touching, longer}, {}, {0.005, {}});
  ASSERT_TRUE(figures);
  ASSERT_EQ(figures->size(), 3u);
  EXPECT_EQ(engine.jobs_run.size(), 2u);
  ASSERT_TRUE((*figures)[0] && (*figures)[2]);
  EXPECT_FALSE((*figures)[1]);
  EXPECT_LT((*figures)[0]->at.feed.imag(), (*figures)[2]->at.feed.imag()) << "the longer driver";
  EXPECT_NEAR((*figures)[2]->at.feed.imag(), 0.0, 1.0) << "1073 cm is the toy's resonance";
}

}  // namespace
}  // namespace quadcalc
