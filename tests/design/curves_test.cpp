/*
 * Checks the curve arithmetic behind a check report: SWR, bands, resonances, peaks, beamwidths,
 * matching advice and the choice of the next samples. Most tests walk a table of cases, comparing
 * a pure function's answer with a value worked out by hand. Where an answer can be absent, the
 * tests first compare presence with ASSERT_EQ and read the value after that. The two searches are
 * different: they keep state between calls, so their tests play the caller, evaluating a known
 * function at each point asked for and handing the result back until no further point is asked.
 */
#include "design/curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quadcalc {
namespace {

// Expected values follow (1 + |g|) / (1 - |g|) with g = (Z - Z0) / (Z + Z0). For 50 + j50 on 50
// ohms |g| is 0.4472, giving 1.4472 / 0.5528 = 2.618. A load without resistance reflects
// everything, hence the infinite rows.
TEST(CheckReport, SwrFromImpedance) {
  struct Case {
    std::complex<double> load;
    double z0;
    double expected;
  };
  const double infinite = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {{50, 0}, 50, 1.0},
      {{100, 0}, 50, 2.0},
      {{25, 0}, 50, 2.0},
      {{75, 0}, 50, 1.5},
      {{50, 0}, 75, 1.5},
      {{50, 50}, 50, 2.618034},
      {{87.093, -37.806}, 50, 2.18692},
      {{0, 30}, 50, infinite},
      {{0, 0}, 50, infinite},
      {{1e9, 0}, 50, 2e7},
  };
  for (const auto& c : cases) {
    const double got = swr(c.load, c.z0);
    // Infinity needs its own branch: the tolerance below would become infinite too, and a finite
    // answer would then pass.
    if (std::isinf(c.expected)) {
      EXPECT_TRUE(std::isinf(got)) << c.load;
    } else {
      // The tolerance is relative because the expected values span seven decades; the 2e7 row may
      // be off by 2000, the 1.0 row by 0.0001.
      EXPECT_NEAR(got, c.expected, 1e-4 * c.expected) << c.load << " on " << c.z0;
    }
  }
}

// An SWR curve in the shape of a resonance: 1.2 at 14.2 MHz, rising on both sides.
Curve swr_curve(double low, double high, int points) {
  Curve curve;
  for (int i = 0; i < points; ++i) {
    // Both ends are sampled, so the divisor is points - 1 and at least two points are needed. 61
    // points from 13.9 to 14.5 lie 0.01 apart.
    const double f = low + (high - low) * i / (points - 1);
    curve.push_back({f, 1.2 + 40.0 * (f - 14.2) * (f - 14.2)});
  }
  return curve;
}

TEST(CheckReport, BandsFromCurves) {
  struct Case {
    std::string name;
    Curve curve;
    double limit;
    // Chooses the function under test: true asks for the band where the curve stays at or below
    // the limit, false for the one at or above it.
    bool at_most;
    std::optional<Band> expected;
  };
  // SWR 2 is reached at 14.2 +- sqrt(0.8 / 40) = 14.2 +- 0.1414; the sampled lines cross a
  // little inside.
  const Case cases[] = {
      {"inside", swr_curve(13.9, 14.5, 61), 2.0, true, Band{14.0586, 14.3414, false, false}},
      {"open above", swr_curve(13.9, 14.3, 41), 2.0, true, Band{14.0586, 14.3, false, true}},
      {"open both", swr_curve(14.1, 14.3, 21), 2.0, true, Band{14.1, 14.3, true, true}},
      {"never within", swr_curve(13.9, 14.5, 61), 1.1, true, std::nullopt},
      {"one sample", Curve{{14.2, 1.5}}, 2.0, true, Band{14.2, 14.2, true, true}},
      {"around the best, not the first", Curve{{1, 1.9}, {2, 3}, {3, 1.2}, {4, 1.5}, {5, 2.5}}, 2.0,
       true, Band{2.5555556, 4.5, false, false}},
      {"at least", Curve{{1, 10}, {2, 22}, {3, 30}, {4, 24}, {5, 18}}, 20.0, false,
       Band{1.8333333, 4.6666667, false, false}},
      {"empty", Curve{}, 2.0, true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = c.at_most ? band_at_most(c.curve, c.limit) : band_at_least(c.curve, c.limit);
    // Must stop the test on a mismatch, since the lines below dereference both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (!got) continue;
    // The allowance covers the gap between the parabola and its chords. SWR is 2.1 at 14.05 and
    // 1.984 at 14.06, so the chord meets 2 at 14.05 + 0.01 x 0.1 / 0.116 = 14.05862.
    EXPECT_NEAR(got->low, c.expected->low, 2e-4) << c.name;
    EXPECT_NEAR(got->high, c.expected->high, 2e-4) << c.name;
    // An edge is open when the samples end before the limit is crossed. The curve cut at 14.3
    // still has SWR 1.6 there, so the last sample becomes the edge and high_open is set.
    EXPECT_EQ(got->low_open, c.expected->low_open) << c.name;
    EXPECT_EQ(got->high_open, c.expected->high_open) << c.name;
  }
}

TEST(CheckReport, ResonanceByInterpolation) {
  struct Case {
    std::string name;
    Curve reactance;
    // Decides between several crossings. The fourth case changes sign at 1.5 and at 3.5; from 3.8
    // the second is nearer.
    double near;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"between samples", Curve{{14.0, -30}, {14.2, -10}, {14.4, 10}}, 14.2, 14.3},
      {"on a sample", Curve{{14.0, -30}, {14.2, 0}, {14.4, 10}}, 14.2, 14.2},
      {"falling", Curve{{1, 5}, {2, -15}}, 1.5, 1.25},
      {"the nearer of two", Curve{{1, -1}, {2, 1}, {3, 1}, {4, -1}, {5, -1}}, 3.8, 3.5},
      {"none", Curve{{1, -3}, {2, -2}, {3, -1}}, 2.0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = zero_crossing(c.reactance, c.near);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      // Interpolation on a straight line leaves rounding error alone, so the tolerance can be this
      // tight: from 5 at 1 to -15 at 2 the zero is 1 + 5 / 20 = 1.25.
      EXPECT_NEAR(*got, *c.expected, 1e-12) << c.name;
    }
  }
}

TEST(CheckReport, ResonanceOnTheParabolaThroughTheNearestSamples) {
  // y = (x - 14.3)(x + 1), bent: a straight line between 14.2 and 14.4 crosses off 14.3.
  const auto bent = [](double x) { return (x - 14.3) * (x + 1.0); };
  Curve curve;
  for (int i = 0; i < 5; ++i) curve.push_back({14.0 + 0.2 * i, bent(14.0 + 0.2 * i)});
  // The samples at 14.2 and 14.4, on either side of the zero. Two points fix no parabola, so that
  // case takes its expected value from zero_crossing itself.
  Curve pair = {curve[1], curve[2]};
  struct Case {
    const char* name;
    Curve reactance;
    double near;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"bent, read on the parabola", curve, 14.2, 14.3},
      {"in the last pair: the neighbour before", Curve(curve.begin(), curve.begin() + 3), 14.2,
       14.3},
      {"two samples: the straight line", pair, 14.2, *zero_crossing(pair, 14.2)},
      {"none", Curve{{1, -3}, {2, -2}, {3, -1}}, 2.0, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = smooth_zero_crossing(c.reactance, c.near);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
    }
  }
  // Guards the test's own premise. The chord from -1.52 at 14.2 to 1.54 at 14.4 crosses at
  // 14.29935, about 0.00065 off; without that gap the cases above could not tell the two methods
  // apart.
  EXPECT_GT(std::abs(*zero_crossing(curve, 14.2) - 14.3), 1e-4) << "the straight line is off";
}

TEST(CheckReport, PeakOnTheParabola) {
  // Samples of y = 20 - (x - 14.23)^2 at 14.0, 14.1, ... : the vertex lies between samples.
  Curve curve;
  for (int i = 0; i <= 6; ++i) {
    const double x = 14.0 + 0.1 * i;
    curve.push_back({x, 20.0 - (x - 14.23) * (x - 14.23)});
  }
  const auto top = peak(curve);
  // The highest sample is at 14.2. Three points of a true parabola determine it completely, so the
  // vertex is recovered to rounding although no sample lies on it.
  EXPECT_NEAR(top.x, 14.23, 1e-9);
  EXPECT_NEAR(top.y, 20.0, 1e-9);
  // At an end there is no parabola: the sample itself.
  const auto edge = peak(Curve{{1, 5}, {2, 4}, {3, 3}});
  EXPECT_EQ(edge.x, 1.0);
  EXPECT_EQ(edge.y, 5.0);
}

TEST(CheckReport, SecantAdvice) {
  struct Case {
    std::string name;
    std::function<double(double)> f;
    CurvePoint a, b;
    std::optional<double> root;
    // Upper bound on evaluations of f after the two starting samples, which are given and cost
    // nothing.
    int calls_at_most;
  };
  const Case cases[] = {
      // A straight line is solved by the first step.
      {"linear", [](double x) { return 300.0 * (x - 1.02); }, {1.0, -6.0}, {1.01, -3.0}, 1.02, 1},
      // The reactance of a driver against its length is nearly straight near resonance.
      {"gently curved",
       [](double x) { return 1000.0 * (x - 1.03) + 2000.0 * (x - 1.03) * (x - 1.03); },
       {1.0, -28.2},
       {1.02, -9.8},
       1.03,
       4},
      {"already there", [](double) { return 0.0; }, {1.0, 5.0}, {1.02, 0.2}, 1.02, 0},
      {"flat", [](double) { return 5.0; }, {1.0, 5.0}, {1.02, 5.0}, std::nullopt, 0},
      // No zero: the steps run away and the search gives up within its budget.
      {"no root", [](double x) { return 1.0 + x * x; }, {0.0, 1.0}, {0.5, 1.25}, std::nullopt, 6},
  };
  for (const auto& c : cases) {
    // A value within 0.5 of zero counts as found, and 6 is the budget of steps. That is why the
    // sample of 0.2 at 1.02 ends its search without a call.
    SecantSearch search{0.5, 6, {}, {}};
    int calls = 0;
    auto next = secant_next(search, c.a);
    // A secant needs two samples for its slope, so the first call may not ask for a point unless
    // it has already found the zero.
    EXPECT_FALSE(next && !search.found) << c.name << ": a step from one sample";
    next = secant_next(search, c.b);
    // An empty answer ends the search both on success and on giving up; search.found tells which.
    // In the linear case the step from -6 at 1.0 and -3 at 1.01 lands on 1.02 at once.
    while (next) {
      ++calls;
      next = secant_next(search, {*next, c.f(*next)});
    }
    ASSERT_EQ(search.found.has_value(), c.root.has_value()) << c.name;
    if (search.found) {
      EXPECT_NEAR(search.found->x, *c.root, 1e-3) << c.name;
    }
    EXPECT_LE(calls, c.calls_at_most) << c.name;
  }
}

// A lobe of the form 10 cos^2 in power: -3 dB where cos^2 falls to a half, at +-45 degrees.
Curve cos_squared_cut(double first, double last, double step, double centre) {
  Curve cut;
  // The small addition keeps the last angle in the cut even if repeated adding of the step
  // overshoots it by a rounding error.
  for (double angle = first; angle <= last + 1e-9; angle += step) {
    const double c = std::cos((angle - centre) * M_PI / 180.0);
    // The floor keeps the logarithm finite where the cosine vanishes: no sample falls below 10 -
    // 120 = -110 dB.
    cut.push_back({angle, 10.0 + 10.0 * std::log10(std::max(c * c, 1e-12))});
  }
  return cut;
}

TEST(CheckReport, Beamwidths) {
  struct Case {
    std::string name;
    Curve cut;
    // Empty when the lobe does not fall 3 dB on both sides within the cut. In the full circles
    // cos^2 has an equal lobe opposite the first, also 90 degrees wide, so either may be measured.
    std::optional<double> expected;
    double tolerance;
  };
  const Case cases[] = {
      {"half circle", cos_squared_cut(-90, 90, 1, 0), 90.0, 0.2},
      {"full circle, lobe across 0/360", cos_squared_cut(0, 360, 2, 0), 90.0, 0.6},
      {"full circle, lobe at 90", cos_squared_cut(0, 360, 2, 90), 90.0, 0.6},
      {"lobe cut off at an end", cos_squared_cut(0, 90, 1, 0), std::nullopt, 0},
      {"flat", Curve{{0, 1}, {10, 1}, {20, 1}}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto got = beamwidth(c.cut);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(*got, *c.expected, c.tolerance) << c.name;
    }
  }
}

TEST(CheckReport, QuarterWaveOrDirect) {
  struct Case {
    std::complex<double> load;
    double z0;
    bool direct;
    // The square root of resistance times z0, with the reactance left out: 60 + j30 on 50 ohms
    // gives sqrt(3000) = 54.77.
    double quarter_wave;
  };
  const Case cases[] = {
      {{70, 0}, 50, true, 59.16},    // SWR 1.4
      {{100, 0}, 50, false, 70.71},  // SWR 2: a 70-ohm quarter wave
      {{120, 0}, 75, false, 94.87},  // SWR 1.6
      {{60, 30}, 50, false, 54.77},  // the reactance spoils a direct feed
  };
  for (const auto& c : cases) {
    const auto advice = match_advice(c.load, c.z0);
    EXPECT_EQ(advice.direct, c.direct) << c.load;
    EXPECT_NEAR(advice.quarter_wave_ohms, c.quarter_wave, 0.01) << c.load;
  }
}

TEST(CheckReport, LocalMaxima) {
  struct Case {
    const char* name;
    Curve curve;
    // Indices into the curve in rising order. An end counts when its one neighbour is lower, and a
    // flat top is reported by its first sample.
    std::vector<std::size_t> expected;
  };
  const Case cases[] = {
      {"one inside", {{1, 1}, {2, 3}, {3, 2}}, {1}},
      {"both ends", {{1, 3}, {2, 1}, {3, 2}}, {0, 2}},
      {"a flat top counts once", {{1, 1}, {2, 3}, {3, 3}, {4, 1}}, {1}},
      {"a flat shoulder is no top", {{1, 1}, {2, 3}, {3, 3}, {4, 5}}, {3}},
      {"one sample", {{1, 1}}, {0}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(local_maxima(c.curve), c.expected) << c.name;
}

TEST(CheckReport, SamplesAreFirstPlusIndexTimesStep) {
  // The check's 21-point search of 25.87 MHz: a running sum of the step lands elsewhere.
  const double first = 25.87 * 0.9, step = 2.0 * 25.87 * 0.1 / 20;
  double running = first;
  // Each addition rounds, and thirteen roundings add up to a different double than one product and
  // one sum. The comparisons below are therefore exact on purpose.
  for (int i = 1; i <= 13; ++i) running += step;
  EXPECT_EQ(sample_at(first, step, 13), first + 13.0 * step);
  EXPECT_NE(sample_at(first, step, 13), running);
}

// A peak 0.2 % wide between samples 1 % apart, found in rounds to within 0.05 % and 0.5 dB.
TEST(CheckReport, PeakSearchNarrowsAroundATopBetweenTheSamples) {
  // The top is 35 at 14.71 and falls halfway to the floor of 10 at 0.015 to either side, so the
  // three first samples show little of it: the middle one reads about 11.6.
  const auto curve = [](double x) {
    const double u = (x - 14.71) / 0.015;
    return 10.0 + 25.0 / (1.0 + u * u);
  };
  PeakSearch search{6, 0.0005 * 14.2, {}, {}};
  for (const double x : {14.626, 14.768, 14.91}) search.samples.push_back({x, curve(x)});
  int rounds = 0;
  while (const auto round = peak_round(search)) {
    // The cap ends the test should the search never settle.
    ASSERT_LT(++rounds, 10);
    EXPECT_EQ(round->count, 6);
    Curve samples;
    for (int i = 0; i < round->count; ++i) {
      const double x = sample_at(round->first, round->step, i);
      // New samples lie strictly between the outermost ones held, so no known end is computed
      // again.
      EXPECT_GT(x, search.samples.front().x);
      EXPECT_LT(x, search.samples.back().x);
      samples.push_back({x, curve(x)});
    }
    // The round's samples must be handed back before peak_round is asked again, as they decide
    // where the next round lies.
    peak_take(search, samples);
  }
  EXPECT_LE(rounds, 3);
  const CurvePoint top = peak_found(search);
  EXPECT_NEAR(top.x, 14.71, 0.0005 * 14.71);
  EXPECT_NEAR(top.y, 35.0, 0.5);

  // Across a bracket, ends included, without first samples.
  PeakSearch across{5, 0.01, {}, SampleRound{0.9, 0.05, 5}};
  // With a round already set and no samples held, that round is given out unchanged: five points
  // from 0.9 to 1.1.
  const auto first = peak_round(across);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, 0.9);
  EXPECT_EQ(first->count, 5);
}

TEST(CheckReport, TheMainLobeEndsAtTheDipBeforeASecondOne) {
  // A main lobe at 20 and a second at 50 within 3 dB, the dip between them (at 37) only
  // 1.2 dB down.
  Curve cut;
  for (int x = -60; x <= 90; ++x) {
    const double main = 12.0 - 0.004 * (x - 20) * (x - 20);
    const double second = 11.5 - 0.004 * (x - 50) * (x - 50);
    // The higher of the two lobes at each whole degree. The lowest sample between them is 10.844
    // at 37, less than 3 dB below the top of 12.
    cut.push_back({static_cast<double>(x), std::max(main, second)});
  }
  const auto width = beamwidth(cut);
  ASSERT_TRUE(width);
  // Below the top the lobe falls 3 dB at 20 - sqrt(3 / 0.004); above it the dip comes first.
  EXPECT_NEAR(*width, 37.0 - (20.0 - std::sqrt(3.0 / 0.004)), 0.3);
}

}  // namespace
}  // namespace quadcalc
