/*
 * Reads single figures off sampled curves: bands within a limit, zero crossings, peaks, lobe
 * widths and the match of a load. Straight-line edges and zeros go through crossing, refined tops
 * through vertex_at. The two searches keep their state in a struct the caller holds: peak_round
 * names the samples to run and peak_take merges them, in turn, until peak_round returns none and
 * peak_found reads the top; secant_next takes one sample and names the next. Neighbours are found
 * by index, so samples should stand in the order of x.
 */
#include "design/curves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quadcalc {

namespace {

// Where y reaches the level between samples a and b, by a straight line.
double crossing(CurvePoint a, CurvePoint b, double level) {
  // A level pair would divide by zero, so the first sample's x is the answer.
  if (b.y == a.y) return a.x;
  return a.x + (level - a.y) * (b.x - a.x) / (b.y - a.y);
}

std::optional<Band> band_within(const Curve& curve, double limit, bool at_most) {
  if (curve.empty()) return std::nullopt;
  const auto within = [&](const CurvePoint& point) {
    return at_most ? point.y <= limit : point.y >= limit;
  };
  const auto best = at_most ? std::min_element(curve.begin(), curve.end(),
                                               [](auto& a, auto& b) { return a.y < b.y; })
                            : std::max_element(curve.begin(), curve.end(),
                                               [](auto& a, auto& b) { return a.y < b.y; });
  // The best sample is the extreme one: if it misses the limit, no other sample meets it.
  if (!within(*best)) return std::nullopt;
  const auto centre = static_cast<std::size_t>(best - curve.begin());
  Band band;
  std::size_t low = centre;
  while (low > 0 && within(curve[low - 1])) --low;
  if (low == 0) {
    band.low = curve.front().x;
    band.low_open = true;
  } else {
    // The limit lies between the last sample within it and the first outside. With y = 3 and 1 at
    // x = 10 and 11 and a limit of 2, the edge is 10 + (2 - 3) * 1 / (1 - 3) = 10.5.
    band.low = crossing(curve[low - 1], curve[low], limit);
  }
  std::size_t high = centre;
  while (high + 1 < curve.size() && within(curve[high + 1])) ++high;
  if (high + 1 == curve.size()) {
    band.high = curve.back().x;
    band.high_open = true;
  } else {
    band.high = crossing(curve[high], curve[high + 1], limit);
  }
  return band;
}

}  // namespace

double swr(std::complex<double> load_ohms, double z0_ohms) {
  const double reflection = std::abs((load_ohms - z0_ohms) / (load_ohms + z0_ohms));
  // Negated so that a NaN reflection also reads as infinite. What passes leaves a positive divisor
  // below: 100 ohms on a 50 ohm line reflects 1/3, an SWR of 2.
  if (!(reflection < 1.0)) return std::numeric_limits<double>::infinity();
  return (1.0 + reflection) / (1.0 - reflection);
}

std::optional<Band> band_at_most(const Curve& curve, double limit) {
  return band_within(curve, limit, true);
}

std::optional<Band> band_at_least(const Curve& curve, double limit) {
  return band_within(curve, limit, false);
}

std::optional<double> zero_crossing(const Curve& curve, double near) {
  std::optional<double> nearest;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    std::optional<double> here;
    // A sample at exactly zero is its own crossing. The pair test below leaves out a next sample
    // of zero, which the next turn of the loop reports itself.
    if (curve[i].y == 0.0) {
      here = curve[i].x;
    } else if (i + 1 < curve.size() && curve[i + 1].y != 0.0 &&
               (curve[i].y < 0.0) != (curve[i + 1].y < 0.0)) {
      here = crossing(curve[i], curve[i + 1], 0.0);
    }
    // Strictly nearer, so of two crossings equally far from `near` the earlier in the curve stays.
    if (here && (!nearest || std::abs(*here - near) < std::abs(*nearest - near))) nearest = here;
  }
  return nearest;
}

std::optional<double> smooth_zero_crossing(const Curve& curve, double near) {
  const auto linear = zero_crossing(curve, near);
  // The parabola needs three samples; with fewer the straight-line answer stands.
  if (!linear || curve.size() < 3) return linear;
  // Stops at the first pair whose upper end reaches the crossing, which relies on x rising. i ends
  // at size - 2 at the latest, so sample i + 1 exists.
  std::size_t i = 0;
  while (i + 2 < curve.size() && curve[i + 1].x < *linear) ++i;
  // The crossing lies between samples i and i + 1; the third is the neighbour nearer to it.
  const bool after =
      i == 0 || (i + 2 < curve.size() && curve[i + 2].x - *linear < *linear - curve[i - 1].x);
  const CurvePoint a = curve[i], b = curve[i + 1], c = after ? curve[i + 2] : curve[i - 1];
  // Newton's form in t = x - a.x: y = a.y + d1 t + d2 t (t - (b.x - a.x)).
  const double d1 = (b.y - a.y) / (b.x - a.x);
  // Samples (0, -1), (1, 1), (2, 5) give d1 = 2 and d2 = (4 - 2) / 2 = 1, so the curve is t * t +
  // t - 1. Its root between the first two is 0.618, where the straight line gave 0.5.
  const double d2 = ((c.y - b.y) / (c.x - b.x) - d1) / (c.x - a.x);
  const double qa = d2, qb = d1 - d2 * (b.x - a.x), qc = a.y;
  const double discriminant = qb * qb - 4.0 * qa * qc;
  // Without a real root the parabola has nothing to offer, so the straight line's crossing is
  // kept.
  if (discriminant < 0.0) return linear;
  // The roots as q / qa and qc / q, which keeps its digits where the curve barely bends and
  // qa is all but zero.
  const double q = -0.5 * (qb + std::copysign(std::sqrt(discriminant), qb));
  // A NaN fails both comparisons of `between`, so a root that would need a division by zero drops
  // out without a case of its own.
  const double not_a_root = std::numeric_limits<double>::quiet_NaN();
  std::optional<double> best;
  for (const double t : {qa != 0.0 ? q / qa : not_a_root, q != 0.0 ? qc / q : not_a_root}) {
    const double x = a.x + t;
    // Only a root between the two samples around the sign change counts; the parabola's other root
    // may lie far outside them.
    const bool between = x >= std::min(a.x, b.x) && x <= std::max(a.x, b.x);
    if (between && (!best || std::abs(x - *linear) < std::abs(*best - *linear))) best = x;
  }
  return best ? best : linear;
}

CurvePoint peak(const Curve& curve) {
  if (curve.empty()) return {};
  const auto best = static_cast<std::size_t>(
      std::max_element(curve.begin(), curve.end(), [](auto& a, auto& b) { return a.y < b.y; }) -
      curve.begin());
  // Among equal highest samples max_element gives the first, so that one's neighbours shape the
  // parabola.
  return vertex_at(curve, best);
}

CurvePoint vertex_at(const Curve& curve, std::size_t index) {
  // An end sample has one neighbour only. The index must be that of a sample, so the curve may not
  // be empty.
  if (index == 0 || index + 1 >= curve.size()) return curve[index];
  const CurvePoint a = curve[index - 1], b = curve[index], c = curve[index + 1];
  // The vertex of the parabola through three points.
  const double denominator = (a.x - b.x) * (a.x - c.x) * (b.x - c.x);
  const double p = (c.x * (b.y - a.y) + b.x * (a.y - c.y) + a.x * (c.y - b.y)) / denominator;
  const double q =
      (c.x * c.x * (a.y - b.y) + b.x * b.x * (c.y - a.y) + a.x * a.x * (b.y - c.y)) / denominator;
  // p is the coefficient of x squared; only a negative one has its vertex at the top. Samples (0,
  // 1), (1, 3), (2, 3) give p = -1, q = 3, r = 1: the top is at x = 1.5, y = 3.25.
  if (!(p < 0.0)) return b;
  const double x = -q / (2.0 * p);
  const double r = (b.x * c.x * (b.x - c.x) * a.y + c.x * a.x * (c.x - a.x) * b.y +
                    a.x * b.x * (a.x - b.x) * c.y) /
                   denominator;
  return {x, p * x * x + q * x + r};
}

std::vector<std::size_t> local_maxima(const Curve& curve) {
  std::vector<std::size_t> maxima;
  const std::size_t n = curve.size();
  // A lone sample has no neighbour to be higher than, yet counts as a maximum.
  if (n == 1) maxima.push_back(0);
  for (std::size_t i = 0; n > 1 && i < n; ++i) {
    const bool above_left = i == 0 || curve[i].y > curve[i - 1].y;
    const bool not_below_right = i + 1 == n || curve[i].y >= curve[i + 1].y;
    // The first of a flat top: equal to the right, and the flat then falls or ends.
    if (!above_left || !not_below_right) continue;
    // Walks to the end of the flat to see what follows: 1, 3, 3, 2 gives index 1, while 1, 3, 3, 4
    // gives only index 3, since that flat is a step on the way up.
    std::size_t end = i;
    while (end + 1 < n && curve[end + 1].y == curve[i].y) ++end;
    if (end + 1 == n || curve[end + 1].y < curve[i].y) maxima.push_back(i);
  }
  return maxima;
}

std::optional<SampleRound> peak_round(const PeakSearch& search) {
  if (search.samples.empty()) return search.first_round;
  const Curve& samples = search.samples;
  const auto best = static_cast<std::size_t>(
      std::max_element(samples.begin(), samples.end(), [](auto& a, auto& b) { return a.y < b.y; }) -
      samples.begin());
  // At an end of the samples the best one stands in for its missing neighbour, so the stretch is
  // one-sided.
  const double low = samples[best > 0 ? best - 1 : best].x;
  const double high = samples[best + 1 < samples.size() ? best + 1 : best].x;
  const double gap = std::max(samples[best].x - low, high - samples[best].x);
  // The wider of the two gaps decides, so the search goes on until both neighbours are close
  // enough.
  if (!(gap > search.resolution) || search.points < 1) return std::nullopt;
  // Dividing by points + 1 leaves out both ends, which are already sampled: from 10 to 17 with 6
  // points the step is 1 and the round runs 11 to 16.
  const double step = (high - low) / (search.points + 1);
  return SampleRound{low + step, step, search.points};
}

void peak_take(PeakSearch& search, const Curve& samples) {
  search.samples.insert(search.samples.end(), samples.begin(), samples.end());
  // peak_round and peak read the best sample's neighbours by index, so a new round has to be
  // sorted in among the old samples.
  std::stable_sort(search.samples.begin(), search.samples.end(),
                   [](auto& a, auto& b) { return a.x < b.x; });
}

CurvePoint peak_found(const PeakSearch& search) {
  return peak(search.samples);
}

std::optional<double> value_at(const Curve& curve, double x) {
  for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
    // The lower and upper x are sorted out for each pair, so a curve with falling x reads as well.
    const auto low = std::min(curve[i].x, curve[i + 1].x);
    const auto high = std::max(curve[i].x, curve[i + 1].x);
    if (x < low || x > high) continue;
    // Two samples at the same x would divide by zero below; the first one's y is taken.
    if (curve[i + 1].x == curve[i].x) return curve[i].y;
    return curve[i].y +
           (x - curve[i].x) * (curve[i + 1].y - curve[i].y) / (curve[i + 1].x - curve[i].x);
  }
  if (curve.size() == 1 && curve[0].x == x) return curve[0].y;
  return std::nullopt;
}

std::optional<double> secant_step(CurvePoint a, CurvePoint b) {
  // Without this test crossing would return a.x for equal values, which would pass for a step.
  if (a.y == b.y) return std::nullopt;
  return crossing(a, b, 0.0);
}

std::optional<double> secant_next(SecantSearch& search, CurvePoint sample) {
  // Once a sample is found, later ones are ignored and not stored.
  if (search.found) return std::nullopt;
  search.samples.push_back(sample);
  if (std::abs(sample.y) <= search.tolerance) {
    search.found = sample;
    return std::nullopt;
  }
  const auto count = search.samples.size();
  // The two first samples are given; every later one is a step.
  if (count < 2 || static_cast<int>(count) - 2 >= search.max_steps) return std::nullopt;
  // Steps from the two latest samples, whether or not they lie on both sides of zero. With
  // max_steps = 3 the fifth sample is the last, since 5 - 2 reaches the limit above.
  const auto x = secant_step(search.samples[count - 2], search.samples[count - 1]);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

std::optional<double> beamwidth(const Curve& cut) {
  if (cut.size() < 3) return std::nullopt;
  // Holds only for angles that rise by 360 from first to last; other cuts are read as open, with
  // no wrapping at the ends.
  const bool full_circle = std::abs(cut.back().x - cut.front().x - 360.0) < 1e-6;
  // A full circle's last sample repeats its first.
  const std::size_t count = full_circle ? cut.size() - 1 : cut.size();
  std::size_t best = 0;
  for (std::size_t i = 1; i < count; ++i)
    if (cut[i].y > cut[best].y) best = i;
  const double level = cut[best].y - 3.0;
  // The sample `steps` away from the best one, with its angle unwrapped across the ends.
  const auto sample = [&](long steps) -> std::optional<CurvePoint> {
    long index = static_cast<long>(best) + steps;
    double turn = 0.0;
    if (full_circle) {
      const auto n = static_cast<long>(count);
      // floor also counts turns below zero. With samples at 0 to 359 degrees and the best at 0,
      // one step back is index -1: turn is -360, the index becomes 359, and the angle reads -1.
      turn = 360.0 * std::floor(static_cast<double>(index) / static_cast<double>(n));
      index = ((index % n) + n) % n;
    } else if (index < 0 || index >= static_cast<long>(count)) {
      return std::nullopt;
    }
    const auto& point = cut[static_cast<std::size_t>(index)];
    return CurvePoint{point.x + turn, point.y};
  };
  std::optional<double> edges[2];
  for (int side = 0; side < 2; ++side) {
    const long direction = side == 0 ? -1 : 1;
    CurvePoint inner = *sample(0);
    for (long steps = 1; steps < static_cast<long>(count); ++steps) {
      const auto outer = sample(direction * steps);
      if (!outer) break;
      // Tested before the rise, so a sample at the level ends the lobe. Gains of 10, 8 and 6 dB at
      // 0, 10 and 20 degrees have their level at 7 and the edge at 15.
      if (outer->y <= level) {
        edges[side] = crossing(inner, *outer, level);
        break;
      }
      // The cut has turned up again before falling 3 dB, so the last sample before the rise, the
      // dip, is the edge.
      if (outer->y > inner.y) {
        edges[side] = inner.x;
        break;
      }
      inner = *outer;
    }
  }
  // A side has no edge when an open cut ends first, or when a full circle is walked round without
  // a fall to the level or a rise.
  if (!edges[0] || !edges[1]) return std::nullopt;
  return *edges[1] - *edges[0];
}

MatchAdvice match_advice(std::complex<double> load_ohms, double z0_ohms) {
  MatchAdvice advice;
  advice.direct_swr = swr(load_ohms, z0_ohms);
  advice.direct = advice.direct_swr <= direct_feed_swr_limit;
  // Filled in whether or not direct feed will do. Only the resistance enters: 100 ohms on a 50 ohm
  // line asks for sqrt(5000), about 70.7 ohms.
  advice.quarter_wave_ohms = std::sqrt(z0_ohms * load_ohms.real());
  return advice;
}

}  // namespace quadcalc
