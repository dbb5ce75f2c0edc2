// The design check's stages without nec2c: the plan and its names, the follow-ups on synthetic
// outputs, and the figures of a whole check recorded from nec2c (tests/nec_output/check-14.2-5,
// made by tests/nec_output/make-check-fixtures).
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "design/check.hpp"
#include "nec/cards.hpp"
#include "support/recorded_check.hpp"

namespace quadcalc {
namespace {

// 14.2 MHz, 5 elements, as the table prints it.
QuadDimensions five_elements() {
  return {14.2, {2254, 2113, 2085, 2080, 2075}, {423, 528, 528, 528}};
}

// The perfect bare wire, which the recorded outputs were run with.
ModelOptions perfect_wire() {
  ModelOptions options;
  options.wire.conductor = Conductor::perfect;
  return options;
}

Model model_of(const ModelOptions& options = perfect_wire()) {
  const auto model = check_model(five_elements(), options);
  EXPECT_TRUE(model) << model.failure().message;
  return model ? *model : Model{};
}

ModelOptions over_ground(double height_m) {
  ModelOptions options = perfect_wire();
  options.height_m = height_m;
  return options;
}

TEST(CheckStages, EachStageNamesItsJobsFiles) {
  const std::pair<StageRun, std::string> named[] = {
      {{Stage::sweep}, "sweep"},
      {{Stage::search}, "search"},
      {{Stage::pattern}, "pattern"},
      {{Stage::azimuth}, "azimuth"},
      {{Stage::driver_trial, 3}, "driver-3"},
      {{Stage::loop_alone, 12}, "loop-12"},
  };
  for (const auto& [run, name] : named) EXPECT_EQ(job_name(run), name);
}

TEST(CheckStages, ThePlanNamesEveryRunAndItsFrequencies) {
  const Model model = model_of();
  const auto plan = check_plan(model);
  ASSERT_TRUE(plan) << plan.failure().message;
  std::vector<std::string> names;
  for (const NecJob& job : *plan) names.push_back(job.name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"sweep", "search", "pattern", "driver-1", "loop-1", "loop-2",
                                      "loop-3", "loop-4", "loop-5", "reflector-1", "reflector-2",
                                      "reflector-3", "reflector-4", "reflector-5", "reflector-6"}));
  const NecJob& sweep = (*plan)[0];
  EXPECT_EQ(sweep.frequency_count, 41);
  EXPECT_NEAR(sweep.first_mhz, 13.916, 1e-9);
  EXPECT_NEAR(sweep.first_mhz + 40 * sweep.step_mhz, 14.484, 1e-9);
  EXPECT_EQ(sweep.structure, model.deck.structure) << "the deck's own structure, not re-read";
  const NecJob& search = (*plan)[1];
  EXPECT_EQ(search.frequency_count, 21);
  EXPECT_NEAR(search.first_mhz + 20 * search.step_mhz, 14.2 * 1.1, 1e-9);
  const NecJob& pattern = (*plan)[2];
  EXPECT_EQ(pattern.frequency_count, 1);
  EXPECT_EQ(pattern.first_mhz, 14.2);
  EXPECT_EQ(pattern.pattern_cards,
            (std::vector<std::string>{"RP 0 1 181 1000 90 0 0 2", "RP 0 181 1 1000 -180 0 2 0"}));
  EXPECT_NE((*plan)[3].structure.find("CM Driver: loop 2155.26 cm"), std::string::npos)
      << "the first trial lengthens the driver by 2 %";
  EXPECT_NE((*plan)[5].structure.find("CM quadcalc: 1-element cubical quad"), std::string::npos);
  EXPECT_NE((*plan)[5].structure.find("CM Driver: loop 2113 cm"), std::string::npos)
      << "loop 2 alone is the driver's loop";
  EXPECT_NE((*plan)[5].structure.find("GW 4 11 "), std::string::npos)
      << "alone, a loop keeps the whole quad's segments";
  EXPECT_NE((*plan)[9].structure.find("CM Reflector: loop 2118.76 cm"), std::string::npos)
      << "the reflector's search starts 6 % shorter";
  EXPECT_NE((*plan)[14].structure.find("CM Reflector: loop 2389.24 cm"), std::string::npos);
  EXPECT_EQ((*plan)[14].pattern_cards, std::vector<std::string>{"RP 0 1 2 1000 90 0 0 180"})
      << "the front and the back only";
}

TEST(CheckStages, OverGroundTheLoopsAloneStayInFreeSpace) {
  const auto plan = check_plan(model_of(over_ground(20)));
  ASSERT_TRUE(plan);
  EXPECT_EQ((*plan)[0].pattern_cards, std::vector<std::string>{"RP 0 91 2 1000 0 0 1 180"});
  EXPECT_NE((*plan)[0].structure.find("GN 2 0 0 0 13 0.005"), std::string::npos);
  for (const NecJob& job : *plan) {
    if (std::any_cast<StageRun>(job.tag).stage != Stage::loop_alone) continue;
    EXPECT_NE(job.structure.find("CM Free space\n"), std::string::npos) << job.name;
    EXPECT_NE(job.structure.find("GE 0\n"), std::string::npos) << job.name;
  }
}

// A run at one frequency with the given feed and patterns.
NecRun finished_run(StageRun stage, std::complex<double> feed,
                    std::vector<std::vector<PatternPoint>> patterns = {}) {
  NecRun run;
  run.job.name = job_name(stage);
  run.job.tag = stage;
  run.output.frequencies.push_back({14.2, feed, std::move(patterns), {}});
  return run;
}

TEST(CheckStages, OverGroundThePatternRunAsksForTheAzimuthAtItsTakeOffAngle) {
  // An elevation cut through phi 0 whose forward maximum is at theta 64.
  std::vector<PatternPoint> elevation;
  for (int theta = -90; theta <= 90; ++theta)
    elevation.push_back({static_cast<double>(theta), 0.0, 10.0 - std::abs(theta - 64) * 0.1});
  const NecRun pattern = finished_run({Stage::pattern}, {50, 0}, {elevation});
  const auto azimuth = azimuth_follow_up(model_of(over_ground(20)), pattern);
  ASSERT_TRUE(azimuth);
  EXPECT_EQ(azimuth->name, "azimuth");
  EXPECT_EQ(azimuth->pattern_cards, std::vector<std::string>{"RP 0 1 181 1000 64 0 0 2"});
  EXPECT_FALSE(azimuth_follow_up(model_of(), pattern)) << "free space has its azimuth already";
  EXPECT_FALSE(azimuth_follow_up(model_of(over_ground(20)),
                                 finished_run({Stage::sweep}, {50, 0}, {elevation})));
}

// The feed of a driver scaled by factor: resonant at 1.013 of the table's.
std::complex<double> feed_at(double factor) {
  return {90.0, 400.0 * (factor - 1.013)};
}

// A trial job's driver factor, read back from its deck's comment on the driver.
double driver_factor(const NecJob& job) {
  const std::string mark = "CM Driver: loop ";
  const auto at = job.structure.find(mark);
  return std::stod(job.structure.substr(at + mark.size())) / 2113.0;
}

TEST(CheckStages, TheDriverSearchStepsFromItsTwoFirstTrialsInEitherOrder) {
  for (const bool pattern_first : {true, false}) {
    const Model model = model_of();
    DriverSearch search(model);
    const NecRun pattern = finished_run({Stage::pattern}, feed_at(1.0));
    const NecRun longer = finished_run({Stage::driver_trial, 1}, feed_at(1.02));
    EXPECT_TRUE(search.take(finished_run({Stage::sweep}, {1, 1})).empty()) << "not one of its runs";
    EXPECT_TRUE(search.take(pattern_first ? pattern : longer).empty()) << "waits for both";
    const auto next = search.take(pattern_first ? longer : pattern);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].name, "driver-2");
    EXPECT_EQ(next[0].frequency_count, 1);
    EXPECT_NEAR(driver_factor(next[0]), 1.013, 1e-5);
    ASSERT_EQ(search.trials().size(), 2u);
    EXPECT_EQ(search.trials()[0].factor, 1.0) << "in the order of their lengths";

    // Resonant: the length is rounded to the centimetre (a centimetre moves X by 0.2 ohms)
    // and run once more.
    const auto cut = search.take(finished_run({Stage::driver_trial, 2}, {90.0, 0.2}));
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].name, "driver-cut");
    EXPECT_NE(cut[0].structure.find("CM Driver: loop 2140 cm"), std::string::npos);
    EXPECT_EQ(search.cut_resolution_cm(), 1.0);
    EXPECT_FALSE(search.cut());
    EXPECT_TRUE(search.take(finished_run({Stage::driver_trial, 7}, {90.0, 0.0})).empty())
        << "never asked";
    EXPECT_TRUE(search.take(finished_run({Stage::driver_cut}, {89.0, 1.5})).empty());
    ASSERT_TRUE(search.cut());
    EXPECT_EQ(search.cut()->factor, 2140.0 / 2113.0);
    EXPECT_EQ(search.cut()->feed, std::complex<double>(89.0, 1.5)) << "the rounded length's";
    const auto resonant = resonant_driver(search.trials());
    ASSERT_TRUE(resonant);
    EXPECT_NEAR(resonant->factor, 1.013, 1e-5);
    EXPECT_EQ(resonant->feed, std::complex<double>(90.0, 0.2));
    EXPECT_FALSE(search.failure());
  }
}

// At UHF a centimetre of the driver moves the reactance by more than a few ohms: the advice is
// cut to the millimetre.
TEST(CheckStages, WhereACentimetreMovesTheReactanceTheDriverIsCutToTheMillimetre) {
  const Model model = *check_model({432, {73, 69, 69, 68}, {12, 15, 15}}, {});
  DriverSearch search(model);
  // 0.02 of 69 cm is 1.38 cm, over which X moves 12 ohms; resonant at 1.0123.
  const auto feed = [](double factor) {
    return std::complex<double>(46.0, 600.0 * (factor - 1.0123));
  };
  search.take(finished_run({Stage::pattern}, feed(1.0)));
  auto next = search.take(finished_run({Stage::driver_trial, 1}, feed(1.02)));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(search.cut_resolution_cm(), 0.1);
  next = search.take(finished_run(std::any_cast<StageRun>(next[0].tag),
                                  feed(driver_factor(next[0]) * 2113.0 / 69.0)));
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].name, "driver-cut");
  EXPECT_NE(next[0].structure.find("CM Driver: loop 69.8 cm"), std::string::npos)
      << next[0].structure.substr(0, 400);
}

TEST(CheckStages, ADriverSearchThatNeverResonatesGivesNoAdvice) {
  const Model model = model_of();
  DriverSearch search(model);
  search.take(finished_run({Stage::pattern}, {90, -20}));
  auto next = search.take(finished_run({Stage::driver_trial, 1}, {90, -20}));
  EXPECT_TRUE(next.empty()) << "equal reactances give no secant step";
  EXPECT_FALSE(resonant_driver(search.trials()));
}

TEST(CheckStages, ATrialTheSearchCannotModelFailsTheCheckAsTheModels) {
  // A diamond just clear of the ground, whose driver the search would make 20 % longer: then
  // its feed corner is in the ground.
  ModelOptions options = over_ground(4.05);
  options.shape = LoopShape::diamond;
  const Model model = model_of(options);
  RecordedEngine engine([](const NecJob& job) {
    NecOutput output;
    const double factor = job.name == "driver-1" ? 1.02 : 1.0;
    output.frequencies.push_back(
        {14.2, std::complex<double>(90, -20 + 100 * (factor - 1)), {}, {}});
    return output;
  });
  const auto outcome = run_check_stages(engine, model);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.failure().status, status_failure);
  EXPECT_EQ(outcome.failure().message.rfind("at 4.05 m the lowest wire reaches the ground", 0), 0u)
      << outcome.failure().message;
}

TEST(CheckFiguresFromRecordedOutputs, TheReportsNumbersOf14_2MHzFiveElements) {
  const Model model = model_of();
  RecordedEngine recorded(recorded_output);
  const auto outputs = run_check_stages(recorded, model);
  ASSERT_TRUE(outputs) << outputs.failure().message;
  ASSERT_EQ(outputs->driver_trials.size(), 3u) << "the table's, 2 % longer, and one step";
  const CheckFigures figures = check_figures(model, *outputs, default_feed_line());

  // The numbers `quadcalc check 14.2 5 --format json` prints from the same runs.
  EXPECT_EQ(figures.model, "square loops, wire 2.0 mm, free space, 11 segments a side, 220 in all");
  EXPECT_EQ(fixed(figures.feed.real(), 2), "87.12");
  EXPECT_EQ(fixed(figures.feed.imag(), 2), "-37.84");
  EXPECT_EQ(fixed(figures.gain_dbi, 2), "11.07");
  EXPECT_EQ(fixed(figures.front_to_back_db, 2), "16.88");
  EXPECT_EQ(fixed(figures.azimuth_beamwidth_deg.value_or(0), 1), "51.4");
  EXPECT_EQ(fixed(figures.elevation_beamwidth_deg.value_or(0), 1), "56.2");
  EXPECT_FALSE(figures.takeoff_deg);
  EXPECT_TRUE(figures.main_cut_is_azimuth);
  EXPECT_EQ(figures.main_cut.size(), 181u);

  ASSERT_EQ(figures.sweep.size(), 41u);
  EXPECT_EQ(fixed(figures.sweep[1].frequency_mhz, 4), "13.9302");
  EXPECT_EQ(fixed(figures.lowest_swr.y, 3), "2.045");
  EXPECT_EQ(fixed(figures.lowest_swr.x, 4), "14.2710");
  EXPECT_EQ(fixed(figures.highest_swr.y, 3), "5.954");
  EXPECT_EQ(fixed(figures.highest_swr.x, 4), "13.9160");
  EXPECT_FALSE(figures.swr_band);
  ASSERT_TRUE(figures.front_to_back_band);
  EXPECT_EQ(fixed(figures.front_to_back_band->low, 4), "13.9747");
  EXPECT_EQ(fixed(figures.front_to_back_band->high, 4), "14.1067");

  EXPECT_EQ(fixed(figures.feed_resonance_mhz.value_or(0), 4), "14.3801");
  // Refined between the search's 1 % steps (33.44 dB at 14.6029 MHz from them alone); a
  // 401-point sweep of the same deck has 36.09 dB at 14.6189 MHz.
  EXPECT_EQ(fixed(figures.best_front_to_back.x, 4), "14.6204");
  EXPECT_EQ(fixed(figures.best_front_to_back.y, 2), "36.08");
  EXPECT_EQ(outputs->peaks.size(), 5u) << "runs in all, each of six frequencies";
  const char* loops[] = {"14.0196", "14.9621", "15.1645", "15.2013", "15.2381"};
  ASSERT_EQ(figures.loops.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(figures.loops[i].element, element_label(i));
    EXPECT_EQ(fixed(figures.loops[i].frequency_mhz.value_or(0), 4), loops[i]);
  }

  EXPECT_EQ(figures.table_driver_cm, 2113);
  // The reflector with the best front to back at 14.2 MHz, and both advised loops together.
  EXPECT_EQ(figures.table_reflector_cm, 2254.0);
  EXPECT_EQ(figures.advised_reflector_cm.value_or(0), 2238.0);
  ASSERT_TRUE(figures.with_advice);
  EXPECT_EQ(fixed(figures.with_advice->feed.real(), 2), "79.12");
  EXPECT_EQ(fixed(figures.with_advice->feed.imag(), 2), "1.09");
  EXPECT_EQ(fixed(figures.with_advice->gain_dbi, 2), "11.31");
  EXPECT_EQ(fixed(figures.with_advice->front_to_back_db, 2), "17.93");
  EXPECT_EQ(figures.warnings,
            std::vector<std::string>{
                "The best front to back is 3.0 % above the design frequency, at 14.620 MHz"});
  // The feed of the 2140 cm the advice gives, not of the 2140.47 cm the search found.
  EXPECT_EQ(figures.cut_resolution_cm, 1.0);
  EXPECT_EQ(figures.advised_driver_cm.value_or(0), 2140.0);
  EXPECT_EQ(fixed(figures.advised_feed.real(), 2), "89.94");
  EXPECT_EQ(fixed(figures.advised_feed.imag(), 2), "0.07");
  // SWR 1.799 fed directly; a 75-ohm quarter-wave leaves 1.25, the series section none: with
  // 93-ohm coax, whose sections are electrically shorter than 75-ohm coax's.
  EXPECT_EQ(fixed(swr(figures.advised_feed, 50.0), 3), "1.799");
  EXPECT_EQ(figures.match.kind, MatchKind::series_section);
  EXPECT_LT(figures.match.swr, 1.05);
  EXPECT_EQ(figures.match.sections.back().line.z0_ohms, 93.0);
}

TEST(CheckFiguresFromRecordedOutputs, TheLineImpedanceChangesOnlyTheSwrAndTheMatch) {
  const Model model = model_of();
  RecordedEngine recorded(recorded_output);
  const auto outputs = run_check_stages(recorded, model);
  ASSERT_TRUE(outputs);
  const CheckFigures on_50 = check_figures(model, *outputs, default_feed_line());
  const CheckFigures on_75 = check_figures(model, *outputs, *feed_line_named("75"));
  EXPECT_EQ(on_75.feed, on_50.feed);
  EXPECT_EQ(on_75.best_front_to_back.y, on_50.best_front_to_back.y);
  EXPECT_EQ(fixed(on_75.lowest_swr.y, 2), "1.40") << "as `check 14.2 5 --z0 75` says";
  EXPECT_EQ(on_75.match.feeder.z0_ohms, 75.0);
  EXPECT_LT(swr(on_75.advised_feed, 75.0), swr(on_50.advised_feed, 50.0));
}

// Over ground the elevation cut is the picture, and the azimuth comes from its own run.
TEST(CheckFiguresFromRecordedOutputs, OverGroundTheTakeOffAngleAndTheAzimuthRun) {
  const Model model = model_of(over_ground(20));
  CheckOutputs outputs;
  const auto elevation_row = [](int theta) {
    return PatternPoint{static_cast<double>(theta), 0.0, 12.0 - std::abs(theta - 70) * 0.2};
  };
  std::vector<PatternPoint> elevation;
  for (int theta = -90; theta <= 90; ++theta) elevation.push_back(elevation_row(theta));
  outputs.pattern.frequencies.push_back({14.2, std::complex<double>(60, 5), {elevation}, {}});
  std::vector<PatternPoint> azimuth;
  for (int phi = 0; phi <= 360; phi += 2)
    azimuth.push_back({70.0, static_cast<double>(phi), 12.0 - std::min(phi, 360 - phi) * 0.05});
  outputs.azimuth = NecOutput{{{14.2, std::complex<double>(60, 5), {azimuth}, {}}}};
  // Sweep and search at three frequencies: the same patterns, the reactance through zero.
  for (NecOutput* sweep : {&outputs.sweep, &outputs.search})
    for (const double mhz : {14.0, 14.2, 14.4})
      sweep->frequencies.push_back(
          {mhz, std::complex<double>(60, (mhz - 14.3) * 100), {elevation}, {}});
  outputs.loops.resize(5, outputs.search);

  const CheckFigures figures = check_figures(model, outputs, default_feed_line());
  EXPECT_EQ(fixed(figures.takeoff_deg.value_or(-1), 1), "20.0");
  EXPECT_EQ(figures.gain_dbi, 12.0);
  EXPECT_NEAR(figures.front_to_back_db, (12.0 - (140 * -0.2 + 12.0)), 1e-9)
      << "against the same elevation behind: theta -70 at phi 0";
  EXPECT_EQ(fixed(figures.azimuth_beamwidth_deg.value_or(0), 1), "120.0");
  EXPECT_EQ(fixed(figures.elevation_beamwidth_deg.value_or(0), 1), "30.0");
  EXPECT_FALSE(figures.main_cut_is_azimuth);
  EXPECT_EQ(figures.main_cut.front().x, 0.0) << "from the forward horizon";
  EXPECT_EQ(fixed(figures.feed_resonance_mhz.value_or(0), 1), "14.3");
  EXPECT_FALSE(figures.advised_driver_cm) << "no trials, no advice";
  EXPECT_EQ(figures.match.swr, design_match({60, 5}, 14.2, default_feed_line()).swr)
      << "the table's feed, matched";
}

// Over ground, an elevation cut with its top between the cut's degrees and a second lobe
// higher up, within 3 dB; every loop alone too short to resonate in the search.
TEST(CheckFiguresFromRecordedOutputs, TheTakeOffAngleToATenthAndASecondLobe) {
  const Model model = model_of(over_ground(20));
  const auto gain_at = [](double theta) {
    // The main lobe's top at theta 69.6 (20.4 degrees up), a second at theta 40 (50 up).
    return std::max(12.0 - 0.01 * (theta - 69.6) * (theta - 69.6),
                    10.5 - 0.02 * (theta - 40.0) * (theta - 40.0));
  };
  std::vector<PatternPoint> elevation;
  for (int theta = -90; theta <= 90; ++theta)
    elevation.push_back({static_cast<double>(theta), 0.0, gain_at(theta)});
  CheckOutputs outputs;
  outputs.pattern.frequencies.push_back({14.2, std::complex<double>(60, 5), {elevation}, {}});
  for (NecOutput* sweep : {&outputs.sweep, &outputs.search})
    for (const double mhz : {14.0, 14.2, 14.4})
      sweep->frequencies.push_back({mhz, std::complex<double>(60, 1), {elevation}, {}});
  NecOutput too_short;
  for (const double mhz : {12.78, 14.2, 15.62})
    too_short.frequencies.push_back({mhz, std::complex<double>(5, -300 + mhz), {}, {}});
  outputs.loops.resize(5, too_short);

  const CheckFigures figures = check_figures(model, outputs, default_feed_line());
  EXPECT_EQ(fixed(figures.takeoff_deg.value_or(-1), 1), "20.4") << "not the cut's 20";
  ASSERT_TRUE(figures.second_lobe);
  EXPECT_EQ(fixed(figures.second_lobe->x, 1), "50.0");
  EXPECT_EQ(fixed(figures.second_lobe->y, 1), "10.5");
  // The main lobe alone: from where it falls 3 dB below to the dip before the second lobe.
  ASSERT_TRUE(figures.elevation_beamwidth_deg);
  EXPECT_LT(*figures.elevation_beamwidth_deg, 40.0);
  EXPECT_TRUE(figures.loops_in_free_space);
  for (const LoopResonance& loop : figures.loops) {
    EXPECT_FALSE(loop.frequency_mhz);
    EXPECT_TRUE(loop.above_search) << loop.element;
    EXPECT_FALSE(loop.below_search) << loop.element;
  }
}

TEST(CheckFiguresFromRecordedOutputs, AWarningWhereWholeCentimetresMakeLoopsEqual) {
  const Model model = *check_model({432, {73, 69, 69, 69, 68, 68}, {12, 15, 15, 15, 15}}, {});
  CheckOutputs outputs;
  std::vector<PatternPoint> azimuth, vertical;
  for (int phi = 0; phi <= 360; phi += 2)
    azimuth.push_back({90.0, static_cast<double>(phi), 12.0 - std::min(phi, 360 - phi) * 0.05});
  for (int theta = -180; theta <= 180; ++theta)
    vertical.push_back({static_cast<double>(theta), 0.0, 12.0 - std::abs(theta) * 0.05});
  outputs.pattern.frequencies.push_back(
      {432, std::complex<double>(50, 0), {azimuth, vertical}, {}});
  const std::vector<PatternPoint> front_back = {{90, 0, 12}, {90, 180, -8}};
  for (NecOutput* sweep : {&outputs.sweep, &outputs.search})
    for (const double mhz : {430.0, 432.0, 434.0})
      sweep->frequencies.push_back({mhz, std::complex<double>(50, mhz - 432), {front_back}, {}});
  outputs.loops.resize(6, outputs.search);
  const CheckFigures figures = check_figures(model, outputs, default_feed_line());
  EXPECT_EQ(figures.warnings,
            (std::vector<std::string>{
                "Driver to Director 2 are all 69 cm: whole centimetres are too coarse to tell them "
                "apart",
                "Director 3 and Director 4 are all 68 cm: whole centimetres are too coarse to tell "
                "them apart"}));
}

// A front to back with a peak 0.3 % wide between the search's 1 % steps: the refining runs
// find it, as a fine sweep would.
TEST(CheckStagesOnSyntheticOutputs, TheFrontToBackIsRefinedAroundEveryPeak) {
  const Model model = model_of();
  const auto front_to_back = [](double mhz) {
    const double narrow = (mhz - 14.7) / 0.02, wide = (mhz - 13.5) / 0.5;
    return std::max(10.0 + 25.0 / (1.0 + narrow * narrow), 8.0 + 12.0 / (1.0 + wide * wide));
  };
  int frequencies_run = 0;
  RecordedEngine engine([&](const NecJob& job) {
    NecOutput output;
    for (int i = 0; i < job.frequency_count; ++i) {
      const double mhz = sample_at(job.first_mhz, job.step_mhz, i);
      std::vector<std::vector<PatternPoint>> patterns;
      if (job.name == "pattern") {
        std::vector<PatternPoint> azimuth, vertical;
        for (int phi = 0; phi <= 360; phi += 2)
          azimuth.push_back({90.0, static_cast<double>(phi), 10.0 - (phi == 180) * 15.0});
        for (int theta = -180; theta <= 180; ++theta)
          vertical.push_back({static_cast<double>(theta), 0.0, 10.0 - std::abs(theta) * 0.05});
        patterns = {azimuth, vertical};
      } else {
        patterns = {{{90, 0, 10}, {90, 180, 10 - front_to_back(mhz)}}};
      }
      output.frequencies.push_back(
          {mhz, std::complex<double>(50, (mhz - 14.3) * 100), std::move(patterns), {}});
      if (job.name.rfind("peak-", 0) == 0) ++frequencies_run;
    }
    return output;
  });
  const auto outputs = run_check_stages(engine, model);
  ASSERT_TRUE(outputs) << outputs.failure().message;
  const CheckFigures figures = check_figures(model, *outputs, default_feed_line());
  EXPECT_NEAR(figures.best_front_to_back.x, 14.7, 0.0005 * 14.7);
  EXPECT_NEAR(figures.best_front_to_back.y, 35.0, 0.5);
  // Three rounds of six for the narrow peak from the search's steps, fewer for the wide one
  // and for the sweep's: the order of the 21-point search, not of a 401-point sweep.
  EXPECT_LE(frequencies_run, 60);
  EXPECT_GE(outputs->peaks.size(), 4u);
}

}  // namespace
}  // namespace quadcalc
