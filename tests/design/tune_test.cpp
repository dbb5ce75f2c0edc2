// Tuning without nec2c: the measurement's arithmetic (a feed line undone, the dip, what cannot
// be fitted), and the fit and corrections against a formula of a quad's feed in place of the
// model (support/formula_probe.hpp).
#include "design/tune.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "design/measurement.hpp"
#include "support/formula_probe.hpp"

namespace quadcalc {
namespace {

// The sweeps and the fits must start from this same design: a factor put in by measured_sweep can
// be expected back from fit_measurement for that reason alone.
TuneDesign table_design() {
  return {five_elements(), 1, 0, 1.0, 50.0};
}

// What an analyser shows of the quad whose loops act `factor` longer, the driver `offset` more,
// from 13.4 to 15 MHz, through the line when there is one, with a little noise.
Touchstone measured_sweep(double factor, double offset, const std::optional<LineRun>& line = {},
                          double noise = 0.0) {
  // The quad is stretched by fitted_quad from a ModelFit, so factor and offset mean here what they
  // mean in the fit's own result.
  const TuneDesign design = table_design();
  ModelFit fit;
  fit.factor = factor;
  fit.driver_offset = offset;
  const QuadDimensions built = fitted_quad(design, design.built, fit);
  // A fixed seed repeats the same sweep on every run. The standard leaves normal_distribution's
  // method open, so another library may draw other values.
  std::mt19937 random(7);
  // The distribution needs a deviation above zero; without noise the 1.0 just meets that, and
  // nothing is drawn.
  std::normal_distribution<double> jitter(0.0, noise > 0.0 ? noise : 1.0);
  Touchstone file;
  for (int i = 0; i <= 200; ++i) {
    const double f = 13.4 + 0.008 * i;
    // The order is that of the signal: the feed's impedance becomes a reflection on 50 ohms, the
    // line then turns it, and the noise comes last, at the analyser's end.
    std::complex<double> reflection = reflection_of(FormulaProbe{}.point(built, f).feed, 50.0);
    if (line) reflection = through_line(reflection, f, *line, 50.0);
    if (noise > 0.0)
      reflection += std::complex<double>{noise * jitter(random), noise * jitter(random)};
    // The point's line in an imagined file whose first line is the option line.
    file.points.push_back({f, reflection, i + 2});
  }
  return file;
}

// Impedance in ohms, velocity factor, length in metres. At 14.2 MHz half a wave in this line is
// 6.97 m, and each half wave turns the reflection once round, so 10 m turns it about 1.4 times.
const LineRun ten_metres{50.0, 0.66, 10.0};
// Through this one the formula's quad 2.5 % long shows X = 0 at 13.98 MHz.
const LineRun seven_metres{50.0, 0.66, 7.0};

// A negative length is valid input and is the exact inverse of the positive one. The 75 ohm line
// read on 50 ohms tests more than a rotation, as the reflection's size changes along it too.
TEST(FeedLines, ALineTurnsTheReflectionAndItsUndoingTurnsItBack) {
  const std::complex<double> load{0.3, -0.4};
  const LineRun line{75.0, 0.66, 12.3};
  const LineRun undone{75.0, 0.66, -12.3};
  const auto there_and_back =
      through_line(through_line(load, 14.2, line, 50.0), 14.2, undone, 50.0);
  EXPECT_NEAR(std::abs(there_and_back - load), 0.0, 1e-12);
  // On its own impedance a line keeps the reflection's size; half a wavelength keeps it all.
  EXPECT_NEAR(std::abs(through_line(load, 14.2, ten_metres, 50.0)), 0.5, 1e-12);
  // 299.792458 / MHz is the wavelength in metres, 21.11 at 14.2 MHz; halved and slowed by 0.66 it
  // is 6.97 m.
  const double half_wave_m = 0.5 * 299.792458 / 14.2 * 0.66;
  EXPECT_NEAR(std::abs(through_line(load, 14.2, {50.0, 0.66, half_wave_m}, 50.0) - load), 0.0,
              1e-12);
  // A quarter wave of 70.7 ohms makes 100 ohms 50; a load of the line's own impedance reads as
  // that impedance on the reference, whatever the length.
  const double quarter_m = 0.25 * 299.792458 / 14.2;
  // A quarter wave turns Z into Z0 squared over Z: 5000 / 100 = 50 ohms, which reflects nothing on
  // 50. The velocity factor is 1, so the length is that in air, 5.28 m.
  EXPECT_NEAR(std::abs(through_line(reflection_of(100.0, 50.0), 14.2,
                                    {std::sqrt(5000.0), 1.0, quarter_m}, 50.0)),
              0.0, 1e-12);
  // 75 ohms on 50 reflects (75 - 50) / (75 + 50) = 0.2, and must still do so after 3.7 m.
  const auto matched = through_line(reflection_of(75.0, 50.0), 14.2, {75.0, 0.8, 3.7}, 50.0);
  EXPECT_NEAR(std::abs(matched - reflection_of(75.0, 50.0)), 0.0, 1e-12);
}

// One quad is swept twice, at its feed and through 10 m of line; once the line is undone, the two
// measurements must agree.
TEST(Measurements, ASweepIsMovedToTheFeedAndItsDipFound) {
  const auto at_feed = sweep_measurement(measured_sweep(1.0, 0.0), "feed.s1p", {}, 14.2);
  const auto through =
      sweep_measurement(measured_sweep(1.0, 0.0, ten_metres), "feed.s1p", ten_metres, 14.2);
  ASSERT_TRUE(at_feed) << at_feed.failure().message;
  ASSERT_TRUE(through) << through.failure().message;
  // The formula's least reflection on 50 ohms is at its resonance.
  EXPECT_NEAR(at_feed->frequency_mhz, 14.38, 0.002);
  EXPECT_NEAR(through->frequency_mhz, at_feed->frequency_mhz, 1e-9);
  for (std::size_t i = 0; i < at_feed->points.size(); ++i)
    EXPECT_NEAR(std::abs(through->points[i].reflection - at_feed->points[i].reflection), 0.0, 1e-9);
}

// Three sweeps fail for different reasons: too few points, a least reflection on the last point,
// and a dip at 12.2 MHz, where (14.2 - 12.2) / 14.2 = 14.1 %.
TEST(Measurements, WhatCannotBeFittedIsOneLine) {
  Touchstone one;
  one.points = {{14.2, 0.1, 2}};
  Touchstone falling;
  for (int i = 0; i < 5; ++i) falling.points.push_back({14.0 + 0.1 * i, 0.5 - 0.1 * i, i + 2});
  Touchstone far;
  for (int i = 0; i < 5; ++i)
    far.points.push_back({12.0 + 0.1 * i, std::abs(i - 2) * 0.2 + 0.05, i + 2});
  const std::pair<Touchstone, std::string> cases[] = {
      {one, "feed.s1p: 1 point: a sweep across the dip needs three or more"},
      {falling,
       "feed.s1p: no dip in the sweep from 14.000 to 14.400 MHz: its least reflection is at an "
       "end"},
      {far,
       "feed.s1p: the dip at 12.200 MHz is 14.1 % below 14.2 MHz, more than 10 % away: not this "
       "design's, or not its band"},
  };
  for (const auto& [file, message] : cases) {
    const auto measurement = sweep_measurement(file, "feed.s1p", {}, 14.2);
    ASSERT_FALSE(measurement) << message;
    EXPECT_EQ(measurement.failure().message, message);
  }
  // The 10 % limit holds above the design frequency too, and for a typed frequency: 1.5 / 14.2 =
  // 10.6 %. The message then opens with the option in place of a file name.
  const auto dip = single_measurement(MeasuredKind::dip, 15.7, 50.0, {}, 14.2);
  ASSERT_FALSE(dip);
  EXPECT_EQ(dip.failure().message.rfind("--dip: the dip at 15.700 MHz is 10.6 % above", 0), 0u);
}

// The factor and offset go into measured_sweep and are expected back from the fit. The line goes
// to both the sweep and its measurement, so that what one adds the other undoes.
struct FitCase {
  const char* what;
  double factor;
  double offset;
  std::optional<LineRun> line;
  double noise;
  bool driver_fitted;
};

// In the last row the driver acts about 2.5 % longer, as in the first, but the other loops just 1
// %. A fit that looked at the driver's resonance alone would give both rows the same factor and
// fail one of them.
TEST(Tune, TheFitFindsTheFactorAndTheDriverWhereTheSweepTellsItApart) {
  const FitCase cases[] = {
      {"every loop 2.5 % longer", 1.025, 0.0, {}, 0.0, false},
      {"2.5 % longer, through 10 m of line, with noise", 1.025, 0.0, ten_metres, 0.003, false},
      {"2 % shorter", 0.98, 0.0, {}, 0.0, false},
      {"1 % longer, the driver 1.5 % more", 1.01, 0.015, {}, 0.0, true},
  };
  for (const FitCase& c : cases) {
    const auto measurement = sweep_measurement(measured_sweep(c.factor, c.offset, c.line, c.noise),
                                               "feed.s1p", c.line, 14.2);
    ASSERT_TRUE(measurement) << c.what << ": " << measurement.failure().message;
    // Each row gets its own probe, and std::ref has the fit call that very object rather than a
    // copy.
    FormulaProbe probe;
    const auto fit = fit_measurement(table_design(), *measurement, std::ref(probe));
    ASSERT_TRUE(fit) << c.what << ": " << fit.failure().message;
    // 0.001 of the factor is about 2 cm on the 2254 cm reflector.
    EXPECT_NEAR(fit->factor, c.factor, 0.001) << c.what;
    EXPECT_EQ(fit->driver_fitted, c.driver_fitted) << c.what;
    EXPECT_NEAR(fit->driver_offset, c.offset, 0.002) << c.what;
    ASSERT_TRUE(fit->largest_difference) << c.what;
    EXPECT_LT(*fit->largest_difference, c.noise * 4.0 + 0.002) << c.what;
    // The fit has to rest on a good stretch of the 201 samples, not on a few around the dip.
    EXPECT_GT(fit->points_fitted, 50) << c.what;
  }
}

TEST(Tune, AFrequencyReadOffTheAnalyserFitsTheFactor) {
  // Where the formula's quad 2.5 % long dips, and where its reactance seen through the line
  // crosses zero.
  const Touchstone through_line_sweep = measured_sweep(1.025, 0.0, seven_metres);
  // Stays 0 when no crossing is found, which the assertion after the loop catches before it can
  // pass for a frequency.
  double crossing = 0.0;
  for (std::size_t i = 1; i < through_line_sweep.points.size(); ++i) {
    const auto& a = through_line_sweep.points[i - 1];
    const auto& b = through_line_sweep.points[i];
    // A reflection's imaginary part has the sign of the reactance, so both cross zero together.
    // The line can bring further crossings, so just those within 0.3 MHz of 14.38 / 1.025 = 14.03
    // count. A straight line between the samples places the zero: from -0.1 to 0.3 it lies a
    // quarter of the step past the first.
    if (std::abs(a.frequency_mhz - 14.03) < 0.3 &&
        (a.reflection.imag() < 0) != (b.reflection.imag() < 0))
      crossing = a.frequency_mhz + (b.frequency_mhz - a.frequency_mhz) * a.reflection.imag() /
                                       (a.reflection.imag() - b.reflection.imag());
  }
  ASSERT_GT(crossing, 0.0);
  // The formula's resonance falls slightly faster than the loops grow: 14.38 / 1.025 = 14.029,
  // times 1.025^-0.1 = 0.9975, is 13.995 MHz.
  const std::pair<Measurement, const char*> cases[] = {
      {*single_measurement(MeasuredKind::dip, 14.38 / 1.025 * std::pow(1.025, -0.1), 50.0, {},
                           14.2),
       "the dip"},
      {*single_measurement(MeasuredKind::resonance, crossing, 50.0, seven_metres, 14.2),
       "X = 0 through 7 m of line"},
  };
  for (const auto& [measurement, what] : cases) {
    FormulaProbe probe;
    const auto fit = fit_measurement(table_design(), measurement, std::ref(probe));
    ASSERT_TRUE(fit) << what << ": " << fit.failure().message;
    EXPECT_NEAR(fit->factor, 1.025, 0.001) << what;
    // One frequency can settle one unknown, so the driver keeps no offset of its own, and without
    // a sweep there is no largest difference to give.
    EXPECT_FALSE(fit->driver_fitted) << what;
    EXPECT_FALSE(fit->largest_difference) << what;
    ASSERT_TRUE(fit->model_frequency_mhz) << what;
    // The check closes the circle: the model at the fitted factor must show the same kind of
    // reading at the frequency that was measured.
    EXPECT_NEAR(*fit->model_frequency_mhz, measurement.frequency_mhz, 0.002) << what;
  }
}

// Four states of the quad are compared: as designed, as built with the fitted factor, and after
// each of two corrections, one to every loop and one to the reflector alone.
TEST(Tune, TheCorrectionsResonateAtTheDesignFrequencyAndGiveBackItsFrontToBack) {
  const auto measurement = sweep_measurement(measured_sweep(1.025, 0.0), "feed.s1p", {}, 14.2);
  ASSERT_TRUE(measurement);
  FormulaProbe probe;
  const auto tuned = tune_design(table_design(), *measurement, std::ref(probe));
  ASSERT_TRUE(tuned) << tuned.failure().message;
  EXPECT_NEAR(tuned->designed.front_to_back_db, 20.0, 0.01);
  ASSERT_TRUE(tuned->designed.resonance_mhz);
  EXPECT_NEAR(*tuned->designed.resonance_mhz, 14.38, 0.01);
  ASSERT_TRUE(tuned->as_built.resonance_mhz);
  EXPECT_NEAR(*tuned->as_built.resonance_mhz, 14.38 / 1.025 * std::pow(1.025, -0.1), 0.01);

  const Correction& all = tuned->all_loops;
  ASSERT_TRUE(all.driver_resonant);
  ASSERT_TRUE(all.predicted.resonance_mhz);
  // The band is 43 kHz wide either way. Lengths are whole centimetres and a centimetre of driver
  // moves the resonance by about 7 kHz, so an exact hit cannot be asked for.
  EXPECT_NEAR(*all.predicted.resonance_mhz / 14.2, 1.0, 0.003);
  EXPECT_NEAR(all.predicted.front_to_back_db, 20.0, 3.0);
  // Every loop is cut back; the driver, which also moves to 14.2 MHz, more than by the factor.
  ASSERT_EQ(all.cuts.size(), 5u);
  for (const LoopCut& cut : all.cuts) EXPECT_LT(cut.new_cm, cut.built_cm) << cut.loop;
  // 2254 / 1.025 = 2199.02, so the reflector may come out from 2198 to 2200 cm.
  EXPECT_NEAR(all.lengths.loop_cm[0], std::round(2254 / 1.025), 1.0);
  // The design resonates at 14.38 MHz, so a driver brought to 14.2 MHz must stay longer than plain
  // scaling leaves it: above 2061 cm, though still below its built length.
  EXPECT_GT(all.lengths.loop_cm[1], std::round(2113 / 1.025));
  for (const double loop : all.lengths.loop_cm) EXPECT_EQ(loop, std::round(loop));

  // Here the front to back is won back with one cut, to loop 0, and the driver keeps its 2113 cm;
  // the resonance is therefore not checked.
  const Correction& alone = tuned->reflector_alone;
  ASSERT_EQ(alone.cuts.size(), 1u);
  EXPECT_EQ(alone.cuts[0].loop, 0u);
  EXPECT_NEAR(alone.predicted.front_to_back_db, 20.0, 1.0);
  EXPECT_EQ(alone.lengths.loop_cm[1], 2113);
}

// The first two rounds are answered and the third fails, so the failure comes in the middle of the
// work. Later calls would succeed again, so code that swallowed the failure and went on could
// return a result, which the test refuses. It relies on tune_design asking for at least three
// rounds.
TEST(Tune, TheEnginesFailurePassesThrough) {
  const auto measurement = sweep_measurement(measured_sweep(1.025, 0.0), "feed.s1p", {}, 14.2);
  ASSERT_TRUE(measurement);
  int calls = 0;
  const QuadProbe failing = [&](const std::vector<QuadDimensions>& quads,
                                const SampleRound& round) -> Outcome<std::vector<ProbeSweep>> {
    if (++calls == 3) return Failure{status_nec2c_failed, "nec2c: killed"};
    FormulaProbe formula;
    return formula(quads, round);
  };
  const auto tuned = tune_design(table_design(), *measurement, failing);
  ASSERT_FALSE(tuned);
  EXPECT_EQ(tuned.failure().status, status_nec2c_failed);
  EXPECT_EQ(tuned.failure().message, "nec2c: killed");
}

}  // namespace
}  // namespace quadcalc
