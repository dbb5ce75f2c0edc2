/*
 * Turns a set of nested loop lengths and boom spacings into the wires of an antenna model and
 * rejects what NEC-2 cannot handle. The dimensions are checked first, because the building that
 * follows indexes and divides by them without further tests. The loops are then laid out element
 * by element, and the finished wires are tested for segment length, spacing and ground clearance.
 * The result is one unfed model, from which a separate step makes a copy for each band to be fed,
 * adding comments and loads. Failures come back as values whose messages name the wire or
 * dimension at fault.
 */
#include "design/nested_geometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "nec/cards.hpp"

namespace quadcalc {
namespace {

// An open feed: far above any loop's impedance, far below what upsets the matrix.
constexpr double open_feed_ohms = 1e7;
// Ends closer than this are one junction.
constexpr double junction_m = 1e-7;

struct Vector {
  double x, y, z;
};

Vector operator-(Vector a, Vector b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector operator+(Vector a, Vector b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector operator*(double k, Vector a) {
  return {k * a.x, k * a.y, k * a.z};
}
double dot(Vector a, Vector b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
double distance(Vector a, Vector b) {
  return std::sqrt(dot(a - b, a - b));
}

Vector start_of(const AntennaWire& wire) {
  return {wire.from.x, wire.from.y, wire.from.z};
}
Vector end_of(const AntennaWire& wire) {
  return {wire.to.x, wire.to.y, wire.to.z};
}

// The shortest distance between two straight segments, by the closest points of their lines
// clamped to the segments (Lumelsky's method).
double segment_distance(Vector p1, Vector q1, Vector p2, Vector q2) {
  // Points on the segments are p1 + s * d1 and p2 + t * d2, with s and t from 0 to 1. Both
  // segments need some length, as a and e, their squared lengths, are divisors below.
  const Vector d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
  const double c = dot(d1, r), b = dot(d1, d2);
  const double denominator = a * e - b * b;
  // For parallel lines the denominator vanishes and every s is equally good, so s starts at 0. The
  // threshold scales with a * e, so the test does not depend on the wires' lengths.
  double s =
      denominator > 1e-12 * a * e ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
  double t = (b * s + f) / e;
  // Clamping t moves the point on the second segment, so s must be found again for that end. For
  // (0,0)-(1,0) and (2,1)-(3,1), s starts at 0 and t comes out as -2; t becomes 0, s becomes 1,
  // and the distance is the square root of 2.
  if (t < 0.0) {
    t = 0.0;
    s = std::clamp(-c / a, 0.0, 1.0);
  } else if (t > 1.0) {
    t = 1.0;
    s = std::clamp((b - c) / a, 0.0, 1.0);
  }
  return distance(p1 + s * d1, p2 + t * d2);
}

// The distance from a point to a straight segment.
double point_distance(Vector p, Vector from, Vector to) {
  const Vector d = to - from;
  // The projection of p on the line, held to the segment's ends; a segment of no length would
  // divide by zero.
  const double t = std::clamp(dot(p - from, d) / dot(d, d), 0.0, 1.0);
  return distance(p, from + t * d);
}

// Joined wires that lie along one line, one running over the other: two loops' sides of the
// same length and place, which NEC-2 would take as two wires in one place.
bool overlapping(const AntennaWire& a, const AntennaWire& b, double gap) {
  const Vector da = end_of(a) - start_of(a), db = end_of(b) - start_of(b);
  const Vector cross{da.y * db.z - da.z * db.y, da.z * db.x - da.x * db.z,
                     da.x * db.y - da.y * db.x};
  constexpr double parallel_sine = 1e-6;
  // The cross product's length is the product of both lengths and the sine of the angle, so
  // dividing out the lengths leaves a pure test of direction, whichever way each wire runs.
  if (std::sqrt(dot(cross, cross)) > parallel_sine * std::sqrt(dot(da, da) * dot(db, db)))
    return false;
  const Vector middle_b = 0.5 * (start_of(b) + end_of(b));
  const Vector middle_a = 0.5 * (start_of(a) + end_of(a));
  // A middle tells overlap from mere continuation. Wires from 0 to 1 m and 0 to 0.4 m overlap,
  // since the short one's middle at 0.2 m lies on the long one; 0 to 1 m and 1 to 2 m do not,
  // since each middle is 0.5 m from the other wire. Both middles are tried because either wire may
  // be the shorter.
  return point_distance(middle_b, start_of(a), end_of(a)) < gap ||
         point_distance(middle_a, start_of(b), end_of(b)) < gap;
}

// Compares all four pairings of ends, so the direction in which each wire was drawn does not
// matter. Wires that touch anywhere but at two ends do not count as joined.
bool joined(const AntennaWire& a, const AntennaWire& b) {
  for (const Vector p : {start_of(a), end_of(a)})
    for (const Vector q : {start_of(b), end_of(b)})
      if (distance(p, q) < junction_m) return true;
  return false;
}

// Lengths under 10 mm get a second decimal, so that a small gap and its limit can be told apart in
// a message.
std::string millimetres(double metres) {
  return fixed(metres * 1000.0, metres < 0.01 ? 2 : 1) + " mm";
}

// Lowers the first letter for use in mid-sentence; the arithmetic holds only for a label that
// begins with a capital from A to Z.
std::string element_name(std::size_t element) {
  std::string label = element_label(element);
  label[0] = static_cast<char>(label[0] - 'A' + 'a');
  return label;
}

// Establishes what nested_model relies on: at least one band, equal loop counts, one spacing fewer
// than loops, and positive finite lengths. The first band sets the element count that the others
// must match.
Checked check_dimensions(const NestedQuad& quad, const ModelOptions& options) {
  const auto failed = [](std::string message) {
    return Failure{status_failure, std::move(message)};
  };
  if (quad.bands.empty()) return failed("no band to model");
  const std::size_t elements = quad.bands.front().loop_cm.size();
  if (elements == 0 || quad.spacing_cm.size() + 1 != elements)
    return failed("every band needs one loop per element and the boom one spacing fewer");
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    const NestedBand& band = quad.bands[b];
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too; the other checks here do the same.
    if (!(band.frequency_mhz > 0.0) || !std::isfinite(band.frequency_mhz))
      return failed("a frequency must be positive to model");
    // Strict, so duplicates fail as well. The order lets nested_model take the last band as the
    // highest, and check_wires take the next index as the neighbouring band.
    if (b > 0 && !(band.frequency_mhz > quad.bands[b - 1].frequency_mhz))
      return failed("the bands must be distinct frequencies in ascending order");
    if (band.loop_cm.size() != elements)
      return failed(band_name(band) + " has " + std::to_string(band.loop_cm.size()) +
                    " loops for " + std::to_string(elements) + " elements");
    for (std::size_t i = 0; i < elements; ++i)
      if (!(band.loop_cm[i] > 0.0) || !std::isfinite(band.loop_cm[i]))
        return failed(band_name(band) + " " + element_name(i) + " loop is " +
                      fixed(band.loop_cm[i], 0) + " cm: loops must be positive");
  }
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i)
    if (!(quad.spacing_cm[i] > 0.0) || !std::isfinite(quad.spacing_cm[i]))
      return failed(element_label(i) + " to " + element_name(i + 1) + " spacing is " +
                    fixed(quad.spacing_cm[i], 0) + " cm: spacings must be positive");
  if (!(options.wire_diameter_mm > 0.0) || !std::isfinite(options.wire_diameter_mm))
    return failed("the wire diameter must be positive");
  if (options.segments_per_side) {
    const int n = *options.segments_per_side;
    if (!segments_per_side_valid(n))
      return failed("segments per side must be odd, from 1 to " +
                    std::to_string(max_segments_per_side) +
                    ", so that the feed is a segment's middle");
  }
  if (options.height_m && !(*options.height_m > 0.0 && std::isfinite(*options.height_m)))
    return failed("the height must be positive");
  return Done{};
}

// The model's wires against NEC-2's limits and each other.
Checked check_wires(const NestedQuad& quad, const NestedModel& model) {
  const auto failed = [](std::string message) {
    return Failure{status_failure, std::move(message)};
  };
  // The highest frequency has the shortest wavelength, so segments short enough here are short
  // enough for every lower band.
  const double top_wavelength_m = wavelength_m(model.top_mhz);
  const std::string at_top = " at " + fixed(model.top_mhz, 3) + " MHz";
  for (std::size_t k = 0; k < model.antenna.wires.size(); ++k) {
    const AntennaWire& wire = model.antenna.wires[k];
    const double segment = wire.length_m() / wire.segments;
    if (segment > max_segment_wavelengths * top_wavelength_m)
      return failed(wire_name(quad, model, k) + ": segments of " + millimetres(segment) +
                    " are longer than NEC-2's tenth of a wavelength" + at_top + " (" +
                    millimetres(max_segment_wavelengths * top_wavelength_m) + ")");
    // With 2 mm wire the radius is 1 mm, so segments under 8 mm are refused.
    if (segment < min_segment_radii * model.antenna.radius_m)
      return failed(wire_name(quad, model, k) + ": segments of " + millimetres(segment) +
                    " are shorter than " + fixed(min_segment_radii, 0) +
                    " wire radii, below NEC-2's thin-wire limit");
  }
  // Neighbouring loops of one element: the same side of the next larger loop.
  for (std::size_t k = 0; k < model.antenna.wires.size(); ++k) {
    const AntennaWire& wire = model.antenna.wires[k];
    // Each loop is paired with the one at the next index, so the last band has no partner, and
    // each pair of sides is met once.
    if (wire.band + 1 >= quad.bands.size()) continue;
    for (std::size_t j = 0; j < model.antenna.wires.size(); ++j) {
      const AntennaWire& other = model.antenna.wires[j];
      if (other.band != wire.band + 1 || other.element != wire.element || other.part != wire.part)
        continue;
      const double a = wire.length_m() / wire.segments;
      const double b = other.length_m() / other.segments;
      // Larger over smaller, so the order of the two does not matter: 100 mm beside 150 mm passes,
      // beside 160 mm fails.
      if (std::max(a, b) > max_neighbour_segment_ratio * std::min(a, b))
        return failed(wire_name(quad, model, k) + " and " + wire_name(quad, model, j) +
                      " lie side by side with segments of " + millimetres(a) + " and " +
                      millimetres(b) + ": NEC-2 wants neighbouring wires segmented alike");
    }
  }
  // Measured between the wires' centre lines: 2 mm wire gives 4 mm.
  const double gap = min_wire_gap_radii * model.antenna.radius_m;
  for (std::size_t k = 0; k < model.antenna.wires.size(); ++k) {
    const AntennaWire& a = model.antenna.wires[k];
    for (std::size_t j = k + 1; j < model.antenna.wires.size(); ++j) {
      const AntennaWire& b = model.antenna.wires[j];
      // Wires that share a corner are at distance zero and would always fail the gap test below,
      // so they are tested for overlap instead.
      if (joined(a, b)) {
        if (overlapping(a, b, gap))
          return failed(wire_name(quad, model, k) + " lies over " + wire_name(quad, model, j) +
                        ": two wires in one place");
        continue;
      }
      const double apart = segment_distance(start_of(a), end_of(a), start_of(b), end_of(b));
      if (apart < gap)
        return failed(wire_name(quad, model, k) + " comes within " + millimetres(apart) + " of " +
                      wire_name(quad, model, j) + ": wires must stay " +
                      fixed(min_wire_gap_radii, 0) + " radii (" + millimetres(gap) + ") apart");
    }
  }
  return Done{};
}

std::string band_list(const NestedQuad& quad) {
  std::string text;
  for (const NestedBand& band : quad.bands) {
    if (!text.empty()) text += ", ";
    text += short_decimal(band.frequency_mhz, 6);
  }
  return text;
}

// The short circuit leaves the switch for the final return, which also gives the function a result
// on every path.
std::string idle_comment(IdleFeed idle, double z0_ohms) {
  switch (idle) {
    case IdleFeed::open:
      return "Idle drivers: open (" + short_decimal(open_feed_ohms, 0) + " ohms)";
    case IdleFeed::line:
      return "Idle drivers: on " + short_decimal(z0_ohms, 3) + " ohms";
    case IdleFeed::short_circuit:
      break;
  }
  return "Idle drivers: shorted (continuous wire)";
}

}  // namespace

const char* idle_name(IdleFeed idle) {
  switch (idle) {
    case IdleFeed::open:
      return "open";
    case IdleFeed::line:
      return "z0";
    case IdleFeed::short_circuit:
      break;
  }
  return "short";
}

// The inverse of idle_name. The match is exact, including case, and any other text gives no value.
std::optional<IdleFeed> idle_named(std::string_view name) {
  if (name == "short") return IdleFeed::short_circuit;
  if (name == "open") return IdleFeed::open;
  if (name == "z0") return IdleFeed::line;
  return std::nullopt;
}

// Works on a copy, so one model can serve every band in turn. The quad must be the one the model
// was built from, and fed_band an index into its bands, since bands and feeds are matched by
// position.
Antenna nested_antenna(const NestedQuad& quad, const NestedModel& model,
                       const ModelOptions& options, std::size_t fed_band, IdleFeed idle,
                       double z0_ohms) {
  Antenna antenna = model.antenna;
  antenna.fed = fed_band;
  const std::size_t elements = quad.spacing_cm.size() + 1;
  antenna.comments.push_back("quadcalc: " + std::to_string(elements) + "-element quad nested for " +
                             band_list(quad) + " MHz");
  antenna.comments.push_back(
      std::string(options.shape == LoopShape::diamond ? "Diamond" : "Square") +
      " loops, corners on common spreaders, boom along +X, reflector at X = 0");
  for (std::size_t b = 0; b < quad.bands.size(); ++b)
    antenna.comments.push_back(band_name(quad.bands[b]) + ": feed tag " +
                               std::to_string(antenna.feeds[b].tag) + " segment " +
                               std::to_string(antenna.feeds[b].segment) +
                               (b == fed_band ? ", fed in this deck" : ""));
  antenna.comments.push_back(idle_comment(idle, z0_ohms));
  antenna.comments.push_back("Wire diameter " + short_decimal(options.wire_diameter_mm, 3) + " mm");
  // The wire's conductivity is taken at the fed band, where the deck's figures are read.
  const double fed_mhz = quad.bands[fed_band].frequency_mhz;
  for (std::string& line : wire_comments(options.wire, options.wire_diameter_mm, fed_mhz))
    antenna.comments.push_back(std::move(line));
  // This assignment replaces the list of loads, so it must come before the idle feeds' loads are
  // appended.
  antenna.loads = wire_loads(options.wire, options.wire_diameter_mm, fed_mhz);
  // A shorted driver is plain continuous wire, so it needs no load.
  if (idle == IdleFeed::short_circuit) return antenna;
  const double ohms = idle == IdleFeed::open ? open_feed_ohms : z0_ohms;
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    if (b == fed_band) continue;
    const SegmentPlace feed = antenna.feeds[b];
    antenna.loads.push_back({LoadKind::impedance, feed, feed.segment, ohms, 0.0, 0.0});
  }
  return antenna;
}

// A loop of 2000 cm has sides of 500 cm and corners about 353.6 cm from the hub.
double hub_to_corner_cm(double loop_cm) {
  return loop_cm / sides_per_loop * std::sqrt(0.5);
}

std::string band_name(const NestedBand& band) {
  char text[32];
  std::snprintf(text, sizeof text, "%g MHz", band.frequency_mhz);
  return text;
}

// The wire argument is an index from 0, while the printed number counts from 1: index 16 is wire
// 17.
std::string wire_name(const NestedQuad& quad, const NestedModel& model, std::size_t wire) {
  const AntennaWire& w = model.antenna.wires[wire];
  return "the " + band_name(quad.bands[w.band]) + " " + element_name(w.element) + "'s " +
         std::string(w.part) + " (wire " + std::to_string(wire + 1) + ")";
}

Outcome<NestedModel> nested_model(const NestedQuad& quad, const ModelOptions& options,
                                  std::optional<double> segment_m) {
  if (const Checked checked = check_dimensions(quad, options); !checked) return checked.failure();
  NestedModel model;
  // The sweep's upper edge counts too: 28.5 MHz with a fraction of 0.02 is checked at 29.07 MHz.
  model.top_mhz = quad.bands.back().frequency_mhz * (1.0 + options.sweep_fraction);
  // Millimetres of diameter to metres of radius: 2 mm becomes 0.001 m.
  model.antenna.radius_m = options.wire_diameter_mm / 2000.0;
  double smallest_side_m = quad.bands.back().loop_cm.front();
  for (const NestedBand& band : quad.bands)
    for (const double loop : band.loop_cm) smallest_side_m = std::min(smallest_side_m, loop);
  // Up to here the value is a whole loop in centimetres; 1000 cm becomes a side of 2.5 m.
  smallest_side_m /= centimetres_per_metre * sides_per_loop;
  // An explicit length wins over a segment count, and both win over the automatic choice. With a
  // count of 5 and a smallest side of 2.5 m, the length is 0.5 m, and longer sides are cut by that
  // same length.
  if (segment_m) {
    model.segment_m = *segment_m;
  } else if (options.segments_per_side) {
    model.segment_m = smallest_side_m / *options.segments_per_side;
  } else {
    model.segment_m = automatic_segment_m(model.top_mhz);
  }
  // The automatic minimum must not override a segmentation the caller chose, so either explicit
  // setting lowers it to 1.
  const int at_least = options.segments_per_side || segment_m ? 1 : min_automatic_segments;
  const std::size_t elements = quad.spacing_cm.size() + 1;
  // The driver is fed; a loop alone is its own driver.
  const std::size_t driver = std::min<std::size_t>(1, elements - 1);
  Antenna& antenna = model.antenna;
  antenna.ground = ground_of(options);
  // Sized ahead of the loop, which stores each feed by its band's index.
  antenna.feeds.resize(quad.bands.size());
  double x = 0.0;
  for (std::size_t e = 0; e < elements; ++e) {
    for (std::size_t b = 0; b < quad.bands.size(); ++b) {
      const double side_m = quad.bands[b].loop_cm[e] / centimetres_per_metre / sides_per_loop;
      const std::optional<int> segments = side_segments(side_m, model.segment_m, at_least);
      if (!segments)
        return Failure{status_failure, "segments of " + millimetres(model.segment_m) +
                                           " would cut the " + band_name(quad.bands[b]) + " " +
                                           element_name(e) + "'s sides into more than " +
                                           std::to_string(max_segments_per_side) + " each"};
      const LoopPlace place{b,      e,         x,          options.height_m.value_or(0.0),
                            side_m, *segments, e == driver};
      // The feed is stored only when add_loop returns one, so the loops of other elements leave
      // the band's entry alone.
      if (const auto feed = add_loop(antenna.wires, options.shape, place)) antenna.feeds[b] = *feed;
    }
    // Moves on after all of an element's bands are placed, which keeps them in one plane. Spacings
    // of 200 and 150 cm put the elements at 0, 2 and 3.5 m.
    if (e + 1 < elements) x += quad.spacing_cm[e] / centimetres_per_metre;
  }
  model.total_segments = antenna.total_segments();
  if (const Checked checked = check_wires(quad, model); !checked) return checked.failure();
  if (options.height_m)
    if (Checked clear = check_ground_clear(antenna, *options.height_m); !clear)
      return clear.failure();
  return model;
}

}  // namespace quadcalc
