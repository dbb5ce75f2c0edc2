// The design check's pictures: the SWR curve over the sweep as text for a terminal, and the
// SWR curve beside the polar pattern of the main cut as an SVG drawing.
#pragma once

#include <optional>
#include <string>

#include "design/check.hpp"

namespace quadcalc {

// The SWR on the chosen line over the sweep, as rows of text `width` columns wide (axis
// labels included) and `height` rows high, each row ending in a newline.
// The SWR axis is labelled at every whole step.
std::string swr_text_plot(const CheckFigures& figures, int width, int height);

// The text plot's width in a terminal of these columns: the terminal's, at least 60 and at
// most 120; 72 where it is not known.
inline constexpr int min_text_plot_width = 60;
inline constexpr int max_text_plot_width = 120;
int text_plot_width(std::optional<int> terminal_columns);

// A whole SVG document: the SWR curve on the left, the polar pattern on the right.
std::string check_svg(const CheckFigures& figures);

}  // namespace quadcalc
