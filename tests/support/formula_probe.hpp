// A formula of a quad's feed and pattern in place of its model, for the cut tolerance and
// tuning without nec2c: the 14.2 MHz 5-element table's quad resonates at 14.38 MHz, lower as
// its driver grows and a little lower as its reflector grows; the reflector raises the feed's
// resistance and gives 20 dB front to back at 14.2 MHz, 30 at its best, 1 % further.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "design/quad_probe.hpp"

namespace quadcalc {

inline QuadDimensions five_elements() {
  return {14.2, {2254, 2113, 2085, 2080, 2075}, {423, 528, 528, 528}};
}

struct FormulaProbe {
  // Below this reflector the feed no longer crosses X = 0: a knife edge.
  double least_resonant_reflector_cm = 0.0;
  // How sharp the front to back's peak is, and how far beyond the table's reflector it lies.
  double front_to_back_bend = 1e5;
  double best_beyond = 0.01;
  int calls = 0;
  int variants = 0;

  PointFigures point(const QuadDimensions& quad, double frequency_mhz) const {
    const double reflector = quad.loop_cm[0] / 2254.0, driver = quad.loop_cm[1] / 2113.0;
    const double resonance = 14.38 / driver / std::pow(reflector, 0.1);
    const double resistance = 60.0 * std::pow(reflector, 8.0);
    double reactance = 1500.0 * (frequency_mhz / resonance - 1.0);
    if (quad.loop_cm[0] < least_resonant_reflector_cm) reactance = 40.0 + std::abs(reactance);
    const double beyond_best = reflector * frequency_mhz / 14.2 - 1.0 - best_beyond;
    return {.frequency_mhz = frequency_mhz,
            .feed = {resistance, reactance},
            .gain_dbi = 11.0 + 0.2 * (driver - 1.0) * 100.0,
            .front_to_back_db = 30.0 - front_to_back_bend * beyond_best * beyond_best};
  }

  Outcome<std::vector<ProbeSweep>> operator()(const std::vector<QuadDimensions>& quads,
                                              const SampleRound& round) {
    ++calls;
    variants += static_cast<int>(quads.size());
    std::vector<ProbeSweep> sweeps;
    for (const QuadDimensions& quad : quads) {
      std::vector<PointFigures> points;
      for (int i = 0; i < round.count; ++i)
        points.push_back(point(quad, sample_at(round.first, round.step, i)));
      sweeps.emplace_back(std::move(points));
    }
    return sweeps;
  }
};

}  // namespace quadcalc
