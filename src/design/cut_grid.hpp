// The cut grid: lengths as a builder cuts them (to the centimetre or the millimetre), and a
// design's neighbours on it, each length one step longer or shorter. The optimizer walks it
// after its search; a cut's tolerance and tuning from a measurement look at the same
// neighbours.
#pragma once

#include <limits>
#include <vector>

#include "design/quad_model.hpp"

namespace quadcalc {

// Where a length may go.
struct LengthBounds {
  double low = 0.0;
  double high = 0.0;
};

struct CutGrid {
  double resolution_cm = 1.0;
  std::vector<LengthBounds> loops;     // one a loop
  std::vector<LengthBounds> spacings;  // one a spacing; none when the spacings are kept
  double boom_limit_cm = std::numeric_limits<double>::infinity();
};

double boom_cm(const QuadDimensions& quad);

// The lengths to the nearest multiple of the resolution.
QuadDimensions rounded_design(const QuadDimensions& quad, double resolution_cm);

// On the grid: rounded, and a boom the rounding lengthened past the limit shortened back at its
// longest spacing, a step at a time.
QuadDimensions on_grid(const QuadDimensions& quad, const CutGrid& grid);

// Each loop, then each spacing the grid moves, one step shorter and one longer, within its
// bounds and the boom's limit: in that order, so that a walk that takes the first of equals
// is the same on every machine.
std::vector<QuadDimensions> grid_neighbours(const CutGrid& grid, const QuadDimensions& centre);

}  // namespace quadcalc
