// A design report goes from its entry point to every form by the command table's one path. The
// example is one a builder asks for: each loop cut 1 cm longer and shorter, and how far the
// feed's resonance moves, on a toy quad whose answer is known without nec2c.
#include "cli/design_report.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "design/curves.hpp"
#include "design/evaluation.hpp"
#include "support/recorded_engine.hpp"
#include "support/toy_quad.hpp"

namespace quadcalc {
namespace {

constexpr double cut_step_cm = 1.0;
constexpr double sweep_fraction = 0.05;
constexpr int sweep_points = 41;

std::optional<double> resonance_of(const std::vector<PointFigures>& sweep, double near) {
  Curve reactance;
  for (const PointFigures& point : sweep)
    reactance.push_back({point.frequency_mhz, point.feed.imag()});
  return zero_crossing(reactance, near);
}

// The design and each loop a step either side, all run at once; each row the change of the
// resonance from the design's, in kHz.
Outcome<FigureTable> resonance_sensitivity(NecEngine& engine, const Model& model) {
  const double mhz = model.quad.frequency_mhz;
  const Probe probe = probe_around(mhz, sweep_fraction, sweep_points, {});
  std::vector<ProbeRequest> requests{{model.deck.structure, probe, 1.0, "sensitivity", "design"}};
  std::vector<std::string> labels;
  for (std::size_t loop = 0; loop < model.quad.loop_cm.size(); ++loop) {
    for (const double step : {cut_step_cm, -cut_step_cm}) {
      QuadDimensions cut = model.quad;
      cut.loop_cm[loop] += step;
      const Outcome<QuadDeck> deck = make_nec_deck(cut, model.options);
      if (!deck) return deck.failure();
      labels.push_back("loop " + std::to_string(loop + 1) + (step > 0 ? " +1 cm" : " -1 cm"));
      requests.push_back({deck->structure, probe, 1.0, "sensitivity", labels.back()});
    }
  }
  const auto sweeps = evaluate(engine, std::move(requests));
  if (!sweeps) return sweeps.failure();
  const std::optional<double> design = resonance_of(sweeps->front(), mhz);
  FigureTable table{"Resonance when a loop is cut 1 cm off",
                    {{"resonance_change_khz", "Resonance (kHz)", 1}},
                    {}};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::optional<double> moved = resonance_of((*sweeps)[i + 1], mhz);
    table.rows.push_back(
        {labels[i], {design && moved ? std::optional((*moved - *design) * 1000.0) : std::nullopt}});
  }
  return table;
}

struct SensitivityOnAToyQuad : ::testing::Test {
  ToyQuad toy;
  RecordedEngine engine{[this](const NecJob& job) { return toy.output_of(job); }};
  Model model = [] {
    ModelOptions options;
    options.segments_per_side = 5;
    const Outcome<Model> made = check_model({14.2, {2200, 2150}, {250}}, options);
    return made ? *made : Model{};
  }();

  Outcome<std::string> report(ReportFormat format) {
    return design_report_text(engine, model, resonance_sensitivity, format, "14.2 MHz, 2 elements");
  }
};

// Only the fed loop tunes the toy's feed: 1 cm of a 2150 cm driver moves it by 1/2150 of
// 14.2 MHz, down when longer; the reflector does not move it at all.
TEST_F(SensitivityOnAToyQuad, EachCutMovesTheResonanceAsTheDriverScales) {
  const Outcome<std::string> text = report(ReportFormat::csv);
  ASSERT_TRUE(text) << text.failure().message;
  EXPECT_EQ(engine.batches, 1) << "every variant in one run";
  EXPECT_EQ(engine.jobs_run.size(), 5u);
  const double driver_khz = 14200.0 / 2150.0;
  const std::string expected =
      "label,resonance_change_khz\nloop 1 +1 cm,0.0\nloop 1 -1 cm,0.0\n"
      "loop 2 +1 cm," +
      fixed(-driver_khz, 1) + "\nloop 2 -1 cm," + fixed(driver_khz, 1) + "\n";
  EXPECT_EQ(*text, expected);
}

// The one table in each form: aligned text, and JSON whose numbers are the text's.
TEST_F(SensitivityOnAToyQuad, EveryFormWritesTheSameRows) {
  const Outcome<std::string> text = report(ReportFormat::text);
  ASSERT_TRUE(text) << text.failure().message;
  EXPECT_EQ(text->substr(0, text->find('\n')), "Resonance when a loop is cut 1 cm off");
  EXPECT_NE(text->find("\n              Resonance (kHz)\nloop 1 +1 cm              0.0\n"),
            std::string::npos)
      << *text;
  const Outcome<std::string> json = report(ReportFormat::json);
  ASSERT_TRUE(json) << json.failure().message;
  const auto document = nlohmann::json::parse(*json);
  ASSERT_EQ(document["rows"].size(), 4u);
  EXPECT_EQ(document["rows"][3]["label"], "loop 2 -1 cm");
  EXPECT_NEAR(document["rows"][3]["resonance_change_khz"].get<double>(), 14200.0 / 2150.0, 0.05);
}

// A figure the runs cannot give is an empty cell, not a number: a sweep with no resonance.
TEST_F(SensitivityOnAToyQuad, AResonanceOutsideTheSweepIsAnEmptyCell) {
  toy.resonant_wavelengths = 2.0;
  const Outcome<std::string> csv = report(ReportFormat::csv);
  ASSERT_TRUE(csv) << csv.failure().message;
  EXPECT_NE(csv->find("\nloop 2 +1 cm,\n"), std::string::npos) << *csv;
  const auto document = nlohmann::json::parse(*report(ReportFormat::json));
  EXPECT_TRUE(document["rows"][0]["resonance_change_khz"].is_null());
}

// A failure of the engine names the design, as the check's do.
TEST(DesignReport, AnEngineFailureNamesTheDesign) {
  struct FailingEngine : NecEngine {
    Outcome<std::string> version() override { return std::string("none"); }
    Outcome<std::vector<NecRun>> run(std::vector<NecJob>, const NecFollowUp&) override {
      return Failure{status_failure, "nec2c wrote no such file"};
    }
  } engine;
  ModelOptions options;
  const Outcome<Model> model = check_model({14.2, {2200, 2150}, {250}}, options);
  ASSERT_TRUE(model);
  const Outcome<std::string> text = design_report_text(engine, *model, resonance_sensitivity,
                                                       ReportFormat::text, "14.2 MHz, 2 elements");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.failure().message, "14.2 MHz, 2 elements: nec2c wrote no such file");
}

// The command table's entry for a report is run_report<its entry point>: the words are read by
// the check's groups, the design is calculated and modelled, and the session is opened (here
// without nec2c, whose failure the command line names with its option).
TEST(DesignReport, TheCommandTableRunsAnEntryPointByItsGroups) {
  constexpr const OptionGroup* groups[] = {&deck_options, &check_options, &run_options,
                                           &output_options, &design_file_options};
  const auto run = [&](std::vector<std::string_view> words) {
    const Outcome<CommandOptions> options = read_options(words, groups);
    EXPECT_TRUE(options) << options.failure().message;
    return run_report<resonance_sensitivity>(*options);
  };
  const Outcome<std::string> missing = run({"14.2", "2", "--nec2c", "/nonexistent/nec2c"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().status, status_nec2c_missing);
  EXPECT_EQ(missing.failure().message, "cannot run /nonexistent/nec2c: No such file or directory");
  const Outcome<std::string> unmodelled = run({"14.2", "2", "--height", "1"});
  ASSERT_FALSE(unmodelled);
  EXPECT_EQ(unmodelled.failure().status, status_failure);
  EXPECT_EQ(unmodelled.failure().message.rfind("14.2 MHz, 2 elements: ", 0), 0u)
      << unmodelled.failure().message;
}

}  // namespace
}  // namespace quadcalc
