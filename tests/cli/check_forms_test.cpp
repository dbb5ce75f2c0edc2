// The check's report forms on figures made by hand: what text, JSON and CSV say of the same
// figures, and how CSV writes open band edges and missing values.
#include <gtest/gtest.h>

#include <string>

#include "cli/check.hpp"
#include "cli/check_report.hpp"

namespace quadcalc {
namespace {

// 14.2 MHz, 5 elements, with the figures that need saying in every form: a band open above,
// no feed resonance, a loop too short to resonate in the search, advice cut to the millimetre,
// the reflector's advice and a warning.
CheckFigures figures_to_say() {
  CheckFigures figures;
  figures.frequency_mhz = 14.2;
  figures.elements = 5;
  // Two samples at 0.98 and 1.02 times 14.2 MHz stand for a whole sweep. Their front-to-back of 20
  // dB or less leaves nothing else to say, as the tests look for lines and not for a curve.
  figures.sweep = {{13.916, {50, 0}, 10, 20}, {14.484, {50, 0}, 10, 20}};
  figures.lowest_swr = {14.2, 1.2};
  figures.highest_swr = {13.916, 2.5};
  // The two flags say which edge is open, low first and then high. The high edge is the sweep's
  // last frequency, 14.484, so the band may run on beyond it; CSV must then give the figure and a
  // separate "yes".
  figures.swr_band = Band{14.05, 14.484, false, true};
  figures.best_front_to_back = {14.21, 25};
  // A loop without a resonance has no frequency, and the next field tells on which side of the
  // search it lies. True here must come out as "above", with the limit in the text at 15.620 MHz,
  // which is 1.1 x 14.2.
  figures.loops = {{"Reflector", 13.9, false, false}, {"Driver", std::nullopt, true, false}};
  figures.loops_in_free_space = true;
  // A resolution of 0.1 cm keeps the tenth in the advice: 2140.3 cm is 21403 mm in the text and
  // stays 2140.3 in JSON and CSV.
  figures.cut_resolution_cm = 0.1;
  figures.table_driver_cm = 2113;
  figures.advised_driver_cm = 2140.3;
  figures.efficiency = 0.9612;
  figures.wire.insulation_mm = 0.8;
  // Held as a signed fraction: JSON and CSV print -2.70 percent, while the text drops the sign and
  // says 2.7 % "below".
  figures.insulation_shift = -0.027;
  figures.advised_feed = {112, 0.4};
  // The match is worked out from the advised feed, so the expected texts depend on design_match
  // too. Fed directly, 112 ohms on 50 is SWR 2.24; a quarter wave at 14.2 MHz is 5.28 m, times
  // 0.66 gives the 3.48 m of coax.
  figures.match = design_match(figures.advised_feed, 14.2, figures.line);
  figures.table_reflector_cm = 2254;
  figures.advised_reflector_cm = 2238.7;
  // An impedance of 58 - j3 on 50 ohms reflects 0.079 of the wave, which makes SWR 1.172: three
  // decimals in JSON, two in the text.
  figures.with_advice = AdvisedFigures{{58, -3}, 11.3, 24.5};
  figures.warnings = {"Driver and Director 1 are all 69 cm, too coarse"};
  return figures;
}

// Puts the hand-made figures beside a real design for the same 14.2 MHz and 5 elements. The
// design's input is dereferenced unchecked, so these words must remain ones that calculate_design
// accepts.
std::string report(ReportFormat format, LengthUnit unit = LengthUnit::cm) {
  const DesignOutcome design = calculate_design("14.2", "5");
  return format_check(figures_to_say(), *design.input, design.table, format, unit, 0);
}

TEST(CheckForms, EveryFormSaysTheSame) {
  struct Said {
    ReportFormat format;
    std::vector<std::string> lines;
  };
  // Each string is a fragment to be found in its report. The newlines in the CSV fragments pin
  // whole rows, so that a longer name or an extra field does not match by chance.
  const Said cases[] = {
      {ReportFormat::text,
       {"  Loops alone             each modelled in free space\n",
        "  Driver alone            resonant above 15.620 MHz\n",
        "  Driver loop             21403 mm (the table's 2113 cm)\n",
        "  Reflector loop          22387 mm (the table's 2254 cm),\n"
        "                          the best front to back at 14.200 MHz\n",
        "  With both               58.0 - j3.0 ohms, SWR 1.17 on 50 ohms,\n",
        "  Radiation efficiency    96.1 % (the wire's loss, in the gain)\n",
        "  Insulation              with 0.8 mm PVC the table's loops resonate\n"
        "                          2.7 % below its bare-wire figure\n",
        "  Match on 50 ohms        quarter-wave, SWR 1.01 with it (fed directly 2.24):\n"
        "                          3.48 m of 75-ohm coax, solid (VF 0.66)\n"
        "                          a 1:1 current balun at the feed\n",
        "Warnings\n  Driver and Director 1 are all 69 cm, too coarse\n"}},
      {ReportFormat::json,
       {"\"loops_alone_in_free_space\": true", "\"beyond_search\": \"above\"",
        "\"driver_loop\": 2140.3", "\"reflector_loop\": 2238.7", "\"efficiency_percent\": 96.12",
        "\"insulation_shift_percent\": -2.70",
        "\"match\": {\"kind\":\"quarter-wave\",\"swr\":1.007,",
        "\"sections\":[{\"z0_ohms\":75.0,\"velocity_factor\":0.66,\"line\":\"75-ohm coax, solid "
        "(VF 0.66)\","
        "\"length_m\":3.48}]",
        "\"with_both\": {\"feed_r_ohms\": 58.00, \"feed_x_ohms\": -3.00, \"swr_z0\": 1.172",
        "\"warnings\": [\"Driver and Director 1 are all 69 cm, too coarse\"]",
        "\"high_open\": true"}},
      {ReportFormat::csv,
       {"\nswr_2_band_high,14.4840,MHz\nswr_2_band_high_open,yes,\n", "\nswr_2_band_low_open,no,\n",
        "\nfeed_resonance,,MHz\n", "\ndriver_alone_beyond_search,above,\n",
        "\ndriver_loop_advised,2140.3,cm\n", "\nreflector_loop_advised,2238.7,cm\n",
        "\nefficiency,96.12,%\n", "\ninsulation_shift,-2.70,%\n", "\nmatch,quarter-wave,\n",
        "\nmatch_section_1_line,\"75-ohm coax, solid (VF 0.66)\",\n",
        "\nmatch_section_1_z0,75,ohm\n", "\nmatch_section_1_length,3.480,m\n",
        "\nmatch_balun,1:1 current,\n", "\nwith_both_front_to_back,24.50,dB\n",
        "\nwarning,\"Driver and Director 1 are all 69 cm, too coarse\",\n"}},
  };
  for (const Said& said : cases) {
    const std::string text = report(said.format);
    for (const std::string& line : said.lines)
      EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

// A missing figure keeps its row and its unit and leaves only the value empty, as in
// "azimuth_beamwidth,,deg". The word null belongs to JSON and may not occur anywhere in the CSV.
TEST(CheckForms, CsvHasOneConventionForMissingValues) {
  CheckFigures figures = figures_to_say();
  const std::string csv = report(ReportFormat::csv);
  EXPECT_EQ(csv.find("null"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\nazimuth_beamwidth,,deg\n"), std::string::npos);
  EXPECT_NE(csv.find("\nfront_to_back_20_band_low,,MHz\n"), std::string::npos);
}

TEST(CheckForms, AWarningWithACommaIsQuotedInCsv) {
  CheckFigures figures = figures_to_say();
  // Holds both characters that need care in CSV: the comma forces quotes round the field, and each
  // quote inside is doubled, so the field is written "one, ""two""".
  figures.warnings = {"one, \"two\""};
  const DesignOutcome design = calculate_design("14.2", "5");
  const std::string csv =
      format_check(figures, *design.input, design.table, ReportFormat::csv, LengthUnit::cm, 0);
  EXPECT_NE(csv.find("\nwarning,\"one, \"\"two\"\"\",\n"), std::string::npos) << csv;
}

}  // namespace
}  // namespace quadcalc
