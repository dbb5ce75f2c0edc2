// The parser against nec2c's own output files (tests/nec_output/make-fixtures makes them from
// the golden decks).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "nec/output.hpp"

namespace quadcalc {
namespace {

std::string fixture(const std::string& name) {
  const auto path = std::filesystem::path(QUADCALC_TESTS_DIR) / "nec_output" / name;
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(NecOutput, FreeSpaceSweep) {
  const std::string text = fixture("free.out");
  // nec2c ends its output without a newline.
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
  const NecOutput output = parse_nec_output(text);
  ASSERT_EQ(output.frequencies.size(), 3u);
  const double mhz[] = {14.058, 14.2, 14.342};
  const std::complex<double> feed[] = {{72.577, -73.457}, {87.119, -37.839}, {106.52, -6.3919}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(output.frequencies[i].frequency_mhz, mhz[i]);
    ASSERT_TRUE(output.frequencies[i].feed_impedance);
    EXPECT_DOUBLE_EQ(output.frequencies[i].feed_impedance->real(), feed[i].real());
    EXPECT_DOUBLE_EQ(output.frequencies[i].feed_impedance->imag(), feed[i].imag());
  }
  // Of two RP cards after one sweep, the first runs at every frequency, the second only at
  // the last.
  EXPECT_EQ(output.frequencies[0].patterns.size(), 1u);
  EXPECT_EQ(output.frequencies[1].patterns.size(), 1u);
  ASSERT_EQ(output.frequencies[2].patterns.size(), 2u);
  const auto& front_back = output.frequencies[1].patterns[0];
  ASSERT_EQ(front_back.size(), 2u);
  EXPECT_DOUBLE_EQ(front_back[0].gain_dbi, 11.07);
  EXPECT_DOUBLE_EQ(front_back[1].phi_deg, 180.0);
  EXPECT_DOUBLE_EQ(front_back[1].gain_dbi, -5.81);
  const auto& azimuth = output.frequencies[2].patterns[1];
  ASSERT_EQ(azimuth.size(), 73u);
  EXPECT_DOUBLE_EQ(azimuth[18].theta_deg, 90.0);
  EXPECT_DOUBLE_EQ(azimuth[18].phi_deg, 90.0);
  EXPECT_DOUBLE_EQ(azimuth[18].gain_dbi, -24.86);
  EXPECT_DOUBLE_EQ(azimuth[72].phi_deg, 360.0);
}

// The power budget's efficiency: every frequency's, from its two powers. A perfect wire
// radiates all; the 5-element quad of 2 mm copper 4.5757 of 4.7691 mW (nec2c rounds it to
// 95.95 %).
TEST(NecOutput, EfficiencyFromThePowerBudget) {
  const NecOutput free = parse_nec_output(fixture("free.out"));
  ASSERT_EQ(free.frequencies.size(), 3u);
  for (const auto& frequency : free.frequencies) {
    ASSERT_TRUE(frequency.efficiency);
    EXPECT_DOUBLE_EQ(*frequency.efficiency, 1.0);
  }
  const NecOutput copper = parse_nec_output(fixture("copper.out"));
  ASSERT_EQ(copper.frequencies.size(), 1u);
  ASSERT_TRUE(copper.frequencies[0].efficiency);
  EXPECT_DOUBLE_EQ(*copper.frequencies[0].efficiency, 4.5757e-3 / 4.7691e-3);
}

TEST(NecOutput, OverGroundElevationCut) {
  const NecOutput output = parse_nec_output(fixture("ground.out"));
  ASSERT_EQ(output.frequencies.size(), 1u);
  const auto& result = output.frequencies[0];
  ASSERT_TRUE(result.feed_impedance);
  EXPECT_DOUBLE_EQ(result.feed_impedance->real(), 88.107);
  EXPECT_DOUBLE_EQ(result.feed_impedance->imag(), -33.14);
  ASSERT_EQ(result.patterns.size(), 1u);
  const auto& cut = result.patterns[0];
  // Theta from the zenith: -90 is the horizon behind, 0 straight up, 90 the horizon in front.
  // The rows at the horizons print a null gain and leave the polarisation sense out.
  ASSERT_EQ(cut.size(), 181u);
  EXPECT_DOUBLE_EQ(cut[0].theta_deg, -90.0);
  EXPECT_DOUBLE_EQ(cut[0].gain_dbi, nec_null_gain_db);
  EXPECT_DOUBLE_EQ(cut[90].theta_deg, 0.0);
  EXPECT_DOUBLE_EQ(cut[90].gain_dbi, 3.74);
  EXPECT_DOUBLE_EQ(cut[180].theta_deg, 90.0);
  EXPECT_DOUBLE_EQ(cut[180].gain_dbi, -195.91);
}

TEST(NecOutput, CutShortOutput) {
  const std::string text = fixture("free.out");
  struct Case {
    std::string name;
    std::string marker;  // the output is cut just before the nth occurrence of this
    int occurrence;
    std::size_t frequencies;
    bool last_has_feed;
    std::size_t last_patterns;
  };
  const Case cases[] = {
      {"before any frequency", "FREQUENCY ---", 1, 0, false, 0},
      {"before the second's impedance", "ANTENNA INPUT PARAMETERS", 2, 2, false, 0},
      {"inside the last pattern", "   90.00    180.00", 4, 3, true, 2},
  };
  for (const auto& c : cases) {
    std::size_t at = 0;
    for (int n = 0; n < c.occurrence; ++n) at = text.find(c.marker, n == 0 ? 0 : at + 1);
    ASSERT_NE(at, std::string::npos) << c.name;
    const NecOutput output = parse_nec_output(std::string_view(text).substr(0, at));
    ASSERT_EQ(output.frequencies.size(), c.frequencies) << c.name;
    if (c.frequencies == 0) continue;
    EXPECT_EQ(output.frequencies.back().feed_impedance.has_value(), c.last_has_feed) << c.name;
    EXPECT_EQ(output.frequencies.back().patterns.size(), c.last_patterns) << c.name;
  }
}

TEST(NecOutput, ErrorMessages) {
  EXPECT_EQ(nec_error_message(fixture("input-error.out")), "NO SEGMENT HAS AN ITAG OF 99");
  EXPECT_EQ(nec_error_message(fixture("free.out")), "");
  // The endings of other failed runs, as nec2c 1.3 writes them.
  struct Case {
    std::string ending;
    std::string message;
  };
  const Case cases[] = {
      {"  DATA CARD No:   3 PT  -1     0     0     0  0.00000E+00\n"
       "  COMMAND DATA CARD \"RP\" ERROR:\n"
       "  NON-NUMERICAL CHARACTER 'x' IN INTEGER FIELD AT CHAR. 9\n",
       "COMMAND DATA CARD \"RP\" ERROR: NON-NUMERICAL CHARACTER 'x' IN INTEGER FIELD AT CHAR. 9"},
      {"      STRUCTURE REFLECTED ALONG THE AXES * * * - TAGS INCREMENTED BY 0\n"
       "  GEOMETRY DATA CARD ERROR\n"
       " EX   0     5    6.00000    0.00000",
       "GEOMETRY DATA CARD ERROR EX 0 5 6.00000 0.00000"},
      {"                              \n\n\n  ERROR: INCORRECT LABEL FOR A COMMENT CARD",
       "ERROR: INCORRECT LABEL FOR A COMMENT CARD"},
      {"\n\n  TOTAL RUN TIME: 870 msec", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(nec_error_message(c.ending), c.message) << c.ending;
}

}  // namespace
}  // namespace quadcalc
