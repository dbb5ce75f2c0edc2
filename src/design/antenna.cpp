/*
 * Builds the wires of square and diamond loops, chooses how many segments a side gets, and turns a
 * finished antenna into the text of its cards. add_loop hands a loop to the builder for its shape,
 * which appends wires to the caller's list, and then reports where a fed loop takes its source. A
 * wire's tag is its position in that list plus one, both there and in antenna_structure, so wires
 * must not be reordered or removed once a feed point or load refers to them.
 */
#include "design/antenna.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace quadcalc {
namespace {

constexpr std::array<std::pair<LoopShape, std::string_view>, 2> shapes = {{
    {LoopShape::square, "square"},
    {LoopShape::diamond, "diamond"},
}};

// A loop's corners in its plane across the boom, as (y, z).
struct Corner {
  double y;
  double z;
};

// The part is kept as a view, so its text must outlive the wires; the callers here pass string
// literals.
void add_wire(std::vector<AntennaWire>& wires, const LoopPlace& loop, std::string_view part,
              Corner from, Corner to, int segments) {
  wires.push_back({loop.band,
                   loop.element,
                   part,
                   {loop.x_m, from.y, from.z},
                   {loop.x_m, to.y, to.z},
                   segments});
}

// The four sides of a square, its corners on the diagonal spreader arms.
void add_square(std::vector<AntennaWire>& wires, const LoopPlace& loop) {
  const double h = loop.side_m / 2.0;
  const double z = loop.centre_z_m;
  // The bottom left and bottom right corners come first, so that the first wire is the bottom
  // side, the one add_loop feeds. A 5 m side centred at 10 m gives y of -2.5 and 2.5, and z of 7.5
  // and 12.5.
  const Corner corners[] = {{-h, z - h}, {h, z - h}, {h, z + h}, {-h, z + h}};
  static constexpr std::string_view parts[] = {"bottom side", "right side", "top side",
                                               "left side"};
  for (int k = 0; k < sides_per_loop; ++k)
    add_wire(wires, loop, parts[k], corners[k], corners[(k + 1) % sides_per_loop], loop.segments);
}

// A square on a corner, its corners on the upright and level arms. A fed one is opened at the
// bottom corner by a level feed wire one segment long, raised just so far that the loop keeps
// its full length.
void add_diamond(std::vector<AntennaWire>& wires, const LoopPlace& loop) {
  const double side_m = loop.side_m;
  const double d = side_m / std::sqrt(2.0);
  const double z = loop.centre_z_m;
  // In a loop that is not fed both points stay the same corner and four wires close the loop; in a
  // fed one they become the two ends of the gap, which is a fifth wire.
  Corner bottom_left{0.0, z - d}, bottom_right{0.0, z - d};
  if (loop.fed) {
    // The two shortened lower sides and the gap add up to two full sides.
    const double half_gap = side_m / loop.segments / 2.0;
    // Each lower side gives up half a gap, so its length is side_m - half_gap over a level run of
    // d - half_gap; Pythagoras gives its height, and the rise is what that height lacks of d. With
    // a 5 m side in 9 segments, half_gap is 0.278, d is 3.536 and the rise about 0.117 m.
    const double rise =
        d - std::sqrt((side_m - half_gap) * (side_m - half_gap) - (d - half_gap) * (d - half_gap));
    bottom_left = {-half_gap, z - d + rise};
    bottom_right = {half_gap, z - d + rise};
    add_wire(wires, loop, "feed gap", bottom_left, bottom_right, 1);
  }
  const Corner right{d, z}, top{0.0, z + d}, left{-d, z};
  add_wire(wires, loop, "lower right side", bottom_right, right, loop.segments);
  add_wire(wires, loop, "upper right side", right, top, loop.segments);
  add_wire(wires, loop, "upper left side", top, left, loop.segments);
  add_wire(wires, loop, "lower left side", left, bottom_left, loop.segments);
}

}  // namespace

double wavelength_m(double frequency_mhz) {
  return speed_of_light_m_mhz / frequency_mhz;
}

std::string_view loop_shape_name(LoopShape shape) {
  for (const auto& [entry, name] : shapes)
    if (entry == shape) return name;
  // A shape without an entry in the table gets the first name, "square".
  return shapes.front().second;
}

std::optional<LoopShape> loop_shape_named(std::string_view name) {
  for (const auto& [shape, entry] : shapes)
    if (entry == name) return shape;
  return std::nullopt;
}

double AntennaWire::length_m() const {
  // Both ends of a loop's wire share one x, so only y and z count.
  return std::hypot(to.y - from.y, to.z - from.z);
}

int Antenna::total_segments() const {
  int total = 0;
  for (const AntennaWire& wire : wires) total += wire.segments;
  return total;
}

bool segments_per_side_valid(int count) {
  return count >= 1 && count <= max_segments_per_side && count % 2 == 1;
}

double automatic_segment_m(double top_mhz) {
  return wavelength_m(top_mhz) / segments_per_wavelength;
}

std::optional<int> side_segments(double side_m, double segment_m, int at_least) {
  // The small allowance keeps a side of exactly N segments at N.
  const double exact = std::ceil(side_m / segment_m - 1e-9);
  // Written as a negated comparison so that NaN is refused along with infinity and large counts,
  // before the cast to int could overflow.
  if (!(exact <= max_segments_per_side)) return std::nullopt;
  int count = std::max(static_cast<int>(exact), at_least);
  // A side of 10.6 segments becomes 11, and one of exactly 10 also becomes 11. Since the limit is
  // odd, a count of 998 rounds up to 999 and stays within it.
  if (count % 2 == 0) ++count;
  return count;
}

std::optional<SegmentPlace> add_loop(std::vector<AntennaWire>& wires, LoopShape shape,
                                     const LoopPlace& loop) {
  // Taken before the builder appends anything, so it is the tag of the loop's first wire. Both
  // builders must therefore add the wire that carries the feed first.
  const int first_tag = static_cast<int>(wires.size()) + 1;
  if (shape == LoopShape::diamond) {
    add_diamond(wires, loop);
  } else {
    add_square(wires, loop);
  }
  if (!loop.fed) return std::nullopt;
  // The gap has a single segment; a square's bottom side is fed in its middle one, segment 5 of 9.
  return SegmentPlace{first_tag, shape == LoopShape::diamond ? 1 : (loop.segments + 1) / 2};
}

Checked check_ground_clear(const Antenna& antenna, double height_m) {
  // Starting from the boom's height keeps the depth in the message from going negative, even when
  // every wire lies above the boom.
  double lowest = height_m;
  for (const AntennaWire& wire : antenna.wires) lowest = std::min({lowest, wire.from.z, wire.to.z});
  if (lowest - antenna.radius_m > 0.0) return Done{};
  return Failure{status_failure, "at " + short_decimal(height_m, 3) +
                                     " m the lowest wire reaches the ground (" +
                                     short_decimal(height_m - lowest, 4) + " m below the boom)"};
}

Outcome<std::string> antenna_structure(const Antenna& antenna) {
  std::vector<std::string> cards;
  for (const std::string& comment : antenna.comments) cards.push_back(comment_card(comment));
  cards.push_back(comment_end_card());
  for (std::size_t k = 0; k < antenna.wires.size(); ++k) {
    const AntennaWire& wire = antenna.wires[k];
    cards.push_back(
        wire_card({static_cast<int>(k) + 1, wire.segments, wire.from, wire.to, antenna.radius_m}));
  }
  for (std::string& card : ground_cards(antenna.ground)) cards.push_back(std::move(card));
  for (const Load& load : antenna.loads) cards.push_back(load_card(load));
  // The fed index must name an entry of feeds; it is not checked here.
  cards.push_back(voltage_source_card(antenna.feeds[antenna.fed]));
  return deck_text(cards);
}

}  // namespace quadcalc
