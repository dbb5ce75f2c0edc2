#include "design/match.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "design/curves.hpp"

namespace quadcalc {
namespace {

using Complex = std::complex<double>;

// The advice for feeds of known answers on the default 50-ohm line at 14.2 MHz: which kind
// serves it first, the impedance of the line it uses, and the SWR it leaves as cut to the cm.
TEST(Match, TheFirstThatServes) {
  const struct {
    const char* what;
    Complex feed;
    MatchKind kind;
    double line_ohms;  // of the section at the feed; 0 for none
    double swr_at_most;
  } cases[] = {
      {"50 ohms", {50, 0}, MatchKind::direct, 0, 1.001},
      {"54 ohms: SWR 1.08 is fed directly", {54, 0}, MatchKind::direct, 0, 1.081},
      {"60 ohms: SWR 1.2 is not", {60, 0}, MatchKind::series_section, 50, 1.02},
      // sqrt(50 x 112.5) = 75: a 75-ohm quarter-wave is exact.
      {"112.5 ohms", {112.5, 0}, MatchKind::quarter_wave, 75, 1.01},
      // 100 ohms through 75 ohms reads 56 ohms, SWR 1.125: the series transformer is exact.
      {"100 ohms", {100, 0}, MatchKind::series_section, 50, 1.02},
      // R 30 with X = -sqrt(30 x 20): a shunt inductance leaves 50 ohms.
      {"short driver of 30 ohms", {30, -std::sqrt(600.0)}, MatchKind::hairpin, 0, 1.01},
      // 37.5 ohms (two 75-ohm coax) serves 28.1 ohms exactly, 25 ohms only to SWR 1.125.
      {"28.125 ohms", {28.125, 0}, MatchKind::quarter_wave, 37.5, 1.01},
      {"25 ohms", {25, 0}, MatchKind::series_section, 50, 1.02},
      {"reactive 120 + j40", {120, 40}, MatchKind::series_section, 50, 1.02},
  };
  for (const auto& c : cases) {
    const RealMatch match = design_match(c.feed, 14.2, default_feed_line());
    EXPECT_EQ(match.kind, c.kind) << c.what;
    EXPECT_LE(match.swr, c.swr_at_most) << c.what;
    EXPECT_NEAR(match.swr, swr_through(match, c.feed, 14.2), 1e-12) << c.what;
    if (c.line_ohms > 0) {
      ASSERT_FALSE(match.sections.empty()) << c.what;
      EXPECT_EQ(match.sections.front().line.z0_ohms, c.line_ohms) << c.what;
    }
  }
}

// A search's goal, whose lines are exact, takes a direct feed only within match_tie_swr of the
// best match, so that the goal does not jump by the simple ones' SWR where they give way.
TEST(Match, TheGoalsMatchTiesOnlyWithinTheTie) {
  EXPECT_EQ(design_match({50.5, 0}, 14.2, default_feed_line(), Lengths::exact).kind,
            MatchKind::direct);
  const RealMatch exact = design_match({54, 0}, 14.2, default_feed_line(), Lengths::exact);
  EXPECT_EQ(exact.kind, MatchKind::series_section);
  EXPECT_NEAR(exact.swr, 1.0, 1e-9) << "exact lengths match exactly";
}

// The series transformer matches every feed whose reflection the other line can undo, complex
// ones too, to what cutting to the centimetre leaves; outside its range it has no answer.
TEST(Match, SeriesSectionIsExactInsideItsRange) {
  const Complex feeds[] = {{12, 0}, {20, 15}, {75, -30}, {150, 0}, {300, 100}, {600, 0}, {8, -3}};
  for (const Complex feed : feeds) {
    const std::optional<RealMatch> match = series_section_match(feed, 14.2, default_feed_line());
    ASSERT_TRUE(match) << feed;
    EXPECT_LT(match->swr, 1.05) << feed;
    EXPECT_EQ(match->kind, MatchKind::series_section);
  }
  // 450 ohms on 50 reaches 50 x 81 at most.
  EXPECT_FALSE(series_section_match({5000, 0}, 14.2, default_feed_line()));
  EXPECT_FALSE(series_section_match({50, 0}, 14.2, default_feed_line()));
}

// A quarter-wave at F is a half-wave at 2F, which gives the load back: the lines are reckoned at
// each frequency from their lengths, not as an ideal transformer.
TEST(Match, LinesAreReckonedAtEveryFrequency) {
  const FeedLine feeder = default_feed_line();
  const RealMatch match = *quarter_wave_match({112.5, 0}, 14.2, feeder);
  const double length = match.sections.front().length_m;
  EXPECT_NEAR(length, 0.25 * 0.66 * 299.792458 / 14.2, 0.005);
  const Complex load(112.5, 30.0);
  const Complex at_f = through_match(match, load, 14.2);
  EXPECT_NEAR(std::abs(at_f - 75.0 * 75.0 / load), 0.0, 0.5);
  const double exact_f = 0.25 * 0.66 * 299.792458 / length;  // where the cut length is exact
  EXPECT_NEAR(std::abs(through_match(match, load, 2 * exact_f) - load), 0.0, 1e-6);
  // Off F the matched SWR rises on both sides.
  EXPECT_GT(swr_through(match, {112.5, 0}, 13.5), match.swr);
  EXPECT_GT(swr_through(match, {112.5, 0}, 15.0), match.swr);
}

TEST(Match, HairpinOnlyWhereItCanServe) {
  const FeedLine feeder = default_feed_line();
  EXPECT_FALSE(hairpin_match({60, -20}, 14.2, feeder));  // R above Z0
  EXPECT_FALSE(hairpin_match({30, 10}, 14.2, feeder));   // inductive already
  const RealMatch pin = *hairpin_match({30, -std::sqrt(600.0)}, 14.2, feeder);
  ASSERT_TRUE(pin.hairpin);
  // The shunt is 1 / B of the feed: (R^2 + X^2) / -X = 61.2 ohms, 0.686 uH at 14.2 MHz.
  EXPECT_NEAR(pin.hairpin->inductance_h, 0.686e-6, 0.002e-6);
  EXPECT_EQ(pin.hairpin->line.z0_ohms, 450.0);
  EXPECT_TRUE(pin.balun_at_feed());
}

TEST(Match, LengthsAreCutToTheCentimetreOrTheMillimetre) {
  const RealMatch hf = *quarter_wave_match({112.5, 0}, 14.2, default_feed_line());
  const RealMatch vhf = *quarter_wave_match({112.5, 0}, 144.3, default_feed_line());
  const double hf_cm = hf.sections.front().length_m * 100.0;
  const double vhf_mm = vhf.sections.front().length_m * 1000.0;
  EXPECT_NEAR(hf_cm, std::round(hf_cm), 1e-9);
  EXPECT_NEAR(vhf_mm, std::round(vhf_mm), 1e-9);
  EXPECT_GT(std::abs(vhf_mm / 10.0 - std::round(vhf_mm / 10.0)), 1e-9);
}

// A driver of 120 ohms, resonant at F, has no 2:1 band on 50 ohms direct; through the match
// advised at F its band holds F, and the SWR is lowest there.
TEST(Match, TheSweepThroughTheMatch) {
  NecOutput run;
  for (int i = -10; i <= 10; ++i) {
    const double mhz = 14.2 * (1.0 + 0.002 * i);
    run.frequencies.push_back(
        {mhz, std::complex<double>(120.0, 1500.0 * (mhz / 14.2 - 1.0)), {}, {}});
  }
  run.frequencies.push_back({14.5, std::nullopt, {}, {}});  // no feed: no sample
  const FeedLine feeder = default_feed_line();
  const RealMatch match = design_match({120.0, 0.0}, 14.2, feeder);
  const Curve matched = swr_curve_through(match, run);
  ASSERT_EQ(matched.size(), 21u);
  const std::optional<Band> band = band_at_most(matched, 2.0);
  ASSERT_TRUE(band);
  EXPECT_LT(band->low, 14.2);
  EXPECT_GT(band->high, 14.2);
  EXPECT_NEAR(matched[10].y, match.swr, 1e-12);
  EXPECT_FALSE(band_at_most(swr_curve_through(direct_match({120.0, 0.0}, 14.2, feeder), run), 2.0));
}

// A twin-lead feed line needs no balun at the feed.
TEST(Match, BalunWhereCoaxMeetsTheFeed) {
  EXPECT_TRUE(direct_match({50, 0}, 14.2, default_feed_line()).balun_at_feed());
  EXPECT_FALSE(direct_match({450, 0}, 14.2, *feed_line_named("450")).balun_at_feed());
}

}  // namespace
}  // namespace quadcalc
