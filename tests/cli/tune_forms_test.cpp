// Tuning's report forms, of fits made against a formula of a quad in place of its model
// (support/formula_probe.hpp): a quad that dips low is cut shorter, one that dips high gets wire
// added; the text within 80 columns, the JSON and the CSV with the same figures.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>

#include "cli/tune.hpp"
#include "support/formula_probe.hpp"

namespace quadcalc {
namespace {

// Holds the four values format_tune needs besides the format and unit, so a test can format one
// fit more than once.
struct Tuned {
  ReportHeading heading;
  Measurement measurement;
  TuneDesign design;
  TuneResult result;
};

// Fits the 5-element quad as if its SWR dip had been measured at dip_mhz, with 14.2 MHz as the aim
// in both cases of this file.
Tuned tuned_at_dip(double dip_mhz) {
  Tuned t{{"Tuning the 5-element quad for 14.2 MHz as built", "a formula", "none", {}, {}},
          *single_measurement(MeasuredKind::dip, dip_mhz, 50.0, LineRun{50.0, 0.66, 10.0}, 14.2),
          {five_elements(), 1, 0, 1.0, 50.0},
          {}};
  // The heading takes its input and table from the calculator's own design for 14.2 MHz and 5
  // elements, so these strings must agree with the title above and with five_elements().
  const DesignOutcome design = calculate_design("14.2", "5");
  t.heading.input = design.input;
  t.heading.table = design.table;
  FormulaProbe probe;
  // std::ref hands over this probe itself; passed by value, it would be copied into the callable.
  const auto result = tune_design(t.design, t.measurement, std::ref(probe));
  EXPECT_TRUE(result) << result.failure().message;
  if (result) t.result = *result;
  return t;
}

std::string formatted(const Tuned& t, ReportFormat format) {
  return format_tune(t.heading, t.measurement, t.design, t.result, format, LengthUnit::cm);
}

TEST(TuneForms, TheTextSaysEachCutAsItIsMade) {
  // 14.0 lies below the aim of 14.2 and must read as a cut; 14.6 lies above it and must read as
  // added wire.
  const std::tuple<double, const char*, const char*> cases[] = {
      {14.0, "  Driver        shorten by ", " cm, to "},
      {14.6, "  Driver        add ", " cm of wire, to "},
  };
  for (const auto& [dip, driver_row, change] : cases) {
    const std::string text = formatted(tuned_at_dip(dip), ReportFormat::text);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
    // Each part is searched for from the start of the text, so their order is not checked. A
    // leading newline ties a part to the start of a line.
    for (const char* part :
         {"\nMeasured: the SWR dip at ", ", through 10 m of 50-ohm line (VF 0.66)",
          "\nFitted: every loop ", "Designed      As built      Every loop    Reflector alone",
          "\nTo cut, every loop\n", "\nOr the reflector alone\n  Reflector     ", driver_row,
          change})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
}

TEST(TuneForms, JsonAndCsvCarryTheSameFigures) {
  const Tuned t = tuned_at_dip(14.0);
  const auto json = nlohmann::json::parse(formatted(t, ReportFormat::json));
  EXPECT_EQ(json["measured"]["kind"], "dip");
  EXPECT_EQ(json["measured"]["line"]["length_m"], 10.0);
  EXPECT_GT(json["fit"]["factor"].get<double>(), 1.0);
  EXPECT_TRUE(json["fit"]["driver_offset"].is_null());
  // An assertion that stops the test, because json is const and its operator[] cannot create a
  // missing loop 1 for the lines below.
  ASSERT_EQ(json["every_loop"]["loops"].size(), 5u);
  EXPECT_EQ(json["every_loop"]["loops"][1]["element"], "Driver");
  EXPECT_LT(json["every_loop"]["loops"][1]["change"].get<double>(), 0.0);
  EXPECT_EQ(json["elements"].size(), 5u) << "the build sheet's own fields";

  const std::string csv = formatted(t, ReportFormat::csv);
  EXPECT_NE(csv.find("\nfigure,value\n"), std::string::npos) << csv;
  // dump() gives the number as the JSON spells it, so the CSV must repeat the same digits. The
  // newlines at both ends keep a longer number from matching.
  EXPECT_NE(csv.find("\nfit.factor," + json["fit"]["factor"].dump() + "\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("\nevery_loop.loops.1.change," +
                     json["every_loop"]["loops"][1]["change"].dump() + "\n"),
            std::string::npos)
      << csv;
  EXPECT_EQ(csv.find("\nelements."), std::string::npos) << "the sheet is the CSV's table already";
}

}  // namespace
}  // namespace quadcalc
