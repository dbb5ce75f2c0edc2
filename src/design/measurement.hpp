// What a builder measured at the quad's feed, and the reflection arithmetic that compares it
// with the model: impedance and reflection on a reference, a known feed line undone, the dip.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "design/curves.hpp"
#include "design/touchstone.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// The reflection of a load on a real reference resistance.
std::complex<double> reflection_of(std::complex<double> load_ohms, double reference_ohms);

// A length of lossless line of real impedance, as between the feed and an analyser.
struct LineRun {
  double z0_ohms = 50.0;
  double velocity_factor = 0.66;
  double length_m = 0.0;
};

// The reflection at one end of the line of a load at the other, both on the reference: what an
// analyser sees of the feed through it. A negative length undoes a line.
std::complex<double> through_line(std::complex<double> reflection, double frequency_mhz,
                                  const LineRun& line, double reference_ohms);

// What the builder measured, at the feed: a sweep's reflections, or one frequency read off the
// analyser.
enum class MeasuredKind { dip, resonance, sweep };

struct Measurement {
  MeasuredKind kind = MeasuredKind::dip;
  std::string source;  // names it in messages: the file, or "--dip"
  double reference_ohms = 50.0;
  double frequency_mhz = 0.0;           // of the dip or of X = 0; a sweep's dip
  std::vector<ReflectionPoint> points;  // a sweep's, moved to the feed
  std::optional<LineRun> line;          // between the feed and where it was measured
};

// The reflection's magnitude over a sweep: x in MHz.
Curve reflection_curve(const std::vector<ReflectionPoint>& points);

// The frequency of the sweep's least reflection, moved to the top of the parabola through it
// and its neighbours; empty when the least is at an end of the sweep, so that the sweep does not
// show its dip.
std::optional<double> reflection_dip(const std::vector<ReflectionPoint>& points);

// A sweep read from a Touchstone file, moved through the line to the feed, with its dip. The
// dip must lie within reach of the design frequency (a tenth of it), and the sweep must show
// it: at least three points, the least of them between two higher ones.
inline constexpr double measured_reach = 0.10;
Outcome<Measurement> sweep_measurement(const Touchstone& file, const std::string& source,
                                       const std::optional<LineRun>& line, double design_mhz);

// One frequency read off the analyser, checked against the design frequency as a sweep's dip.
Outcome<Measurement> single_measurement(MeasuredKind kind, double frequency_mhz,
                                        double reference_ohms, const std::optional<LineRun>& line,
                                        double design_mhz);

}  // namespace quadcalc
