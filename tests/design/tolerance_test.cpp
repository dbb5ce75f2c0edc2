// The cut tolerance without nec2c: its arithmetic (precisions from a parabola, percentiles,
// the trials' errors), and whole reports against a formula of a quad in place of its model
// (support/formula_probe.hpp), one of them on a knife edge.
#include "design/tolerance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "support/formula_probe.hpp"

namespace quadcalc {
namespace {

struct PrecisionCase {
  const char* what;
  double minus, centre, plus, limit;
  std::optional<double> steps;
};

TEST(Tolerance, APrecisionIsWhereTheParabolaLeavesTheLimit) {
  const PrecisionCase cases[] = {
      {"a slope of 2 a step", -2.0, 0.0, 2.0, 3.0, 1.5},
      {"the same falling", 2.0, 0.0, -2.0, 3.0, 1.5},
      {"a top, falling either way", -1.0, 0.0, -1.0, 3.0, std::sqrt(3.0)},
      {"a slope on a bend: the steeper side", 0.0, 0.0, 2.0, 3.0, (-1.0 + std::sqrt(13.0)) / 2.0},
      {"flat", 5.0, 5.0, 5.0, 3.0, std::nullopt},
      {"beyond ten steps", -0.2, 0.0, 0.2, 3.0, std::nullopt},
  };
  for (const PrecisionCase& c : cases) {
    const auto steps = precision_steps(c.minus, c.centre, c.plus, c.limit);
    ASSERT_EQ(steps.has_value(), c.steps.has_value()) << c.what;
    if (steps) {
      EXPECT_NEAR(*steps, *c.steps, 1e-12) << c.what;
    }
  }
}

TEST(Tolerance, PercentilesAndTheTrialsErrors) {
  EXPECT_DOUBLE_EQ(percentile({5, 1, 3, 2, 4}, 0.05), 1.2);
  EXPECT_DOUBLE_EQ(percentile({5, 1, 3, 2, 4}, 0.95), 4.8);
  EXPECT_DOUBLE_EQ(percentile({7}, 0.95), 7.0);
  const auto errors = uniform_errors(40, 5, 1);
  ASSERT_EQ(errors.size(), 40u);
  EXPECT_EQ(errors, uniform_errors(40, 5, 1)) << "the same on every run";
  EXPECT_NE(errors, uniform_errors(40, 5, 2));
  double sum = 0.0, lowest = 1.0, highest = -1.0;
  for (const auto& trial : errors) {
    ASSERT_EQ(trial.size(), 5u);
    for (const double e : trial) {
      sum += e;
      lowest = std::min(lowest, e);
      highest = std::max(highest, e);
    }
  }
  EXPECT_GT(lowest, -1.0);
  EXPECT_LT(highest, 1.0);
  EXPECT_LT(lowest, -0.9) << "spread over the whole range";
  EXPECT_GT(highest, 0.9);
  EXPECT_NEAR(sum / 200.0, 0.0, 0.1);
}

TEST(Tolerance, EachCutsStepAndPrecisionFromOneRoundOfVariants) {
  FormulaProbe probe;
  const auto report = cut_tolerance({five_elements(), default_feed_line(), 40, 1}, std::ref(probe));
  ASSERT_TRUE(report) << report.failure().message;
  // The design's look, then every variant at once: itself, 9 cuts either way, 40 trials.
  EXPECT_EQ(probe.calls, 2);
  EXPECT_EQ(probe.variants, 1 + 1 + 18 + 40);
  EXPECT_EQ(report->step_cm, 1.0);
  ASSERT_TRUE(report->design.resonance_mhz);
  EXPECT_NEAR(*report->design.resonance_mhz, 14.38, 0.001);
  EXPECT_NEAR(report->design.front_to_back_db, 20.0, 1e-9);
  // The SWR is the feed line's through the match advised for the feed, as cut: about 1.5 fed
  // directly.
  const std::complex<double> feed = probe.point(five_elements(), 14.2).feed;
  EXPECT_NE(report->match.kind, MatchKind::direct);
  EXPECT_NEAR(report->design.swr, swr_through(report->match, feed, 14.2), 1e-9);
  EXPECT_NEAR(report->design.swr, design_match(feed, 14.2, default_feed_line()).swr, 1e-9);
  EXPECT_LT(report->design.swr, 1.1);
  ASSERT_EQ(report->cuts.size(), 9u);
  EXPECT_EQ(cut_label(report->cuts[1].cut), "Driver");
  EXPECT_EQ(cut_label(report->cuts[5].cut), "Spacing 1");

  const CutSensitivity& reflector = report->cuts[0];
  const CutSensitivity& driver = report->cuts[1];
  ASSERT_TRUE(driver.resonance_khz);
  EXPECT_NEAR(*driver.resonance_khz, -14380.0 / 2113.0, 0.1);
  ASSERT_TRUE(reflector.resonance_khz);
  EXPECT_NEAR(*reflector.resonance_khz, -1438.0 / 2254.0, 0.05);
  EXPECT_NEAR(reflector.front_to_back_db, 2e5 * 0.01 / 2254.0, 0.01);
  EXPECT_NEAR(driver.gain_db, 20.0 / 2113.0, 1e-3);
  // 0.2 % of 14.38 MHz at 6.8 kHz a centimetre; 3 dB of front to back at 0.89 dB.
  ASSERT_TRUE(driver.resonance_precision_cm);
  EXPECT_NEAR(*driver.resonance_precision_cm, 4.23, 0.05);
  EXPECT_FALSE(driver.front_to_back_precision_cm) << "the driver leaves the pattern alone";
  ASSERT_TRUE(cut_precision(reflector));
  EXPECT_NEAR(*cut_precision(reflector), 3.2, 0.2);
  EXPECT_FALSE(cut_precision(report->cuts[4])) << "the last director changes nothing here";

  // Within a centimetre on every loop: the resonance within about 7 kHz, the front to back
  // within about a dB.
  const ToleranceSpread& spread = report->spread;
  EXPECT_EQ(spread.trials, 40);
  EXPECT_EQ(spread.without_resonance, 0);
  ASSERT_TRUE(spread.resonance_mhz);
  EXPECT_LT(spread.resonance_mhz->low, 14.38);
  EXPECT_GT(spread.resonance_mhz->high, 14.38);
  EXPECT_LT(spread.resonance_mhz->high - spread.resonance_mhz->low, 0.016);
  EXPECT_LT(spread.front_to_back_db.high - spread.front_to_back_db.low, 2.0);
  EXPECT_GT(spread.front_to_back_db.high - spread.front_to_back_db.low, 0.5);
  EXPECT_TRUE(report->warnings.empty()) << report->warnings.front();
}

TEST(Tolerance, AKnifeEdgeIsWarnedOf) {
  // A front to back at the top of a sharp peak, and a feed that stops crossing X = 0 with the
  // reflector half a centimetre shorter.
  FormulaProbe probe;
  probe.front_to_back_bend = 1e8;
  probe.best_beyond = 0.0;
  probe.least_resonant_reflector_cm = 2253.5;
  const auto report = cut_tolerance({five_elements(), default_feed_line(), 40, 1}, std::ref(probe));
  ASSERT_TRUE(report) << report.failure().message;
  EXPECT_TRUE(report->cuts[0].resonance_lost);
  EXPECT_GT(report->spread.without_resonance, 0);
  EXPECT_LT(report->spread.without_resonance, 40);
  const auto warned = [&](const std::string& start) {
    for (const std::string& warning : report->warnings)
      if (warning.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(
      warned("A knife edge: over 40 quads cut within +-1 cm on every loop, the front to "
             "back at 14.2 MHz spreads from "));
  EXPECT_TRUE(warned("A knife edge: in "));
  EXPECT_TRUE(warned("A step of the Reflector one way or the other loses the feed's X = 0"));
}

TEST(Tolerance, VhfStepsInMillimetres) {
  EXPECT_EQ(tolerance_step_cm(29.9), 1.0);
  EXPECT_EQ(tolerance_step_cm(144.3), 0.1);
}

TEST(Tolerance, TheEnginesFailurePassesThrough) {
  const QuadProbe failing = [](const std::vector<QuadDimensions>&,
                               const SampleRound&) -> Outcome<std::vector<ProbeSweep>> {
    return Failure{status_timed_out, "nec2c: timed out"};
  };
  const auto report = cut_tolerance({five_elements(), default_feed_line(), 40, 1}, failing);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.failure().status, status_timed_out);
}

}  // namespace
}  // namespace quadcalc
