// The same numbers on every processor: the decks of a set of designs, the frequencies of the
// check's runs, and the report of the check's figures from nec2c's recorded outputs, written
// out whole and compared byte for byte with tests/golden/figures.txt. scripts/cross-test runs
// this under qemu on arm64, armhf and s390x, where GCC would otherwise fuse multiply-adds and a
// decimal tie could print differently.
//
// After a change that is meant to move the numbers, write the file again on x86-64:
//   QUADCALC_WRITE_GOLDEN=1 build/tests/figures_golden_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/check.hpp"
#include "cli/check_report.hpp"
#include "cli/plots.hpp"
#include "cli/table.hpp"
#include "nec/session.hpp"
#include "support/recorded_check.hpp"

namespace quadcalc {
namespace {

struct Design {
  const char* frequency;
  const char* elements;
  ModelOptions options;
};

ModelOptions options_of(LoopShape shape, std::optional<double> height_m = std::nullopt,
                        GroundKind ground = GroundKind::average, bool fast = false) {
  ModelOptions options;
  // The perfect bare wire: the decks and figures recorded before the wire had a metal, which it
  // must still give bit for bit.
  options.wire.conductor = Conductor::perfect;
  options.shape = shape;
  options.height_m = height_m;
  options.ground = ground;
  options.fast_ground = fast;
  return options;
}

// From 3.6 to 432 MHz, both shapes, free space and over each kind of ground.
const Design designs[] = {
    {"3.6", "2", options_of(LoopShape::square)},
    {"7.1", "3", options_of(LoopShape::diamond, 15.0, GroundKind::poor)},
    {"14.2", "5", options_of(LoopShape::square)},
    {"14.2", "5", options_of(LoopShape::square, 20.0, GroundKind::average, true)},
    {"25.87", "3", options_of(LoopShape::diamond)},
    {"50.1", "8", options_of(LoopShape::square)},
    {"144.3", "6", options_of(LoopShape::diamond, 10.0, GroundKind::perfect)},
    {"432", "12", options_of(LoopShape::square, 5.0, GroundKind::good)},
};

const std::filesystem::path golden_path =
    std::filesystem::path(QUADCALC_TESTS_DIR) / "golden" / "figures.txt";

// Every deck the check would write for the design's plan, with each run's frequencies as the
// report reads them.
std::string design_text(const Design& design) {
  const DesignOutcome outcome = calculate_design(design.frequency, design.elements);
  EXPECT_TRUE(outcome.error.empty()) << outcome.error;
  if (!outcome.input) return {};
  const QuadDimensions quad = quad_dimensions(*outcome.input, outcome.table);
  const auto model = check_model(quad, design.options);
  EXPECT_TRUE(model) << model.failure().message;
  if (!model) return {};
  std::string text = "== deck " + std::string(design.frequency) + " MHz " + design.elements +
                     " elements\n" + model->deck.text;
  const auto plan = check_plan(*model);
  EXPECT_TRUE(plan) << plan.failure().message;
  if (!plan) return text;
  for (const NecJob& job : *plan) {
    text += "== job " + job.name + "\n" + job_deck(job, job.first_mhz, job.frequency_count);
    for (int i = 0; i < job.frequency_count; ++i)
      text += fixed(sample_at(job.first_mhz, job.step_mhz, i), 4) + "\n";
  }
  return text;
}

// The check of 14.2 MHz, 5 elements from the recorded outputs, in every form.
std::string recorded_check_text() {
  const DesignOutcome outcome = calculate_design("14.2", "5");
  const auto model =
      check_model(quad_dimensions(*outcome.input, outcome.table), options_of(LoopShape::square));
  RecordedEngine recorded(recorded_output);
  const auto outputs = run_check_stages(recorded, *model);
  EXPECT_TRUE(outputs) << outputs.failure().message;
  if (!outputs) return {};
  CheckFigures figures = check_figures(*model, *outputs, default_feed_line());
  figures.nec2c_version = "nec2c 1.3";
  std::string text;
  for (const ReportFormat format : {ReportFormat::text, ReportFormat::json, ReportFormat::csv})
    text += "== check\n" + format_check(figures, *outcome.input, outcome.table, format,
                                        LengthUnit::cm, format == ReportFormat::text ? 72 : 0);
  text += "== check --units in\n" + format_check(figures, *outcome.input, outcome.table,
                                                 ReportFormat::json, LengthUnit::in, 0);
  text += "== svg\n" + check_svg(figures);
  return text;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(FiguresGolden, DecksAndReportsAreTheSameByteForByte) {
  std::string actual;
  for (const Design& design : designs) actual += design_text(design);
  actual += recorded_check_text();
  if (std::getenv("QUADCALC_WRITE_GOLDEN") != nullptr) {
    std::ofstream(golden_path) << actual;
    GTEST_SKIP() << "wrote " << golden_path;
  }
  const std::string expected = file_text(golden_path);
  ASSERT_FALSE(expected.empty()) << "no " << golden_path;
  if (actual == expected) return;
  // The first line that differs, with its number, says more than two long texts.
  std::istringstream got(actual), want(expected);
  std::string got_line, want_line;
  int number = 0;
  while (true) {
    ++number;
    const bool more_got = static_cast<bool>(std::getline(got, got_line));
    const bool more_want = static_cast<bool>(std::getline(want, want_line));
    if (!more_got && !more_want) break;
    if (got_line != want_line || more_got != more_want) {
      ADD_FAILURE() << "line " << number << " of " << golden_path << "\n  expected: " << want_line
                    << "\n  actual:   " << got_line;
      return;
    }
  }
  ADD_FAILURE() << "the texts differ";
}

}  // namespace
}  // namespace quadcalc
