// The antenna as design hands it to the engine: its wires, each with what it is (band, element,
// part of the loop), its feeds, its loads and its ground; one builder of a loop's wires, one
// segment rule, one ground check and one writer of the structure's cards.
//
// The single-band quad and the nested multiband quad both make one; a new physical effect (a
// load, a matching section) is an entry here and is written by the one writer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nec/cards.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// Metre-megahertz: the free-space wavelength is this over the frequency.
inline constexpr double speed_of_light_m_mhz = 299.792458;
double wavelength_m(double frequency_mhz);

inline constexpr double centimetres_per_metre = 100.0;
inline constexpr int sides_per_loop = 4;

enum class LoopShape { square, diamond };
std::string_view loop_shape_name(LoopShape shape);  // "square", "diamond"
std::optional<LoopShape> loop_shape_named(std::string_view name);

// One straight wire; its tag is its place among the antenna's wires plus one.
struct AntennaWire {
  std::size_t band = 0;
  std::size_t element = 0;
  std::string_view part;  // "bottom side", "upper left side", "feed gap", ...
  Point from;
  Point to;
  int segments = 1;
  double length_m() const;
};

struct Antenna {
  std::vector<std::string> comments;  // the deck's CM cards, without "CM "
  std::vector<AntennaWire> wires;
  double radius_m = 0.0;
  Ground ground;
  std::vector<SegmentPlace> feeds;  // one a band: the middle of its driver's feed segment
  std::vector<Load> loads;
  std::size_t fed = 0;  // the feed that carries the source
  int total_segments() const;
};

// Segments per side are odd, so that a side's middle segment can be the feed; nec2c prints a
// wire's segment numbers in five digits.
inline constexpr int max_segments_per_side = 999;
bool segments_per_side_valid(int count);

// The automatic segment: about a fortieth of a wavelength at the top of the sweep, and never
// fewer than min_automatic_segments a side.
inline constexpr double segments_per_wavelength = 40.0;
inline constexpr int min_automatic_segments = 9;
double automatic_segment_m(double top_mhz);

// The segments of a side: as many of segment_m as it takes, at least at_least, and odd; none
// when that is more than max_segments_per_side.
std::optional<int> side_segments(double side_m, double segment_m, int at_least);

// One loop across the boom, its plane at x_m and its centre centre_z_m high.
struct LoopPlace {
  std::size_t band = 0;
  std::size_t element = 0;
  double x_m = 0.0;
  double centre_z_m = 0.0;
  double side_m = 0.0;
  int segments = 1;  // a side's
  bool fed = false;  // a diamond opens its bottom corner for the feed
};

// Adds the loop's wires, bottom side first (a square) or from the bottom corner (a diamond),
// and returns its feed point when it is fed: the middle of the bottom side, or the diamond's
// feed gap.
std::optional<SegmentPlace> add_loop(std::vector<AntennaWire>& wires, LoopShape shape,
                                     const LoopPlace& loop);

// Over ground, no wire may reach it: a failure says how far below the boom the lowest wire
// is, without a prefix.
Checked check_ground_clear(const Antenna& antenna, double height_m);

// The cards before the frequency card: comments, wires, ground, loads, source. A failure
// names the card too long for nec2c.
Outcome<std::string> antenna_structure(const Antenna& antenna);

}  // namespace quadcalc
