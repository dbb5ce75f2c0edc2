// The SWR curve as a text plot: where the curve, the 2:1 line and the labels fall.
#include <gtest/gtest.h>

#include <optional>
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
  figures.line = default_feed_line();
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

TEST(CheckPlot, TheSwrAxisIsLabelledAtEveryWholeStep) {
  CheckFigures figures = v_shaped_sweep();
  for (auto& sample : figures.sweep) sample.feed *= 4.0;
  const auto lines = lines_of(swr_text_plot(figures, 47, 9));
  // Nine rows from 5 down to 1: two rows to a whole step.
  const char* labels[] = {"  5.0 |", "      |", "  4.0 |", "      |", "  3.0 |",
                          "      |", "  2.0 |", "      |", "  1.0 |"};
  for (std::size_t row = 0; row < 9; ++row) EXPECT_EQ(lines[row].substr(0, 7), labels[row]) << row;
}

TEST(CheckPlot, TheTextPlotTakesTheTerminalsWidthWithinLimits) {
  const std::pair<std::optional<int>, int> widths[] = {{std::nullopt, 72}, {40, 60},   {60, 60},
                                                       {100, 100},         {120, 120}, {300, 120}};
  for (const auto& [columns, width] : widths) {
    EXPECT_EQ(text_plot_width(columns), width) << columns.value_or(0);
    for (const auto& line : lines_of(swr_text_plot(v_shaped_sweep(), width, 11)))
      EXPECT_LE(static_cast<int>(line.size()), width) << line;
  }
  EXPECT_EQ(lines_of(swr_text_plot(v_shaped_sweep(), 100, 11))[10].size(), 100u);
}

TEST(CheckPlot, TheSvgMarksWhereAndHowFarTheCurveLeavesThePlot) {
  CheckFigures figures = v_shaped_sweep();
  // SWR 1 + 40 |f - 14.2|: 9 at the ends, above 5 below 14.1 and above 14.3 MHz.
  for (auto& sample : figures.sweep) {
    const double ratio = 1.0 + 40.0 * std::abs(sample.frequency_mhz - 14.2);
    sample.feed = {50.0 * ratio, 0.0};
  }
  const std::string svg = check_svg(figures);
  std::size_t marks = 0;
  for (std::size_t at = svg.find("above 5.0, to 9.0"); at != std::string::npos;
       at = svg.find("above 5.0, to 9.0", at + 1))
    ++marks;
  EXPECT_EQ(marks, 2u) << "one for each end";
  // The left stretch runs from the plot's left edge to where the curve crosses 5 at 14.1 MHz,
  // a quarter of the way across 400 pixels from x 70.
  EXPECT_NE(svg.find("<line x1=\"70.0\" y1=\"60.0\" x2=\"170.0\" y2=\"60.0\" stroke=\"#c00\""),
            std::string::npos);
  EXPECT_EQ(check_svg(v_shaped_sweep()).find("above "), std::string::npos) << "within the plot";
}

}  // namespace
}  // namespace quadcalc
