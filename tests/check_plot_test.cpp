// The SWR curve as a text plot: where the curve, the 2:1 line and the labels fall.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/plots.hpp"

namespace quadcalc {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A resistive feed whose SWR on 50 ohms runs 1 + |f - 14.2| x 10 over 14.0 to 14.4 MHz: 3 at
// the ends, 1 (a perfect match) in the middle.
CheckFigures v_shaped_sweep() {
  CheckFigures figures;
  figures.frequency_mhz = 14.2;
  figures.z0_ohms = 50.0;
  for (int i = 0; i <= 40; ++i) {
    const double f = 14.0 + 0.01 * i;
    const double ratio = 1.0 + 10.0 * std::abs(f - 14.2);
    figures.sweep.push_back({f, {50.0 * ratio, 0.0}, 0.0, 0.0});
  }
  return figures;
}

TEST(CheckPlot, SwrCurveAsText) {
  const auto lines = lines_of(swr_text_plot(v_shaped_sweep(), 47, 5));
  // Five rows from 3.0 down to 1.0 in steps of 0.5, the axis, its frequencies, the key.
  ASSERT_EQ(lines.size(), 8u);
  const std::string margin = "      ";
  EXPECT_EQ(lines[0].substr(0, 8), "  3.0 |*");
  EXPECT_EQ(lines[0].back(), '*');
  EXPECT_EQ(lines[2].substr(0, 7), "  2.0 |");
  EXPECT_EQ(lines[4].substr(0, 7), "  1.0 |");
  // The match is in the middle column, on the bottom row; the 2:1 row is dotted between.
  const std::size_t middle = 7 + (40 - 1) / 2;
  EXPECT_EQ(lines[4][middle], '*');
  EXPECT_EQ(lines[2][8 + 2], '.');
  EXPECT_EQ(lines[5], margin + "+" + std::string(40, '-'));
  EXPECT_EQ(lines[6].substr(0, 12), margin + "14.000");
  EXPECT_NE(lines[6].find("14.200"), std::string::npos);
  EXPECT_TRUE(lines[6].ends_with("14.400 MHz"));
  for (const auto& line : lines) EXPECT_LE(line.size(), 47u) << line;
}

TEST(CheckPlot, OffTheScale) {
  // SWR over 5 is drawn at the top as ^, not lost.
  CheckFigures figures = v_shaped_sweep();
  for (auto& sample : figures.sweep) sample.feed *= 4.0;
  const auto lines = lines_of(swr_text_plot(figures, 47, 9));
  EXPECT_EQ(lines[0].substr(0, 8), "  5.0 |^");
}

}  // namespace
}  // namespace quadcalc
