/*
 * Moves a design's lengths onto multiples of the cutting resolution and lists the designs one step
 * away. on_grid builds on rounded_design and then brings the boom, the sum of the spacings, back
 * under its limit. grid_neighbours steps from the centre as given and does no rounding, so a
 * caller wanting grid designs starts it from one.
 */
#include "design/cut_grid.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quadcalc {
namespace {

// A boom within this of the limit is within it: sums of whole steps drift by rounding.
constexpr double boom_slack_cm = 1e-9;

}  // namespace

double boom_cm(const QuadDimensions& quad) {
  double boom = 0.0;
  for (const double spacing : quad.spacing_cm) boom += spacing;
  return boom;
}

QuadDimensions rounded_design(const QuadDimensions& quad, double resolution_cm) {
  QuadDimensions rounded = quad;
  const auto to_grid = [&](double& length) {
    // Halves round away from zero: 30.5 at a resolution of 1 becomes 31. The resolution must not
    // be zero.
    length = std::round(length / resolution_cm) * resolution_cm;
  };
  for (double& loop : rounded.loop_cm) to_grid(loop);
  for (double& spacing : rounded.spacing_cm) to_grid(spacing);
  return rounded;
}

QuadDimensions on_grid(const QuadDimensions& quad, const CutGrid& grid) {
  QuadDimensions design = rounded_design(quad, grid.resolution_cm);
  // Spacings of 30.5, 40.5 and 29 under a limit of 100 round to 31, 41 and 29, a boom of 101; the
  // longest drops to 40 and the boom fits. The resolution must be positive for this to end. A grid
  // without spacings keeps them fixed, so they are not shortened.
  while (!grid.spacings.empty() && boom_cm(design) > grid.boom_limit_cm + boom_slack_cm)
    *std::max_element(design.spacing_cm.begin(), design.spacing_cm.end()) -= grid.resolution_cm;
  return design;
}

std::vector<QuadDimensions> grid_neighbours(const CutGrid& grid, const QuadDimensions& centre) {
  std::vector<QuadDimensions> neighbours;
  const std::size_t loops = std::min(grid.loops.size(), centre.loop_cm.size());
  // A grid without spacings gives zero here, so only the loops are stepped.
  const std::size_t spacings = std::min(grid.spacings.size(), centre.spacing_cm.size());
  for (std::size_t i = 0; i < loops + spacings; ++i) {
    const bool loop = i < loops;
    const LengthBounds& bounds = loop ? grid.loops[i] : grid.spacings[i - loops];
    for (const double sign : {-1.0, 1.0}) {
      QuadDimensions next = centre;
      double& length = loop ? next.loop_cm[i] : next.spacing_cm[i - loops];
      length += sign * grid.resolution_cm;
      if (length < bounds.low || length > bounds.high) continue;
      // A loop's step leaves the boom as it was, so only spacings are checked against the limit.
      if (!loop && boom_cm(next) > grid.boom_limit_cm + boom_slack_cm) continue;
      neighbours.push_back(std::move(next));
    }
  }
  return neighbours;
}

}  // namespace quadcalc
