/*
 * Tests what the optimizer rests on, on made-up figures: the terms of its goal, the variables and
 * designs it searches over, rounding to what can be cut, the search on goals with a known answer,
 * and the insulation's factor read from two resonances. The search takes its goal as a function of
 * a batch of points, so plain lambdas stand in for the antenna; the insulation test has an engine
 * that answers from a formula. The last tests cover the build sheet, read from text and, for wire
 * and line, written and read back. The tests share no state and can run in any order.
 */
#include "design/optimize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "design/build_sheet.hpp"
#include "nec/session.hpp"
#include "support/recorded_engine.hpp"

namespace quadcalc {
namespace {

// The frequency and the 90.0 stay the same for every point, even where three points stand for a
// span's two edges and its middle, so the cases differ in feed, gain and F/B alone.
PointFigures point(std::complex<double> feed, double gain, double front_to_back) {
  return {14.2, 90.0, feed, gain, front_to_back};
}

// The goal's terms on figures made up to sit at a known distance from each target; the table's
// gain is 11 dBi, the line 50-ohm coax. 112.5 ohms is what a 75-ohm quarter-wave matches
// exactly.
TEST(OptimizeGoal, TermsOfSyntheticFigures) {
  struct Case {
    const char* what;
    OptimizeGoal goal;
    EvaluationFigures figures;
    GoalTerms expected;  // the total is checked against the sum
  };
  // The same figures at both edges and in the middle, so a span term here comes from a mismatch
  // and not from the antenna changing over the span.
  const auto flat = [](std::complex<double> feed, double gain, double fb) {
    return EvaluationFigures{point(feed, gain, fb), point(feed, gain, fb), point(feed, gain, fb)};
  };
  // Expected terms are positional: resonance, matched SWR, span SWR, F/B, gain loss, gain, total.
  // The gain's reward is 0.3 x (11 - gain + 2): 0.6 at 11 dBi and 0.75 at 10.5. The loss of 9.0 is
  // 100 x 0.3 squared. The span terms fit 4 x (SWR - 1) squared: SWR 1.01 gives 0.0004, and
  // 1.64039 gives 4 x 0.4101 = 1.64039, which equals the SWR itself by coincidence.
  const Case cases[] = {
      // Resonant, matched by a 75-ohm quarter-wave, F/B at the cap: only the gain's reward is
      // left, 2 dB short of the table's plus 2, at 0.3 a dB.
      {"on target", OptimizeGoal::balanced, flat({112.5, 0}, 11.0, 30.0), {0, 0, 0, 0, 0, 0.6, 0}},
      // X / R = 0.1 is one unit of detuning; the quarter-wave would leave SWR 1.105, so the
      // series section serves it, and matches it.
      {"detuned",
       OptimizeGoal::balanced,
       flat({112.5, 11.25}, 11.0, 30.0),
       {1.0, 0, 0, 0, 0, 0.6, 0}},
      // F/B 10 dB short of the cap weighs one; beyond the cap it weighs nothing.
      {"F/B short",
       OptimizeGoal::balanced,
       flat({112.5, 0}, 11.0, 20.0),
       {0, 0, 0, 1.0, 0, 0.6, 0}},
      {"F/B beyond the cap",
       OptimizeGoal::balanced,
       flat({112.5, 0}, 11.0, 45.0),
       {0, 0, 0, 0, 0, 0.6, 0}},
      {"F/B short, goal fb",
       OptimizeGoal::front_to_back,
       flat({112.5, 0}, 11.0, 20.0),
       {0, 0, 0, 3.0, 0, 0.2, 0}},
      // 0.5 dB under the table's gain is 0.3 dB under the floor (0.2 dB below it).
      {"gain lost",
       OptimizeGoal::balanced,
       flat({112.5, 0}, 10.5, 30.0),
       {0, 0, 0, 0, 9.0, 0.75, 0}},
      {"gain lost, goal gain",
       OptimizeGoal::gain,
       flat({112.5, 0}, 10.5, 30.0),
       {0, 0, 0, 0, 9.0, 3.75, 0}},
      // 50.5 ohms is fed directly (SWR 1.01, within 0.02 of an exact match): that SWR is the
      // matched one. 54 ohms (1.08) would go through the series section, exactly.
      {"fed directly",
       OptimizeGoal::balanced,
       flat({50.5, 0}, 11.0, 30.0),
       {0, 0.0025, 0.0004, 0, 0, 0.6, 0}},
      {"beyond the direct feed's tie",
       OptimizeGoal::balanced,
       flat({54, 0}, 11.0, 30.0),
       {0, 0, 0, 0, 0, 0.6, 0}},
      // The span's edges at 112.5 -+ j56.25 through the 75-ohm quarter-wave read 40 +- j20
      // ohms, SWR 1.64 each.
      {"narrow",
       OptimizeGoal::balanced,
       {point({112.5, -56.25}, 11.0, 30.0), point({112.5, 0}, 11.0, 30.0),
        point({112.5, 56.25}, 11.0, 30.0)},
       {0, 0, 1.64039, 0, 0, 0.6, 0}},
      {"narrow, goal swr",
       OptimizeGoal::swr,
       {point({112.5, -56.25}, 11.0, 30.0), point({112.5, 0}, 11.0, 30.0),
        point({112.5, 56.25}, 11.0, 30.0)},
       {0, 0, 5 * 1.64039, 0, 0, 0.2, 0}},
  };
  for (const Case& c : cases) {
    const GoalTerms got = goal_terms(c.figures, 11.0, default_feed_line(), goal_weights(c.goal));
    // The terms that rest on impedance get 1e-3, since their expected values are rounded; F/B and
    // gain follow from short decimals and are held to 1e-9.
    EXPECT_NEAR(got.resonance, c.expected.resonance, 1e-3) << c.what;
    EXPECT_NEAR(got.matched_swr, c.expected.matched_swr, 1e-3) << c.what;
    EXPECT_NEAR(got.front_to_back, c.expected.front_to_back, 1e-9) << c.what;
    EXPECT_NEAR(got.gain_loss, c.expected.gain_loss, 1e-9) << c.what;
    EXPECT_NEAR(got.gain, c.expected.gain, 1e-9) << c.what;
    EXPECT_NEAR(got.span_swr, c.expected.span_swr, 1e-3) << c.what;
    // Summed from the terms just computed, not the expected ones, so rounding in the table does
    // not enter and 1e-12 can hold.
    EXPECT_NEAR(got.total,
                got.resonance + got.matched_swr + got.span_swr + got.front_to_back + got.gain_loss +
                    got.gain,
                1e-12)
        << c.what;
  }
}

// With zero resistance X / R is 0 / 0 and the SWR has no finite value. A NaN total would compare
// false with any other, and the search could not rank the point, so the total must stay finite.
TEST(OptimizeGoal, ADeadShortStaysANumber) {
  const EvaluationFigures shorted{point({0, 0}, 0, 0), point({0, 0}, 0, 0), point({0, 0}, 0, 0)};
  EXPECT_TRUE(std::isfinite(
      goal_terms(shorted, 11.0, default_feed_line(), goal_weights(OptimizeGoal::balanced)).total));
}

OptimizeRequest five_elements() {
  OptimizeRequest request;
  request.table = {14.2, {2254, 2113, 2085, 2080, 2075}, {423, 528, 528, 528}};
  return request;
}

// The variables come as the five loops, then the four spacings. A loop may move 8 % either way
// from the table's, while a spacing's bounds depend on the wavelength and not on the table's
// value.
TEST(OptimizeVariables, BoundsFollowTheTableAndTheWavelength) {
  OptimizeRequest request = five_elements();
  const auto variables = design_variables(request);
  ASSERT_EQ(variables.size(), 9u);
  EXPECT_DOUBLE_EQ(variables[0].low, 2254 * 0.92);
  EXPECT_DOUBLE_EQ(variables[0].high, 2254 * 1.08);
  // The wavelength in centimetres, about 2111.2, so the spacings run from about 105.6 to 738.9 cm.
  const double lambda = 29979.2458 / 14.2;
  EXPECT_NEAR(variables[5].low, 0.05 * lambda, 1e-9);
  EXPECT_NEAR(variables[5].high, 0.35 * lambda, 1e-9);
  // With the spacings kept, the five loops alone are left to vary.
  request.keep_spacing = true;
  EXPECT_EQ(design_variables(request).size(), 5u);
}

TEST(OptimizeVariables, ALongBoomIsShortenedInProportion) {
  const OptimizeRequest request = five_elements();  // boom 2007 cm
  // The values stand in the order of design_variables, loops first. These spacings add up to 1900
  // cm, within the table's 2007, so they pass through unchanged.
  const DesignPoint fits = design_at(request, {2254, 2113, 2085, 2080, 2075, 400, 500, 500, 500});
  EXPECT_DOUBLE_EQ(fits.excess_fraction, 0.0);
  EXPECT_DOUBLE_EQ(fits.quad.spacing_cm[0], 400);
  const DesignPoint long_boom =
      design_at(request, {2254, 2113, 2085, 2080, 2075, 500, 600, 600, 600});
  // The spacings asked for add up to 2300 cm, 14.6 % over. The design is scaled by 2007 / 2300,
  // which makes 500 about 436.3 and 600 about 523.6, while excess_fraction keeps how far over the
  // request was, which the shortened design no longer shows.
  EXPECT_NEAR(long_boom.excess_fraction, 2300.0 / 2007.0 - 1.0, 1e-12);
  double boom = 0;
  for (double s : long_boom.quad.spacing_cm) boom += s;
  EXPECT_NEAR(boom, 2007.0, 1e-9);
  EXPECT_NEAR(long_boom.quad.spacing_cm[0] / long_boom.quad.spacing_cm[1], 500.0 / 600.0, 1e-12);
}

// Loops and spacings go to the nearest multiple of the step: 2254.49 falls to 2254 and the half in
// 2113.5 rises to 2114. Whole centimetres are exact in a double and compared as such; multiples of
// 0.1 are not, hence the tolerance.
TEST(OptimizeRounding, ToTheBuildersResolution) {
  const QuadDimensions quad{14.2, {2254.49, 2113.5, 2085.04}, {423.26, 527.95}};
  const QuadDimensions cm = rounded_design(quad, 1.0);
  EXPECT_EQ(cm.loop_cm, (std::vector<double>{2254, 2114, 2085}));
  EXPECT_EQ(cm.spacing_cm, (std::vector<double>{423, 528}));
  const QuadDimensions mm = rounded_design(quad, 0.1);
  EXPECT_NEAR(mm.loop_cm[0], 2254.5, 1e-9);
  EXPECT_NEAR(mm.spacing_cm[0], 423.3, 1e-9);
  EXPECT_DOUBLE_EQ(mm.frequency_mhz, 14.2);
}

// The search on a goal with a known minimum, asked several points at once; the same every
// time, since it stops on counts and tolerances.
TEST(OptimizeSearch, FindsTheMinimumOfABowlTheSameWayTwice) {
  // Each variable starts inside its bounds but away from the answer: 100 in 80 to 120 against
  // 103.7, and 50 in 10 to 90 against 31.2.
  const std::vector<SearchVariable> variables = {{100, 80, 120, 2, 0.01}, {50, 10, 90, 5, 0.01}};
  int batches = 0;
  const SearchGoal goal =
      [&](const std::vector<std::vector<double>>& points) -> Outcome<std::vector<double>> {
    ++batches;
    std::vector<double> values;
    // One value for each point, in the order the points came; the search has nothing else to match
    // them by.
    for (const auto& p : points)
      values.push_back((p[0] - 103.7) * (p[0] - 103.7) + 2 * (p[1] - 31.2) * (p[1] - 31.2) + 1.0);
    return values;
  };
  for (const SearchMethod method : {SearchMethod::bobyqa, SearchMethod::subplex}) {
    SearchLimits limits;
    limits.method = method;
    const Outcome<SearchResult> found = search_minimum(variables, goal, limits);
    // The second run has the same inputs, and its best point and evaluation count must be equal to
    // the last bit, not merely close. A goal or a stop that depended on time or on the order of
    // threads would break this.
    const Outcome<SearchResult> again = search_minimum(variables, goal, limits);
    ASSERT_TRUE(found && again);
    const SearchResult& first = *found;
    const SearchResult& second = *again;
    ASSERT_EQ(first.best.size(), 2u);
    EXPECT_NEAR(first.best[0], 103.7, 0.05) << search_method_name(method);
    EXPECT_NEAR(first.best[1], 31.2, 0.05) << search_method_name(method);
    EXPECT_EQ(first.best, second.best);
    EXPECT_EQ(first.evaluations, second.evaluations);
    // One goal is reported for each step scale in the limits.
    EXPECT_EQ(first.goals.size(), limits.step_scales.size());
  }
  // Counts calls over both methods and both runs; it shows that the goal was asked at all.
  EXPECT_GT(batches, 0);
}

// NLopt's own failure is the search's, never a search that looks finished: here it refuses a
// start outside the bounds before it asks for a point.
TEST(OptimizeSearch, NloptsFailureIsTheSearchsFailure) {
  int calls = 0;
  const SearchGoal goal = [&](const std::vector<std::vector<double>>& points) {
    ++calls;
    return Outcome<std::vector<double>>(std::vector<double>(points.size(), 1.0));
  };
  // The start is -1 and the lower bound 0. The goal would answer any point, so the failure cannot
  // come from it.
  const Outcome<SearchResult> result =
      search_minimum({{-1, 0, 2, 0.1, 1e-3}}, goal, SearchLimits{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.failure().status, status_failure);
  // Checks the beginning alone, because what follows is NLopt's own wording.
  EXPECT_EQ(result.failure().message.rfind("the search failed in NLopt: ", 0), 0u)
      << result.failure().message;
  EXPECT_EQ(calls, 0);
}

// nec2c's failure comes back as the search's, with its status; an interruption is thrown
// through every search as it was.
TEST(OptimizeSearch, AFailingGoalEndsEverySearch) {
  const std::vector<SearchVariable> variables = {{1, 0, 2, 0.1, 1e-3}};
  int calls = 0;
  // The counter goes up once a batch, not once a point. The first two batches succeed, so the
  // failure comes in the middle of a search, and the count left at 3 shows that nothing is asked
  // after it.
  const SearchGoal failing =
      [&](const std::vector<std::vector<double>>& points) -> Outcome<std::vector<double>> {
    if (++calls == 3) return Failure{status_nec2c_failed, "nec2c failed"};
    return std::vector<double>(points.size(), 1.0);
  };
  const Outcome<SearchResult> failed = search_minimum(variables, failing, SearchLimits{});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.failure().status, status_nec2c_failed);
  EXPECT_EQ(failed.failure().message, "nec2c failed");
  EXPECT_EQ(calls, 3);

  // The second half counts from zero again, so that its third batch is the one that throws.
  calls = 0;
  const SearchGoal interrupted =
      [&](const std::vector<std::vector<double>>& points) -> Outcome<std::vector<double>> {
    if (++calls == 3) throw NecInterrupted{2};
    return std::vector<double>(points.size(), 1.0);
  };
  // The exception must leave search_minimum with its own type; turned into a Failure on the way,
  // it would look like an ordinary failed run.
  EXPECT_THROW(search_minimum(variables, interrupted, SearchLimits{}), NecInterrupted);
  EXPECT_EQ(calls, 3);
}

// An engine whose feed is resonant at 14.5 MHz on bare wire and 3 % lower where the deck loads
// every segment with an inductance per metre: the insulation's factor is read from the two.
TEST(OptimizeInsulation, TheFactorIsTheResonancesRatio) {
  // The deck's LD 2 card tells the insulated run from the bare one. Reactance rises by 80 ohms a
  // MHz and crosses zero at 14.5 MHz bare and at 14.5 x 0.97 = 14.065 insulated.
  RecordedEngine engine([](const NecJob& job) {
    const bool insulated = job.structure.find("\nLD 2 0 0 0 ") != std::string::npos;
    const double resonant_mhz = 14.5 * (insulated ? 0.97 : 1.0);
    NecOutput output;
    for (int i = 0; i < job.frequency_count; ++i) {
      const double mhz = sample_at(job.first_mhz, job.step_mhz, i);
      output.frequencies.push_back(
          {mhz, std::complex<double>(60, 80 * (mhz - resonant_mhz)), {}, {}});
    }
    return output;
  });
  const QuadDimensions table{14.2, {2254, 2113}, {423}};
  ModelOptions options;
  // Exactly 1.0, with no tolerance: bare wire takes a path without a run, so no arithmetic can
  // blur it.
  EXPECT_EQ(*insulation_factor(engine, table, options), 1.0);
  EXPECT_TRUE(engine.jobs_run.empty()) << "bare wire needs no run";
  options.wire.insulation_mm = 0.8;
  const Outcome<double> factor = insulation_factor(engine, table, options);
  ASSERT_TRUE(factor) << factor.failure().message;
  // The feed's reactance is a straight line in frequency, so interpolating between samples gives
  // its zero without error, and the tolerance can be this tight.
  EXPECT_NEAR(*factor, 0.97, 1e-9);
  // One run with the insulation and one without.
  EXPECT_EQ(engine.jobs_run.size(), 2u);
}

// The sheet is in millimetres and the quad in centimetres, so 22540 becomes 2254. Three elements
// give two spacings: the last one's null adds no entry. The frequency is also kept as the text it
// was written in.
TEST(BuildSheet, ReadsTheTablesJson) {
  const std::string sheet = R"({
  "frequency_mhz": 14.2, "element_count": 3, "units": "mm",
  "elements": [
    {"element": "Reflector", "loop": 22540, "side": 5635.0, "center_to_corner": 3980, "spacing": 4230},
    {"element": "Driver", "loop": 21130, "side": 5282.5, "center_to_corner": 3740, "spacing": 5280},
    {"element": "Director 1", "loop": 20850, "side": 5212.5, "center_to_corner": 3690, "spacing": null}
  ],
  "boom": 9510
})";
  const auto read = parse_build_sheet(sheet, "quad.json");
  ASSERT_TRUE(read) << read.failure().message;
  EXPECT_DOUBLE_EQ(read->quad.frequency_mhz, 14.2);
  EXPECT_EQ(read->frequency_text, "14.2");
  EXPECT_EQ(read->units, "mm");
  EXPECT_EQ(read->quad.loop_cm, (std::vector<double>{2254, 2113, 2085}));
  EXPECT_EQ(read->quad.spacing_cm, (std::vector<double>{423, 528}));
}

TEST(BuildSheet, NamesTheFileAndTheFieldOfABadOne) {
  struct Case {
    std::string text;
    std::string message;
  };
  // A valid pair of elements, so that a case using it fails on the one field it spoils.
  const std::string good_elements =
      R"("elements": [{"loop": 2254, "spacing": 423}, {"loop": 2113, "spacing": null}])";
  // Where a sheet has several faults, the message names the first in the reader's order: an empty
  // element list is not mentioned while frequency_mhz or units is still wrong. The first text is
  // 23 bytes long, so byte 24 is where more was expected. In the last case 2254 mm is 225.4 cm,
  // and over a wavelength of 2111.2 cm that is 0.1068.
  const Case cases[] = {
      {"{\"frequency_mhz\": 14.2,", "q.json: not JSON (at byte 24)"},
      {"[1, 2]", "q.json: not a build sheet"},
      {R"({"frequency_mhz": 14.2, "units": "cm"})", "q.json: not a build sheet"},
      {R"({"units": "cm", "elements": []})", "q.json: frequency_mhz: missing"},
      {R"({"frequency_mhz": 14.2, "elements": []})", "q.json: units: missing"},
      {R"({"frequency_mhz": "14.2", "units": "cm", "elements": []})",
       "q.json: frequency_mhz: a frequency from 0.1 to 1e+06 MHz"},
      {R"({"frequency_mhz": 14.2, "units": "yd", "elements": []})",
       "q.json: units: cm, mm, in or ft"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 2254}]})",
       "q.json: elements: a quad has two elements or more"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "element_count": 3, )" + good_elements + "}",
       "q.json: element_count: 3, but 2 elements are listed"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"spacing": 423}, {"loop": 2113}]})",
       "q.json: elements[0].loop: missing"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 2254}, {"loop": 2113}]})",
       "q.json: elements[0].spacing: missing"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 2254, "spacing": 0}, {"loop": 2113}]})",
       "q.json: elements[0].spacing: a length above 0"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 2254, "spacing": 423}, {"loop": -2113}]})",
       "q.json: elements[1].loop: a length above 0"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 2254, "spacing": 423}, {"loop": 2113, "spacing": 400}]})",
       "q.json: elements[1].spacing: the last element has none (null)"},
      // Nesting refused as it is parsed, so that nothing recurses over it.
      {R"({"frequency_mhz": 14.2, "units": "cm", "extra": )" + std::string(200000, '[') +
           std::string(200000, ']') + ", " + good_elements + "}",
       "q.json: not a build sheet: nested deeper than 32 levels"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "element_count": )" + std::string(100000, '[') +
           std::string(100000, ']') + ", " + good_elements + "}",
       "q.json: not a build sheet: nested deeper than 32 levels"},
      {R"({"frequency_mhz": 1e-300, "units": "cm", )" + good_elements + "}",
       "q.json: frequency_mhz: a frequency from 0.1 to 1e+06 MHz"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 2254, "spacing": 1e-9}, {"loop": 2113}]})",
       "q.json: elements[0].spacing: 1e-09 cm is 4.737e-13 wavelengths; elements are 0.01 to 1 "
       "apart"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "elements": [{"loop": 1e300, "spacing": 423}, {"loop": 2113}]})",
       "q.json: elements[0].loop: 1e+300 cm is 4.737e+296 wavelengths at 14.2 MHz; a quad's loop "
       "is about one"},
      // The model the sheet records, read as the multiband sheet's is.
      {R"({"frequency_mhz": 14.2, "units": "cm", "deck": {"height_m": 15, "fast_ground": "yes"}, )" +
           good_elements + "}",
       "q.json: deck.fast_ground: true or false"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "deck": {"ground": "poor"}, )" + good_elements +
           "}",
       "q.json: deck.ground: a ground needs \"height_m\""},
      {R"({"frequency_mhz": 14.2, "units": "cm", "deck": "free space", )" + good_elements + "}",
       "q.json: deck: an object"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "wire": {"conductor": "gold", "diameter_mm": 2}, )" +
           good_elements + "}",
       "q.json: wire.conductor: copper, aluminium, copper-clad-steel or perfect"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "wire": {"conductor": "copper"}, )" +
           good_elements + "}",
       "q.json: wire.diameter_mm: a diameter from 0.01 to 100 mm"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "wire": {"conductor": "copper", "diameter_mm": 2, "insulation_mm": 11}, )" +
           good_elements + "}",
       "q.json: wire.insulation_mm: a thickness from 0 to 10 mm"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "wire": {"conductor": "copper", "diameter_mm": 2}, "line": {"z0_ohms": 60}, )" +
           good_elements + "}",
       "q.json: line: z0_ohms from 1 to 1000 and velocity_factor from 0.1 to 1"},
      // The wire's fields are typed and in the options' ranges as the deck's are.
      {R"({"frequency_mhz": 14.2, "units": "cm", "wire": {"conductor": ["copper"], "diameter_mm": 2}, )" +
           good_elements + "}",
       "q.json: wire.conductor: copper, aluminium, copper-clad-steel or perfect"},
      {R"({"frequency_mhz": 14.2, "units": "cm", "wire": {"conductor": "copper", "diameter_mm": 2, "permittivity": 1e308}, )" +
           good_elements + "}",
       "q.json: wire.permittivity: a permittivity from 1 to 100"},
      // Millimetres said, centimetres meant.
      {R"({"frequency_mhz": 14.2, "units": "mm", )" + good_elements + "}",
       "q.json: elements[0].loop: 2254 mm is 0.1068 wavelengths at 14.2 MHz; a quad's loop is "
       "about one"},
  };
  for (const Case& c : cases) {
    const auto read = parse_build_sheet(c.text, "q.json");
    // A sheet wrongly accepted ends the test here, since there would be no failure to read below.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.failure().message, c.message) << c.text;
    EXPECT_EQ(read.failure().status, status_failure);
  }
}

// The wire and the line the optimizer's sheet records come back as they were written, so that
// check --design models what was designed; a sheet of the table has neither.
TEST(BuildSheet, TheWireAndTheLineComeBack) {
  const WireKind pvc{Conductor::copper_clad_steel, 0.8, {"PVC", 3.5}};
  // The name gives the impedance and then the velocity factor: 75 ohms and 0.82.
  const FeedLine foam = *feed_line_named("75:0.82");
  nlohmann::ordered_json sheet = {
      {"frequency_mhz", 14.2},
      {"units", "cm"},
      {"elements", {{{"loop", 2254}, {"spacing", 423}}, {{"loop", 2113}, {"spacing", nullptr}}}}};
  // Parsed before the wire is added: a sheet without one is still valid and leaves wire empty.
  EXPECT_FALSE(parse_build_sheet(sheet.dump(), "q.json")->wire);
  sheet["wire"] = wire_json(pvc, 1.5);
  sheet["line"] = line_json(foam);
  const auto read = parse_build_sheet(sheet.dump(), "q.json");
  ASSERT_TRUE(read) << read.failure().message;
  ASSERT_TRUE(read->wire);
  EXPECT_EQ(read->wire->wire.conductor, Conductor::copper_clad_steel);
  // Compared exactly, since the JSON library writes a double with enough digits to read the same
  // value back.
  EXPECT_EQ(read->wire->wire.insulation_mm, 0.8);
  EXPECT_EQ(read->wire->wire.dielectric.name, "PVC");
  EXPECT_EQ(read->wire->wire.dielectric.relative_permittivity, 3.5);
  EXPECT_EQ(read->wire->diameter_mm, 1.5);
  // The sheet holds wire and line under separate keys, but they come back together in read->wire.
  EXPECT_EQ(read->wire->line.z0_ohms, 75.0);
  EXPECT_EQ(read->wire->line.velocity_factor, 0.82);
  EXPECT_EQ(read->wire->line.kind, LineKind::coax);
}

// The step of 1.0 rounds the corner distance to whole centimetres. The last row has no spacing, as
// nothing stands beyond it, and with two elements the boom is the single spacing of 423.
TEST(BuildSheet, TheTableOfADesignSumsItsBoom) {
  const TableOutcome table = sheet_table({14.2, {2254, 2113}, {423}}, 1.0);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_DOUBLE_EQ(table.rows[0].corner_cm, 398);  // 563.5 / sqrt 2 = 398.45
  EXPECT_EQ(table.rows[0].spacing_cm, 423);
  EXPECT_FALSE(table.rows[1].spacing_cm);
  EXPECT_EQ(table.boom_cm, 423);
}

}  // namespace
}  // namespace quadcalc
