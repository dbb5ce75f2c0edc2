// The design check's pictures: the SWR curve over the sweep as text for a terminal, and the
// SWR curve beside the polar pattern of the main cut as an SVG drawing.
#pragma once

#include <string>

#include "design/check.hpp"

namespace quadcalc {

// The SWR on the chosen line over the sweep, as rows of text `width` columns wide (axis
// labels included) and `height` rows high, each row ending in a newline.
std::string swr_text_plot(const CheckFigures& figures, int width, int height);

// A whole SVG document: the SWR curve on the left, the polar pattern on the right.
std::string check_svg(const CheckFigures& figures);

}  // namespace quadcalc
