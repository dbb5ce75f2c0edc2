// The multiband picture: one row per band, its SWR curve beside its polar pattern, the band in
// the whole antenna drawn solid and its loops alone dashed.
#pragma once

#include <string>
#include <vector>

#include "design/multiband.hpp"

namespace quadcalc {

struct MultibandPlotBand {
  BandFigures nested;
  BandFigures alone;
};

// A whole SVG document.
std::string multiband_svg(const std::vector<MultibandPlotBand>& bands, double z0_ohms);

}  // namespace quadcalc
