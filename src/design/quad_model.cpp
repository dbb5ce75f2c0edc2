#include "design/quad_model.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace quadcalc {
namespace {

// Metre-megahertz: the free-space wavelength is this over the frequency.
constexpr double speed_of_light_m_mhz = 299.792458;
constexpr double centimetres_per_metre = 100.0;
constexpr int sides_per_loop = 4;
// About a fortieth of a wavelength per segment, and never fewer than this many per side.
constexpr double segments_per_wavelength = 40.0;
constexpr int min_automatic_segments = 9;
// The GW card's segment numbers are printed in five digits by nec2c.
constexpr int max_segments_per_side = 999;
// nec2c reads at most 132 characters of a card.
constexpr std::size_t max_card_length = 132;

struct GroundConstants {
  double relative_permittivity;
  double conductivity_s_m;
};

GroundConstants ground_constants(GroundKind kind) {
  switch (kind) {
    case GroundKind::poor:
      return {5.0, 0.001};
    case GroundKind::good:
      return {20.0, 0.03};
    case GroundKind::perfect:
    case GroundKind::average:
      break;
  }
  return {13.0, 0.005};
}

const char* ground_name(GroundKind kind) {
  switch (kind) {
    case GroundKind::poor:
      return "poor";
    case GroundKind::good:
      return "good";
    case GroundKind::perfect:
      return "perfect";
    case GroundKind::average:
      break;
  }
  return "average";
}

// printf into a std::string; every card is far shorter than the buffer.
template <typename... Arguments>
std::string format(const char* pattern, Arguments... arguments) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, pattern, arguments...);
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Trailing zeros go, so that whole-centimetre values read as they were printed (0.5, 2.83).
std::string number_text(double value, int decimals) {
  std::string text = format("%.*f", decimals, value);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

// Coordinates to the micrometre: whole centimetres over eight are exact at five decimals.
std::string coordinate(double metres) {
  return number_text(metres, 6);
}

struct Point {
  double y;
  double z;
};

struct Wire {
  double x;
  Point from;
  Point to;
  int segments;
};

int automatic_segments(double side_m, double top_wavelength_m) {
  int count = static_cast<int>(std::ceil(side_m * segments_per_wavelength / top_wavelength_m));
  if (count < min_automatic_segments) count = min_automatic_segments;
  if (count % 2 == 0) ++count;
  return count;
}

// The four sides of a square across the boom, bottom side first, so that its middle segment
// is the driven loop's feed point.
void add_square(std::vector<Wire>& wires, double x, double centre_z, double side_m, int segments) {
  const double h = side_m / 2.0;
  const Point corners[] = {
      {-h, centre_z - h}, {h, centre_z - h}, {h, centre_z + h}, {-h, centre_z + h}};
  for (int k = 0; k < sides_per_loop; ++k) {
    wires.push_back({x, corners[k], corners[(k + 1) % sides_per_loop], segments});
  }
}

// A square standing on a corner. The driven one is opened at the bottom corner by a horizontal
// feed wire one segment long, raised just so far that the loop keeps its full length.
void add_diamond(std::vector<Wire>& wires, double x, double centre_z, double side_m, int segments,
                 bool fed) {
  const double d = side_m / std::sqrt(2.0);
  const Point right{d, centre_z}, top{0.0, centre_z + d}, left{-d, centre_z};
  if (!fed) {
    const Point bottom{0.0, centre_z - d};
    wires.push_back({x, bottom, right, segments});
    wires.push_back({x, right, top, segments});
    wires.push_back({x, top, left, segments});
    wires.push_back({x, left, bottom, segments});
    return;
  }
  const double gap = side_m / segments;
  // The two shortened lower sides and the gap add up to two full sides.
  const double half_gap = gap / 2.0;
  const double rise =
      d - std::sqrt((side_m - half_gap) * (side_m - half_gap) - (d - half_gap) * (d - half_gap));
  const Point feed_left{-half_gap, centre_z - d + rise}, feed_right{half_gap, centre_z - d + rise};
  wires.push_back({x, feed_left, feed_right, 1});
  wires.push_back({x, feed_right, right, segments});
  wires.push_back({x, right, top, segments});
  wires.push_back({x, top, left, segments});
  wires.push_back({x, left, feed_left, segments});
}

double lowest_z(const std::vector<Wire>& wires) {
  double lowest = wires.front().from.z;
  for (const Wire& wire : wires) lowest = std::fmin(lowest, std::fmin(wire.from.z, wire.to.z));
  return lowest;
}

std::string model_error(const QuadDimensions& quad, const NecOptions& options) {
  if (!(quad.frequency_mhz > 0.0) || !std::isfinite(quad.frequency_mhz)) {
    return "the frequency must be positive to model";
  }
  // One loop alone is a model too: the design check finds each loop's own resonance with it.
  if (quad.loop_cm.empty() || quad.spacing_cm.size() + 1 != quad.loop_cm.size()) {
    return "the table holds no loop to model";
  }
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    if (!(quad.loop_cm[i] > 0.0)) {
      return element_label(i) + " loop is " + number_text(quad.loop_cm[i], 0) +
             " cm: loops must be positive";
    }
  }
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i) {
    if (!(quad.spacing_cm[i] > 0.0)) {
      return element_label(i) + " to " + element_label(i + 1) + " spacing is " +
             number_text(quad.spacing_cm[i], 0) + " cm: spacings must be positive";
    }
  }
  const double diameter_m = options.wire_diameter_mm / 1000.0;
  if (!(options.wire_diameter_mm > 0.0) || !std::isfinite(options.wire_diameter_mm)) {
    return "the wire diameter must be positive";
  }
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i) {
    if (quad.spacing_cm[i] / centimetres_per_metre <= diameter_m) {
      return "a " + number_text(options.wire_diameter_mm, 3) + " mm wire makes " +
             element_label(i) + " and " + element_label(i + 1) + " touch (spacing " +
             number_text(quad.spacing_cm[i], 0) + " cm)";
    }
  }
  if (options.segments_per_side) {
    const int n = *options.segments_per_side;
    if (n < 1 || n > max_segments_per_side || n % 2 == 0) {
      return "segments per side must be odd, from 1 to " + std::to_string(max_segments_per_side) +
             ", so that the feed is a segment's middle";
    }
  }
  if (!(options.sweep_fraction >= 0.0 && options.sweep_fraction < 1.0) ||
      options.sweep_points < 1) {
    return "the sweep must lie above 0 MHz and hold a point";
  }
  if (options.height_m && !(*options.height_m > 0.0 && std::isfinite(*options.height_m))) {
    return "the height must be positive";
  }
  return {};
}

}  // namespace

std::string element_label(std::size_t index) {
  if (index == 0) return "Reflector";
  if (index == 1) return "Driver";
  std::string label = "Director ";
  label += std::to_string(index - 1);
  return label;
}

NecDeckOutcome make_nec_deck(const QuadDimensions& quad, const NecOptions& options) {
  if (std::string error = model_error(quad, options); !error.empty()) return {{}, error};

  const double top_mhz = quad.frequency_mhz * (1.0 + options.sweep_fraction);
  const double first_mhz = quad.frequency_mhz * (1.0 - options.sweep_fraction);
  const double step_mhz =
      options.sweep_points > 1 ? (top_mhz - first_mhz) / (options.sweep_points - 1) : 0.0;
  const double top_wavelength_m = speed_of_light_m_mhz / top_mhz;
  const double diameter_m = options.wire_diameter_mm / 1000.0;
  const double radius_m = diameter_m / 2.0;
  const double centre_z = options.height_m.value_or(0.0);
  const bool diamond = options.shape == LoopShape::diamond;

  std::vector<Wire> wires;
  int feed_wire = 0;
  int feed_segment = 0;
  int driver_segments = 0;
  double x = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    const double side_m = quad.loop_cm[i] / centimetres_per_metre / sides_per_loop;
    const int segments =
        options.segments_per_side.value_or(automatic_segments(side_m, top_wavelength_m));
    const double segment_m = side_m / segments;
    if (segment_m < diameter_m) {
      return {{},
              element_label(i) + ": " + std::to_string(segments) + " segments of " +
                  number_text(segment_m * 1000.0, 1) + " mm are shorter than the wire is thick"};
    }
    // The driver is fed; a loop alone is its own driver.
    const bool fed = i == std::min<std::size_t>(1, quad.loop_cm.size() - 1);
    if (fed) {
      feed_wire = static_cast<int>(wires.size()) + 1;
      feed_segment = diamond ? 1 : (segments + 1) / 2;
      driver_segments = segments;
    }
    if (diamond) {
      add_diamond(wires, x, centre_z, side_m, segments, fed);
    } else {
      add_square(wires, x, centre_z, side_m, segments);
    }
    if (i < quad.spacing_cm.size()) x += quad.spacing_cm[i] / centimetres_per_metre;
  }
  if (options.height_m && lowest_z(wires) - radius_m <= 0.0) {
    return {{},
            "at " + number_text(*options.height_m, 3) + " m the lowest wire reaches the ground (" +
                number_text(centre_z - lowest_z(wires), 4) + " m below the boom)"};
  }

  std::vector<std::string> cards;
  const std::size_t elements = quad.loop_cm.size();
  cards.push_back(format("CM quadcalc: %zu-element cubical quad for %s MHz", elements,
                         number_text(quad.frequency_mhz, 6).c_str()));
  cards.push_back(std::string("CM ") + (diamond ? "Diamond" : "Square") +
                  " loops of side loop/4 across a boom along +X, reflector at X = 0");
  x = 0.0;
  for (std::size_t i = 0; i < elements; ++i) {
    cards.push_back("CM " + element_label(i) + ": loop " + number_text(quad.loop_cm[i], 2) +
                    " cm at X = " + number_text(x, 2) + " m");
    if (i < quad.spacing_cm.size()) x += quad.spacing_cm[i] / centimetres_per_metre;
  }
  cards.push_back(format("CM Feed: tag %d segment %d, %s", feed_wire, feed_segment,
                         diamond ? "the driver's bottom corner" : "middle of the driver's bottom"));
  cards.push_back("CM Wire diameter " + number_text(options.wire_diameter_mm, 3) + " mm");
  if (options.height_m) {
    cards.push_back("CM Boom " + number_text(*options.height_m, 3) + " m over " +
                    ground_name(options.ground) + " ground" +
                    (options.ground == GroundKind::perfect ? ""
                     : options.fast_ground                 ? ", reflection-coefficient model"
                                                           : ", Sommerfeld model"));
  } else {
    cards.push_back("CM Free space");
  }
  cards.push_back("CM Sweep " + number_text(first_mhz, 6) + " to " + number_text(top_mhz, 6) +
                  " MHz in " + std::to_string(options.sweep_points) + " points");
  cards.push_back("CE");

  int total_segments = 0;
  for (std::size_t k = 0; k < wires.size(); ++k) {
    const Wire& wire = wires[k];
    total_segments += wire.segments;
    cards.push_back("GW " + std::to_string(k + 1) + " " + std::to_string(wire.segments) + " " +
                    coordinate(wire.x) + " " + coordinate(wire.from.y) + " " +
                    coordinate(wire.from.z) + " " + coordinate(wire.x) + " " +
                    coordinate(wire.to.y) + " " + coordinate(wire.to.z) + " " +
                    number_text(radius_m, 7));
  }
  if (options.height_m) {
    cards.push_back("GE 1");
    if (options.ground == GroundKind::perfect) {
      cards.push_back("GN 1");
    } else {
      const GroundConstants ground = ground_constants(options.ground);
      cards.push_back(format("GN %d 0 0 0 %s %s", options.fast_ground ? 0 : 2,
                             number_text(ground.relative_permittivity, 3).c_str(),
                             number_text(ground.conductivity_s_m, 6).c_str()));
    }
  } else {
    cards.push_back("GE 0");
  }
  cards.push_back(format("EX 0 %d %d 0 1 0", feed_wire, feed_segment));
  cards.push_back("FR 0 " + std::to_string(options.sweep_points) + " 0 0 " +
                  number_text(first_mhz, 6) + " " + number_text(step_mhz, 9));
  // Free space: the azimuth in the plane of the boom. Over ground: the elevation, to the
  // front (phi 0) and to the back (phi 180).
  cards.push_back(options.height_m ? "RP 0 19 2 1000 0 0 5 180" : "RP 0 1 73 1000 90 0 0 5");
  cards.push_back("EN");

  NecDeck deck;
  for (const std::string& card : cards) {
    if (card.size() > max_card_length) return {{}, "a card of the deck is too long: " + card};
    deck.text += card;
    deck.text += '\n';
  }
  deck.feed_tag = feed_wire;
  deck.feed_segment = feed_segment;
  deck.segments_per_side = driver_segments;
  deck.total_segments = total_segments;
  deck.first_mhz = first_mhz;
  deck.step_mhz = step_mhz;
  deck.frequency_count = options.sweep_points;
  return {deck, {}};
}

}  // namespace quadcalc
