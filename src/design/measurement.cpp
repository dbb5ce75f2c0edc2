/*
 * Turns what was read off an analyser into a measurement that can be held against a design
 * frequency. A sweep is first moved back through its line, if one is given, then searched for its
 * dip, and the dip's frequency is checked for reach; a single frequency goes straight to that
 * check. Reflections stay on one reference resistance throughout, and a measurement that fails a
 * check comes back as a failure whose message starts with its source.
 */
#include "design/measurement.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/quad_model.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

// On a 50-ohm reference a load of 100 ohms gives 1/3, a match 0 and a short -1.
std::complex<double> reflection_of(std::complex<double> load_ohms, double reference_ohms) {
  return (load_ohms - reference_ohms) / (load_ohms + reference_ohms);
}

std::complex<double> through_line(std::complex<double> reflection, double frequency_mhz,
                                  const LineRun& line, double reference_ohms) {
  // On the line's own impedance a length only turns the reflection, by twice its electrical
  // length; the reference's mismatch to the line is taken off before and put back after.
  const double mismatch = (line.z0_ohms - reference_ohms) / (line.z0_ohms + reference_ohms);
  // A 75-ohm line on a 50-ohm reference has a mismatch of 0.2. A 50-ohm load, reflection 0,
  // becomes -0.2 here; a quarter wave turns that to 0.2, and the last step gives 0.4 / 1.04, about
  // 0.385, which is 112.5 ohms, or 75 * 75 / 50.
  const std::complex<double> on_line = (reflection - mismatch) / (1.0 - mismatch * reflection);
  const double wavelength = wavelength_m(frequency_mhz) * line.velocity_factor;
  const double turn = -4.0 * std::numbers::pi * line.length_m / wavelength;
  const std::complex<double> turned = on_line * std::polar(1.0, turn);
  return (turned + mismatch) / (1.0 + mismatch * turned);
}

Curve reflection_curve(const std::vector<ReflectionPoint>& points) {
  Curve curve;
  for (const ReflectionPoint& point : points)
    curve.push_back({point.frequency_mhz, std::abs(point.reflection)});
  return curve;
}

std::optional<double> reflection_dip(const std::vector<ReflectionPoint>& points) {
  Curve upside_down = reflection_curve(points);
  // With the sign flipped the least reflection is the highest point, so the search and the vertex
  // work on a peak; only x is returned, so the sign needs no undoing.
  for (CurvePoint& point : upside_down) point.y = -point.y;
  if (upside_down.size() < 3) return std::nullopt;
  const auto least = static_cast<std::size_t>(
      std::max_element(upside_down.begin(), upside_down.end(),
                       [](const CurvePoint& a, const CurvePoint& b) { return a.y < b.y; }) -
      upside_down.begin());
  if (least == 0 || least + 1 == upside_down.size()) return std::nullopt;
  return vertex_at(upside_down, least).x;
}

namespace {

std::optional<Failure> check_reach(const std::string& source, const char* what,
                                   double frequency_mhz, double design_mhz) {
  // The sign is kept for the message's "above" or "below". Against 14.2 MHz, 15.6 is off by 0.099
  // and passes, while 15.7 is off by 0.106 and is reported as 10.6 % above.
  const double off = frequency_mhz / design_mhz - 1.0;
  if (std::abs(off) <= measured_reach) return std::nullopt;
  return Failure{status_failure,
                 source + ": the " + what + " at " + fixed(frequency_mhz, 3) + " MHz is " +
                     fixed(std::abs(off) * 100.0, 1) + " % " + (off > 0 ? "above " : "below ") +
                     short_decimal(design_mhz, 4) +
                     " MHz, more than 10 % away: not this design's, or not its band"};
}

}  // namespace

Outcome<Measurement> sweep_measurement(const Touchstone& file, const std::string& source,
                                       const std::optional<LineRun>& line, double design_mhz) {
  Measurement measurement{MeasuredKind::sweep, source, file.reference_ohms, 0.0, file.points, line};
  const std::size_t count = measurement.points.size();
  if (count < 3)
    return Failure{status_failure, source + ": " + std::to_string(count) + " point" +
                                       (count == 1 ? "" : "s") +
                                       ": a sweep across the dip needs three or more"};
  // The length is negated because the file's reflections are from the far end of the line. This
  // has to come before the dip is sought: where the line's impedance differs from the reference,
  // undoing it changes magnitudes as well as angles and can move the least point.
  if (line)
    for (ReflectionPoint& point : measurement.points)
      point.reflection = through_line(point.reflection, point.frequency_mhz,
                                      {line->z0_ohms, line->velocity_factor, -line->length_m},
                                      file.reference_ohms);
  const auto dip = reflection_dip(measurement.points);
  if (!dip)
    return Failure{status_failure, source + ": no dip in the sweep from " +
                                       fixed(measurement.points.front().frequency_mhz, 3) + " to " +
                                       fixed(measurement.points.back().frequency_mhz, 3) +
                                       " MHz: its least reflection is at an end"};
  if (auto far = check_reach(source, "dip", *dip, design_mhz)) return *far;
  measurement.frequency_mhz = *dip;
  return measurement;
}

Outcome<Measurement> single_measurement(MeasuredKind kind, double frequency_mhz,
                                        double reference_ohms, const std::optional<LineRun>& line,
                                        double design_mhz) {
  const std::string source = kind == MeasuredKind::dip ? "--dip" : "--resonance";
  if (auto far = check_reach(source, kind == MeasuredKind::dip ? "dip" : "resonance", frequency_mhz,
                             design_mhz))
    return *far;
  // The frequency is kept as it was read; the line is recorded beside it but not applied here.
  return Measurement{kind, source, reference_ohms, frequency_mhz, {}, line};
}

}  // namespace quadcalc
