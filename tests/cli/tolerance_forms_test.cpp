// The cut tolerance's report forms, of a report made against a formula of a quad in place of
// its model (support/formula_probe.hpp): the text within 80 columns with every cut's row, the
// JSON and the CSV with the same figures.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/tolerance.hpp"
#include "support/formula_probe.hpp"

namespace quadcalc {
namespace {

// Both tests feed format_tolerance the same two inputs: this heading, which carries the calculated
// 14.2 MHz, 5-element design, and the one-band list from bands(), which runs cut_tolerance on a
// formula. The returned string is then searched or parsed, so the tests rest on exact row labels,
// key names and column spacing.
ReportHeading heading() {
  ReportHeading heading{
      "Cut tolerance of the 5-element quad for 14.2 MHz", "a formula", "none", {}, {}};
  const DesignOutcome design = calculate_design("14.2", "5");
  heading.input = design.input;
  heading.table = design.table;
  return heading;
}

std::vector<BandTolerance> bands(const FormulaProbe& formula) {
  // std::ref passes this local copy itself, so whatever a call changes in the probe stays out of
  // the caller's formula.
  FormulaProbe probe = formula;
  const auto report = cut_tolerance({five_elements(), default_feed_line(), 40, 1}, std::ref(probe));
  EXPECT_TRUE(report) << report.failure().message;
  // A failed run is already recorded above; an empty report still gives the callers one band to
  // format.
  return {{"", report ? *report : ToleranceReport{}}};
}

TEST(ToleranceForms, TheTextHasEveryCutWithinEightyColumns) {
  FormulaProbe knife_edge;
  knife_edge.front_to_back_bend = 1e8;
  knife_edge.best_beyond = 0.0;
  for (const FormulaProbe& formula : {FormulaProbe{}, knife_edge}) {
    const std::string text =
        format_tolerance(heading(), bands(formula), 50.0, ReportFormat::text, LengthUnit::cm);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
    // The leading newline ties each label to the start of a line, so the same words inside a
    // sentence do not count.
    for (const char* row : {"\n  Reflector      ", "\n  Driver   ", "\n  Director 3 ",
                            "\n  Spacing 4 ", "\nCut, 1 cm longer  Resonance"})
      EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
    const std::size_t driver = text.find("\n  Driver ");
    // driver is the index of the newline before the row, so the length takes in the row's closing
    // newline: with newlines at 100 and 170, substr(101, 70) ends at 170. If the row is absent,
    // npos + 1 wraps to 0 and the checks below fail without a throw.
    const std::string driver_row = text.substr(driver + 1, text.find('\n', driver + 1) - driver);
    EXPECT_NE(driver_row.find(" -6.8 kHz "), std::string::npos) << driver_row;
    EXPECT_NE(driver_row.find(" +-4.2 cm (resonance)"), std::string::npos) << driver_row;
    EXPECT_NE(text.find("40 quads cut within +-1 cm on every loop"), std::string::npos) << text;
  }
  const std::string knife =
      format_tolerance(heading(), bands(knife_edge), 50.0, ReportFormat::text, LengthUnit::cm);
  EXPECT_NE(knife.find("\nWarnings\n  A knife edge: "), std::string::npos) << knife;
}

TEST(ToleranceForms, JsonAndCsvCarryTheSameFigures) {
  const auto report = bands(FormulaProbe{});
  const auto json = nlohmann::json::parse(
      format_tolerance(heading(), report, 50.0, ReportFormat::json, LengthUnit::mm));
  EXPECT_EQ(json["units"], "mm");
  EXPECT_EQ(json["precision_units"], "mm");
  ASSERT_EQ(json["bands"].size(), 1u);
  const auto& band = json["bands"][0];
  // Five loops and the four spacings between them.
  EXPECT_EQ(band["cuts"].size(), 9u);
  EXPECT_EQ(band["cuts"][1]["cut"], "Driver");
  EXPECT_NEAR(band["cuts"][1]["resonance_khz"].get<double>(), -6.81, 0.01);
  // The text form's 4.2 cm, here in the requested unit.
  EXPECT_NEAR(band["cuts"][1]["precision"].get<double>(), 42.0, 1.0) << "in millimetres";
  EXPECT_TRUE(band["cuts"][4]["precision"].is_null());
  EXPECT_EQ(band["spread"]["trials"], 40);
  EXPECT_EQ(band["step_mm"], 10.0);

  const std::string csv =
      format_tolerance(heading(), report, 50.0, ReportFormat::csv, LengthUnit::mm);
  EXPECT_NE(csv.find("\nfigure,value\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nbands.0.cuts.1.cut,Driver\n"), std::string::npos) << csv;
  // The JSON number's own spelling is searched for, so the two forms must agree digit for digit,
  // not just nearly.
  EXPECT_NE(
      csv.find("\nbands.0.cuts.1.resonance_khz," + band["cuts"][1]["resonance_khz"].dump() + "\n"),
      std::string::npos)
      << csv;
  // The cut whose precision is null in the JSON has nothing after its comma here.
  EXPECT_NE(csv.find("\nbands.0.cuts.4.precision,\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace quadcalc
