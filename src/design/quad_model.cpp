/*
 * Turns a table of loop lengths and spacings into an NEC-2 input deck. make_nec_deck is the full
 * path: model_error refuses bad input, table_loops converts centimetres to metres and places the
 * loops on the boom, quad_geometry builds their wires, and the cards are then written in order.
 * quad_geometry also takes loops that come from no table, and makes just the checks that need
 * finished segments and wires. Wire tags, feed places and the segment total all follow from the
 * order in which wires are appended to one QuadGeometry.
 */
#include "design/quad_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace quadcalc {
namespace {

constexpr double centimetres_per_metre = 100.0;
constexpr double millimetres_per_metre = 1000.0;
constexpr int sides_per_loop = 4;
// About a fortieth of a wavelength per segment, and never fewer than this many per side.
constexpr double segments_per_wavelength = 40.0;
// Odd itself, so a side raised to this floor still has a middle segment.
constexpr int min_automatic_segments = 9;

// One row serves both directions, name to kind and kind to constants.
struct GroundEntry {
  GroundKind kind;
  std::string_view name;
  double relative_permittivity;
  double conductivity_s_m;
};

// A perfect ground has no constants; its entry's are never written.
constexpr std::array<GroundEntry, 4> grounds = {{
    {GroundKind::average, "average", 13.0, 0.005},
    {GroundKind::poor, "poor", 5.0, 0.001},
    {GroundKind::good, "good", 20.0, 0.03},
    {GroundKind::perfect, "perfect", 0.0, 0.0},
}};

// A kind that is not in the table gets the first row, average. The reference points into the
// constant table and so stays valid.
const GroundEntry& ground_entry(GroundKind kind) {
  for (const GroundEntry& entry : grounds)
    if (entry.kind == kind) return entry;
  return grounds.front();
}

constexpr std::array<std::pair<LoopShape, std::string_view>, 2> shapes = {{
    {LoopShape::square, "square"},
    {LoopShape::diamond, "diamond"},
}};

// Rounds up to an odd count. A 3 m side at a 10 m wavelength needs 3 * 40 / 10 = 12 segments and
// gets 13.
int automatic_segments(double side_m, double top_wavelength_m) {
  int count = static_cast<int>(std::ceil(side_m * segments_per_wavelength / top_wavelength_m));
  if (count < min_automatic_segments) count = min_automatic_segments;
  // Going up, not down, keeps each segment within a fortieth of a wavelength.
  if (count % 2 == 0) ++count;
  return count;
}

// The corners of a loop in its plane across the boom, as (y, z).
struct Corner {
  double y;
  double z;
};

// Appends one wire in the plane at x. Its tag is its position counted from 1, so wires may only be
// added at the end: removing or reordering them would break the tags kept in LoopWires.
void add_wire(QuadGeometry& geometry, double x, Corner from, Corner to, int segments,
              double radius_m) {
  const int tag = static_cast<int>(geometry.wires.size()) + 1;
  geometry.wires.push_back({tag, segments, {x, from.y, from.z}, {x, to.y, to.z}, radius_m});
  geometry.total_segments += segments;
}

// The four sides of a square across the boom, bottom side first, so that its middle segment
// is the driven loop's feed point.
void add_square(QuadGeometry& geometry, double x, double centre_z, double side_m, int segments,
                double radius_m) {
  const double h = side_m / 2.0;
  // The corners go round in order, so each one joins the next and the first pair is the bottom
  // side.
  const Corner corners[] = {
      {-h, centre_z - h}, {h, centre_z - h}, {h, centre_z + h}, {-h, centre_z + h}};
  // The remainder closes the loop: side 3 runs from corner 3 back to corner 0, with exactly the
  // same coordinates as where side 0 began.
  for (int k = 0; k < sides_per_loop; ++k)
    add_wire(geometry, x, corners[k], corners[(k + 1) % sides_per_loop], segments, radius_m);
}

// A square standing on a corner. A fed one is opened at the bottom corner by a horizontal feed
// wire one segment long, raised just so far that the loop keeps its full length.
void add_diamond(QuadGeometry& geometry, double x, double centre_z, double side_m, int segments,
                 bool fed, double radius_m) {
  // Half the diagonal: the distance from the boom to each corner.
  const double d = side_m / std::sqrt(2.0);
  const Corner right{d, centre_z}, top{0.0, centre_z + d}, left{-d, centre_z};
  if (!fed) {
    const Corner bottom{0.0, centre_z - d};
    add_wire(geometry, x, bottom, right, segments, radius_m);
    add_wire(geometry, x, right, top, segments, radius_m);
    add_wire(geometry, x, top, left, segments, radius_m);
    add_wire(geometry, x, left, bottom, segments, radius_m);
    return;
  }
  // The feed wire is as long as one segment of a full side, so the segments that meet at the feed
  // are of nearly equal length.
  const double gap = side_m / segments;
  // The two shortened lower sides and the gap add up to two full sides.
  const double half_gap = gap / 2.0;
  // Each lower side is a hypotenuse of side_m - half_gap over a horizontal run of d - half_gap;
  // the root is its height, and the rise is what that height lacks of d. With side_m 5 and 5
  // segments, gap is 1, d is 3.536, the height is 3.322 and the rise 0.214; the lower part is then
  // 4.5 + 1 + 4.5 = 10. The root's argument stays positive because side_m exceeds d.
  const double rise =
      d - std::sqrt((side_m - half_gap) * (side_m - half_gap) - (d - half_gap) * (d - half_gap));
  const Corner feed_left{-half_gap, centre_z - d + rise}, feed_right{half_gap, centre_z - d + rise};
  // The feed wire must come first: quad_geometry gives the loop's first tag, segment 1, as a
  // diamond's feed.
  add_wire(geometry, x, feed_left, feed_right, 1, radius_m);
  add_wire(geometry, x, feed_right, right, segments, radius_m);
  add_wire(geometry, x, right, top, segments, radius_m);
  add_wire(geometry, x, top, left, segments, radius_m);
  add_wire(geometry, x, left, feed_left, segments, radius_m);
}

// Needs at least one wire; quad_geometry tests for that before calling. Both ends count, since
// either may be the lower.
double lowest_z(const std::vector<Wire>& wires) {
  double lowest = wires.front().from.z;
  for (const Wire& wire : wires) lowest = std::fmin(lowest, std::fmin(wire.from.z, wire.to.z));
  return lowest;
}

bool positive_finite(double value) {
  return value > 0.0 && std::isfinite(value);
}

// The checks return the first problem found as a message, or an empty string when there is none.
// The sizes are compared before the rows are read, so later code can rely on one spacing fewer
// than loops.
std::string table_error(const QuadDimensions& quad) {
  if (!positive_finite(quad.frequency_mhz)) return "the frequency must be positive to model";
  // One loop alone is a model too: the design check finds each loop's own resonance with it.
  if (quad.loop_cm.empty() || quad.spacing_cm.size() + 1 != quad.loop_cm.size())
    return "the table holds no loop to model";
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    // Written as a negated comparison so that NaN is refused too.
    if (!(quad.loop_cm[i] > 0.0))
      return element_label(i) + " loop is " + short_decimal(quad.loop_cm[i], 0) +
             " cm: loops must be positive";
  }
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i) {
    if (!(quad.spacing_cm[i] > 0.0))
      return element_label(i) + " to " + element_label(i + 1) + " spacing is " +
             short_decimal(quad.spacing_cm[i], 0) + " cm: spacings must be positive";
  }
  return {};
}

std::string wire_error(const QuadDimensions& quad, const NecOptions& options) {
  const double diameter_mm = options.wire_diameter_mm;
  if (!positive_finite(diameter_mm)) return "the wire diameter must be positive";
  if (diameter_mm < min_wire_diameter_mm)
    return "a wire of " + significant_decimal(diameter_mm, 6) +
           " mm is thinner than the deck writes (" + short_decimal(min_wire_diameter_mm, 3) +
           " mm at the least)";
  const double diameter_m = diameter_mm / millimetres_per_metre;
  // Spacings are measured between wire centres, so two wires touch as soon as the spacing is no
  // more than one diameter, that is, two radii. A 2 mm wire at a 0.1 cm spacing is refused.
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i) {
    if (quad.spacing_cm[i] / centimetres_per_metre <= diameter_m)
      return "a " + short_decimal(diameter_mm, 3) + " mm wire makes " + element_label(i) + " and " +
             element_label(i + 1) + " touch (spacing " + short_decimal(quad.spacing_cm[i], 0) +
             " cm)";
  }
  return {};
}

std::string options_error(const QuadDimensions& quad, const NecOptions& options) {
  if (options.segments_per_side && !segments_per_side_valid(*options.segments_per_side))
    return "segments per side must be odd, from 1 to " + std::to_string(max_segments_per_side) +
           ", so that the feed is a segment's middle";
  // A fraction below 1 keeps the lowest frequency, F (1 - fraction), above zero. Zero is allowed
  // and leaves the sweep without width.
  if (!(options.sweep_fraction >= 0.0 && options.sweep_fraction < 1.0) || options.sweep_points < 1)
    return "the sweep must lie above 0 MHz and hold a point";
  if (options.height_m) {
    if (!positive_finite(*options.height_m)) return "the height must be positive";
    // Taken at the table's frequency, not at the top of the sweep: at 14 MHz the wavelength is
    // 21.41 m and the limit about 21414 m.
    const double highest = max_height_wavelengths * wavelength_m(quad.frequency_mhz);
    if (*options.height_m > highest)
      return "at " + short_decimal(*options.height_m, 3) + " m the quad is more than " +
             short_decimal(max_height_wavelengths, 0) + " wavelengths (" + fixed(highest, 0) +
             " m) over the ground, higher than NEC-2 computes";
  }
  return {};
}

// The table goes first because the later checks use its spacings and divide by its frequency.
std::string model_error(const QuadDimensions& quad, const NecOptions& options) {
  if (std::string error = table_error(quad); !error.empty()) return error;
  if (std::string error = wire_error(quad, options); !error.empty()) return error;
  return options_error(quad, options);
}

// Describes the model for a reader of the deck. The feed is passed in, so the comment names the
// same segment as the voltage source card.
std::vector<std::string> comment_cards(const QuadDimensions& quad, const NecOptions& options,
                                       SegmentPlace feed) {
  const bool diamond = options.shape == LoopShape::diamond;
  const double top_mhz = quad.frequency_mhz * (1.0 + options.sweep_fraction);
  const double first_mhz = quad.frequency_mhz * (1.0 - options.sweep_fraction);
  std::vector<std::string> cards;
  cards.push_back(comment_card("quadcalc: " + std::to_string(quad.loop_cm.size()) +
                               "-element cubical quad for " + short_decimal(quad.frequency_mhz, 6) +
                               " MHz"));
  cards.push_back(comment_card(std::string(diamond ? "Diamond" : "Square") +
                               " loops of side loop/4 across a boom along +X, reflector at X = 0"));
  // Adds up spacings just as table_loops does, so the printed places match the wires. Spacings of
  // 300 and 250 cm give X = 0, 3 and 5.5 m.
  double x = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    cards.push_back(comment_card(element_label(i) + ": loop " + short_decimal(quad.loop_cm[i], 2) +
                                 " cm at X = " + short_decimal(x, 2) + " m"));
    if (i < quad.spacing_cm.size()) x += quad.spacing_cm[i] / centimetres_per_metre;
  }
  cards.push_back(comment_card(
      "Feed: tag " + std::to_string(feed.tag) + " segment " + std::to_string(feed.segment) + ", " +
      (diamond ? "the driver's bottom corner" : "middle of the driver's bottom")));
  cards.push_back(
      comment_card("Wire diameter " + short_decimal(options.wire_diameter_mm, 3) + " mm"));
  // A perfect ground names no model, since ground_of ignores fast_ground for it.
  if (options.height_m) {
    cards.push_back(comment_card("Boom " + short_decimal(*options.height_m, 3) + " m over " +
                                 std::string(ground_name(options.ground)) + " ground" +
                                 (options.ground == GroundKind::perfect ? ""
                                  : options.fast_ground ? ", reflection-coefficient model"
                                                        : ", Sommerfeld model")));
  } else {
    cards.push_back(comment_card("Free space"));
  }
  cards.push_back(comment_card("Sweep " + short_decimal(first_mhz, 6) + " to " +
                               short_decimal(top_mhz, 6) + " MHz in " +
                               std::to_string(options.sweep_points) + " points"));
  // Has to be last: NEC-2 reads comments up to this card and geometry after it.
  cards.push_back(comment_end_card());
  return cards;
}

}  // namespace

// The frequency must not be zero; make_nec_deck has it checked before the first call.
double wavelength_m(double frequency_mhz) {
  return speed_of_light_m_mhz / frequency_mhz;
}

std::string element_label(std::size_t index) {
  if (index == 0) return "Reflector";
  if (index == 1) return "Driver";
  return "Director " + std::to_string(index - 1);
}

std::string_view loop_shape_name(LoopShape shape) {
  for (const auto& [entry, name] : shapes)
    if (entry == shape) return name;
  return shapes.front().second;
}

// The match is exact, including case; an unknown name gives an empty result, not a default.
std::optional<LoopShape> loop_shape_named(std::string_view name) {
  for (const auto& [shape, entry] : shapes)
    if (entry == name) return shape;
  return std::nullopt;
}

std::string_view ground_name(GroundKind kind) {
  return ground_entry(kind).name;
}

std::optional<GroundKind> ground_named(std::string_view name) {
  for (const GroundEntry& entry : grounds)
    if (entry.name == name) return entry.kind;
  return std::nullopt;
}

bool segments_per_side_valid(int count) {
  return count >= 1 && count <= max_segments_per_side && count % 2 == 1;
}

// Without a height the chosen ground has no effect.
Ground ground_of(const NecOptions& options) {
  if (!options.height_m) return {};
  // Handled before the table lookup, because the table's constants for a perfect ground are only
  // placeholders.
  if (options.ground == GroundKind::perfect) return {GroundModel::perfect, 1.0, 0.0};
  const GroundEntry& entry = ground_entry(options.ground);
  return {options.fast_ground ? GroundModel::reflection_coefficients : GroundModel::sommerfeld,
          entry.relative_permittivity, entry.conductivity_s_m};
}

std::size_t driver_index(const QuadDimensions& quad) {
  return quad.loop_cm.size() > 1 ? 1 : 0;
}

std::vector<QuadLoop> table_loops(const QuadDimensions& quad) {
  std::vector<QuadLoop> loops;
  double x = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    // Exactly one loop of a table that is not empty is fed.
    const bool fed = i == driver_index(quad);
    loops.push_back({element_label(i), quad.loop_cm[i] / centimetres_per_metre, x, fed});
    if (i < quad.spacing_cm.size()) x += quad.spacing_cm[i] / centimetres_per_metre;
  }
  return loops;
}

// Takes the centre frequency and works out the top of the sweep itself. It does not call
// model_error, so a direct caller must bring sensible lengths, wire and options.
Outcome<QuadGeometry> quad_geometry(const std::vector<QuadLoop>& loops, double frequency_mhz,
                                    const NecOptions& options) {
  // The top of the sweep has the shortest wavelength and so needs the most segments; a count that
  // suits it suits the whole sweep.
  const double top_wavelength_m = wavelength_m(frequency_mhz * (1.0 + options.sweep_fraction));
  const double diameter_m = options.wire_diameter_mm / millimetres_per_metre;
  const double radius_m = diameter_m / 2.0;
  const double centre_z = options.height_m.value_or(0.0);
  const bool diamond = options.shape == LoopShape::diamond;
  const auto failure = [](std::string message) {
    return Failure{status_failure, std::move(message)};
  };

  QuadGeometry geometry;
  for (const QuadLoop& loop : loops) {
    const double side_m = loop.length_m / sides_per_loop;
    // A given count applies to every loop, while automatic counts may differ from loop to loop.
    const int segments =
        options.segments_per_side.value_or(automatic_segments(side_m, top_wavelength_m));
    const double segment_m = side_m / segments;
    // For example, 999 segments on a 5.3 m side are 5.3 mm each, so a 6 mm wire is refused.
    if (segment_m < diameter_m)
      return failure(loop.label + ": " + std::to_string(segments) + " segments of " +
                     short_decimal(segment_m * millimetres_per_metre, 1) +
                     " mm are shorter than the wire is thick");
    // The first tag must be taken before the loop's wires are added, as it is the tag the next
    // wire will get.
    LoopWires wires{static_cast<int>(geometry.wires.size()) + 1, 0, segments, std::nullopt};
    // In a square the feed is the middle of the bottom side: segment 6 of 11.
    if (loop.fed) wires.feed = SegmentPlace{wires.first_tag, diamond ? 1 : (segments + 1) / 2};
    if (diamond) {
      add_diamond(geometry, loop.x_m, centre_z, side_m, segments, loop.fed, radius_m);
    } else {
      add_square(geometry, loop.x_m, centre_z, side_m, segments, radius_m);
    }
    // Counted from what was added, since a fed diamond has five wires and other loops four. Three
    // diamonds with the second fed start at tags 1, 5 and 10.
    wires.wire_count = static_cast<int>(geometry.wires.size()) + 1 - wires.first_tag;
    geometry.loops.push_back(wires);
  }
  // The radius is subtracted because the wire's surface must clear the ground, not just its axis.
  // In free space the boom is at z = 0 and negative heights are normal, so the test needs a
  // height.
  if (options.height_m && !geometry.wires.empty() && lowest_z(geometry.wires) - radius_m <= 0.0)
    return failure("at " + short_decimal(*options.height_m, 3) +
                   " m the lowest wire reaches the ground (" +
                   short_decimal(centre_z - lowest_z(geometry.wires), 4) + " m below the boom)");
  return geometry;
}

Outcome<NecDeck> make_nec_deck(const QuadDimensions& quad, const NecOptions& options) {
  if (std::string error = model_error(quad, options); !error.empty())
    return Failure{status_failure, error};
  const auto geometry = quad_geometry(table_loops(quad), quad.frequency_mhz, options);
  if (!geometry) return geometry.failure();

  NecDeck deck;
  deck.total_segments = geometry->total_segments;
  // The feed and the segments per side come from the fed loop; the others are skipped.
  for (const LoopWires& loop : geometry->loops) {
    if (!loop.feed) continue;
    deck.feed_tag = loop.feed->tag;
    deck.feed_segment = loop.feed->segment;
    deck.segments_per_side = loop.segments_per_side;
  }
  const SegmentPlace feed{deck.feed_tag, deck.feed_segment};
  // The order matters to NEC-2: comments, then wires, then ground and source.
  std::vector<std::string> structure = comment_cards(quad, options, feed);
  for (const Wire& wire : geometry->wires) structure.push_back(wire_card(wire));
  for (std::string& card : ground_cards(ground_of(options))) structure.push_back(std::move(card));
  structure.push_back(voltage_source_card(feed));

  const auto structure_text = deck_text(structure);
  if (!structure_text) return structure_text.failure();
  deck.structure = *structure_text;

  const double first_mhz = quad.frequency_mhz * (1.0 - options.sweep_fraction);
  const double top_mhz = quad.frequency_mhz * (1.0 + options.sweep_fraction);
  // N points span N - 1 steps: 14 MHz with a fraction of 0.02 and 41 points runs from 13.72 to
  // 14.28 MHz in steps of 0.014. A single point takes step 0, which avoids dividing by zero.
  const double step_mhz =
      options.sweep_points > 1 ? (top_mhz - first_mhz) / (options.sweep_points - 1) : 0.0;
  // Free space: the azimuth in the plane of the boom. Over ground: the elevation, to the
  // front (phi 0) and to the back (phi 180).
  const PatternCut cut =
      options.height_m ? PatternCut{19, 2, 0, 0, 5, 180} : PatternCut{1, 73, 90, 0, 0, 5};
  const auto run_text = deck_text(
      {frequency_card(options.sweep_points, first_mhz, step_mhz), pattern_card(cut), end_card()});
  if (!run_text) return run_text.failure();
  // The structure is also kept by itself in the deck, without the frequency, pattern and end
  // cards.
  deck.text = deck.structure + *run_text;
  return deck;
}

}  // namespace quadcalc
