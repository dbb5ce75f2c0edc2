/*
 * Turns a quad's table of loop lengths and spacings in centimetres into a wire antenna in metres,
 * and that into the text of an NEC-2 deck. Both deck makers list their loops and hand them to
 * deck_of, which checks the inputs, has loops_antenna mesh the loops, takes the feed's place from
 * the result, and joins the structure text to the frequency, pattern and end cards. The checks
 * return an error text, empty when they pass, and deck_of makes a Failure of it. loops_antenna
 * does not repeat those checks, so a direct caller must bring a sound table and wire.
 */
#include "design/quad_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace quadcalc {
namespace {

constexpr double millimetres_per_metre = 1000.0;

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

// A kind without an entry gets the first one, so the average ground has to stay at the head of the
// table.
const GroundEntry& ground_entry(GroundKind kind) {
  for (const GroundEntry& entry : grounds)
    if (entry.kind == kind) return entry;
  return grounds.front();
}

// NaN fails the comparison and infinity fails isfinite, so neither gets through.
bool positive_finite(double value) {
  return value > 0.0 && std::isfinite(value);
}

// Three loops need two spacings and one loop needs none. The count is settled before the values
// are read, so the label of loop i + 1 in a spacing's message names a loop that exists.
std::string table_error(const QuadDimensions& quad) {
  if (!positive_finite(quad.frequency_mhz)) return "the frequency must be positive to model";
  // One loop alone is a model too: the design check finds each loop's own resonance with it.
  if (quad.loop_cm.empty() || quad.spacing_cm.size() + 1 != quad.loop_cm.size())
    return "the table holds no loop to model";
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    // Written as a negated comparison so that NaN is refused too; loop_cm <= 0 would let it pass.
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

std::string wire_error(const QuadDimensions& quad, const ModelOptions& options) {
  const double diameter_mm = options.wire_diameter_mm;
  if (!positive_finite(diameter_mm)) return "the wire diameter must be positive";
  if (diameter_mm < min_wire_diameter_mm)
    return "a wire of " + significant_decimal(diameter_mm, 6) +
           " mm is thinner than the deck writes (" + short_decimal(min_wire_diameter_mm, 3) +
           " mm at the least)";
  const double diameter_m = diameter_mm / millimetres_per_metre;
  for (std::size_t i = 0; i < quad.spacing_cm.size(); ++i) {
    // Compared in metres: a spacing of 0.1 cm is 0.001 m, which a 2 mm wire (0.002 m) more than
    // fills. Equality counts as touching.
    if (quad.spacing_cm[i] / centimetres_per_metre <= diameter_m)
      return "a " + short_decimal(diameter_mm, 3) + " mm wire makes " + element_label(i) + " and " +
             element_label(i + 1) + " touch (spacing " + short_decimal(quad.spacing_cm[i], 0) +
             " cm)";
  }
  return {};
}

std::string options_error(const QuadDimensions& quad, const ModelOptions& options) {
  if (options.segments_per_side && !segments_per_side_valid(*options.segments_per_side))
    return "segments per side must be odd, from 1 to " + std::to_string(max_segments_per_side) +
           ", so that the feed is a segment's middle";
  // A fraction below 1 keeps the lowest frequency above zero: 0.5 around 14 MHz sweeps 7 to 21
  // MHz, while 1 would begin at 0. The negated range refuses NaN as well.
  if (!(options.sweep_fraction >= 0.0 && options.sweep_fraction < 1.0) || options.sweep_points < 1)
    return "the sweep must lie above 0 MHz and hold a point";
  if (options.height_m) {
    if (!positive_finite(*options.height_m)) return "the height must be positive";
    const double highest = max_height_wavelengths * wavelength_m(quad.frequency_mhz);
    if (*options.height_m > highest)
      return "at " + short_decimal(*options.height_m, 3) + " m the quad is more than " +
             short_decimal(max_height_wavelengths, 0) + " wavelengths (" + fixed(highest, 0) +
             " m) over the ground, higher than NEC-2 computes";
  }
  return {};
}

// The first error found is the one told. The table goes first because the height limit in
// options_error is worked out from the frequency, which must be known to be positive by then.
std::string model_error(const QuadDimensions& quad, const ModelOptions& options) {
  if (std::string error = table_error(quad); !error.empty()) return error;
  if (std::string error = wire_error(quad, options); !error.empty()) return error;
  return options_error(quad, options);
}

// loops must run parallel to quad.loop_cm, since one index reads both. The feed comes from the
// meshed antenna, so these lines can be made only after loops_antenna has succeeded.
std::vector<std::string> comments(const QuadDimensions& quad, const std::vector<QuadLoop>& loops,
                                  const ModelOptions& options, SegmentPlace feed) {
  const bool diamond = options.shape == LoopShape::diamond;
  const double top_mhz = quad.frequency_mhz * (1.0 + options.sweep_fraction);
  const double first_mhz = quad.frequency_mhz * (1.0 - options.sweep_fraction);
  std::vector<std::string> lines;
  lines.push_back(("quadcalc: " + std::to_string(quad.loop_cm.size()) +
                   "-element cubical quad for " + short_decimal(quad.frequency_mhz, 6) + " MHz"));
  lines.push_back((std::string(diamond ? "Diamond" : "Square") +
                   " loops of side loop/4 across a boom along +X, reflector at X = 0"));
  double x = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    lines.push_back((loops[i].label + ": loop " + short_decimal(quad.loop_cm[i], 2) +
                     " cm at X = " + short_decimal(x, 2) + " m"));
    // The last loop has no spacing behind it, hence the guard.
    if (i < quad.spacing_cm.size()) x += quad.spacing_cm[i] / centimetres_per_metre;
  }
  lines.push_back(("Feed: tag " + std::to_string(feed.tag) + " segment " +
                   std::to_string(feed.segment) + ", " +
                   (diamond ? "the driver's bottom corner" : "middle of the driver's bottom")));
  lines.push_back(("Wire diameter " + short_decimal(options.wire_diameter_mm, 3) + " mm"));
  for (std::string& line :
       wire_comments(options.wire, options.wire_diameter_mm, quad.frequency_mhz))
    lines.push_back(std::move(line));
  if (options.height_m) {
    lines.push_back(("Boom " + short_decimal(*options.height_m, 3) + " m over " +
                     std::string(ground_name(options.ground)) + " ground" +
                     (options.ground == GroundKind::perfect ? ""
                      : options.fast_ground                 ? ", reflection-coefficient model"
                                                            : ", Sommerfeld model")));
  } else {
    lines.push_back(("Free space"));
  }
  lines.push_back(("Sweep " + short_decimal(first_mhz, 6) + " to " + short_decimal(top_mhz, 6) +
                   " MHz in " + std::to_string(options.sweep_points) + " points"));
  return lines;
}

}  // namespace

std::string element_label(std::size_t index) {
  if (index == 0) return "Reflector";
  if (index == 1) return "Driver";
  return "Director " + std::to_string(index - 1);
}

std::string_view ground_name(GroundKind kind) {
  return ground_entry(kind).name;
}

std::optional<GroundKind> ground_named(std::string_view name) {
  for (const GroundEntry& entry : grounds)
    if (entry.name == name) return entry.kind;
  return std::nullopt;
}

// Without a height the default Ground stands for free space and options.ground is ignored. A
// perfect ground gets 1 and 0 here, not the zeros of its table entry.
Ground ground_of(const ModelOptions& options) {
  if (!options.height_m) return {};
  if (options.ground == GroundKind::perfect) return {GroundModel::perfect, 1.0, 0.0};
  const GroundEntry& entry = ground_entry(options.ground);
  return {options.fast_ground ? GroundModel::reflection_coefficients : GroundModel::sommerfeld,
          entry.relative_permittivity, entry.conductivity_s_m};
}

// A loop on its own is its own driver; with two or more, the driver follows the reflector.
std::size_t driver_index(const QuadDimensions& quad) {
  return quad.loop_cm.size() > 1 ? 1 : 0;
}

// Each position is the sum of the spacings before it: 200 and 150 cm put three loops at 0, 2 and
// 3.5 m. deck_of checks the table only after this has run, so it must stand an empty or mismatched
// one.
std::vector<QuadLoop> table_loops(const QuadDimensions& quad) {
  std::vector<QuadLoop> loops;
  double x = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    const bool fed = i == driver_index(quad);
    loops.push_back({element_label(i), quad.loop_cm[i] / centimetres_per_metre, x, fed});
    if (i < quad.spacing_cm.size()) x += quad.spacing_cm[i] / centimetres_per_metre;
  }
  return loops;
}

Outcome<Antenna> loops_antenna(const std::vector<QuadLoop>& loops, double frequency_mhz,
                               const ModelOptions& options) {
  // Segment length is set at the top of the sweep, where the wavelength is shortest, so the mesh
  // is fine enough for the whole sweep. The wire's loads below are taken at the design frequency
  // instead.
  const double segment_m = automatic_segment_m(frequency_mhz * (1.0 + options.sweep_fraction));
  const double diameter_m = options.wire_diameter_mm / millimetres_per_metre;
  Antenna antenna;
  antenna.radius_m = diameter_m / 2.0;
  antenna.ground = ground_of(options);
  antenna.loads = wire_loads(options.wire, options.wire_diameter_mm, frequency_mhz);
  for (std::size_t i = 0; i < loops.size(); ++i) {
    const QuadLoop& loop = loops[i];
    const double side_m = loop.length_m / sides_per_loop;
    // A chosen count serves every loop alike; otherwise each loop gets its own from its side, so
    // long and short loops may differ. No value means the side would need too many segments.
    const std::optional<int> segments_chosen =
        options.segments_per_side ? options.segments_per_side
                                  : side_segments(side_m, segment_m, min_automatic_segments);
    if (!segments_chosen)
      return Failure{
          status_failure,
          loop.label + ": more than " + std::to_string(max_segments_per_side) + " segments a side"};
    const int segments = *segments_chosen;
    const double length_m = side_m / segments;
    // Guards against a mesh too fine for the wire: a 20 mm side in 11 segments gives about 1.8 mm
    // each, shorter than a 2 mm wire is thick.
    if (length_m < diameter_m)
      return Failure{status_failure, loop.label + ": " + std::to_string(segments) +
                                         " segments of " +
                                         short_decimal(length_m * millimetres_per_metre, 1) +
                                         " mm are shorter than the wire is thick"};
    const LoopPlace place{0,      i,        loop.x_m, options.height_m.value_or(0.0),
                          side_m, segments, loop.fed};
    if (const auto feed = add_loop(antenna.wires, options.shape, place))
      antenna.feeds.push_back(*feed);
  }
  // Checked once all the loops are placed, as the clearance concerns the whole antenna. In free
  // space there is nothing to clear.
  if (options.height_m)
    if (Checked clear = check_ground_clear(antenna, *options.height_m); !clear)
      return clear.failure();
  return antenna;
}

namespace {

// The deck of the quad's loops, each named by its label.
Outcome<QuadDeck> deck_of(const QuadDimensions& quad, const std::vector<QuadLoop>& loops,
                          const ModelOptions& options) {
  // Must come before the meshing, which divides by and compares with values these checks vouch
  // for.
  if (std::string error = model_error(quad, options); !error.empty())
    return Failure{status_failure, error};
  auto antenna = loops_antenna(loops, quad.frequency_mhz, options);
  if (!antenna) return antenna.failure();

  QuadDeck deck;
  deck.total_segments = antenna->total_segments();
  // Needs at least one feed, so the loops passed in must include one marked as fed.
  const SegmentPlace feed = antenna->feeds.front();
  deck.feed_tag = feed.tag;
  deck.feed_segment = feed.segment;
  // The driver's count stands for the deck, since automatic meshing may give other loops different
  // ones.
  for (const AntennaWire& wire : antenna->wires)
    if (wire.element == driver_index(quad)) deck.segments_per_side = wire.segments;
  antenna->comments = comments(quad, loops, options, feed);
  const auto structure_text = antenna_structure(*antenna);
  if (!structure_text) return structure_text.failure();
  deck.structure = *structure_text;

  const double first_mhz = quad.frequency_mhz * (1.0 - options.sweep_fraction);
  const double top_mhz = quad.frequency_mhz * (1.0 + options.sweep_fraction);
  // Three points from 13.9 to 14.1 MHz step by 0.1. A single point has no interval to divide by;
  // it is run at first_mhz, which is the design frequency when the fraction is 0.
  const double step_mhz =
      options.sweep_points > 1 ? (top_mhz - first_mhz) / (options.sweep_points - 1) : 0.0;
  // Free space: the azimuth in the plane of the boom. Over ground: the elevation, to the
  // front (phi 0) and to the back (phi 180).
  const PatternCut cut =
      options.height_m ? PatternCut{19, 2, 0, 0, 5, 180} : PatternCut{1, 73, 90, 0, 0, 5};
  // Over ground the cut is 19 zenith angles 5 degrees apart, 0 to 90, at two azimuths; in free
  // space it is 73 azimuths 5 degrees apart, 0 to 360, at zenith angle 90.
  const auto run_text = deck_text(
      {frequency_card(options.sweep_points, first_mhz, step_mhz), pattern_card(cut), end_card()});
  if (!run_text) return run_text.failure();
  deck.text = deck.structure + *run_text;
  return deck;
}

}  // namespace

Outcome<QuadDeck> make_nec_deck(const QuadDimensions& quad, const ModelOptions& options) {
  return deck_of(quad, table_loops(quad), options);
}

// The index must be within the table. The loop keeps the label of its place there, so index 2 is
// still "Director 1", but it sits at X = 0 and is fed whatever its role was.
Outcome<QuadDeck> loop_alone_deck(const QuadDimensions& quad, std::size_t loop,
                                  const ModelOptions& options) {
  const QuadDimensions alone{quad.frequency_mhz, {quad.loop_cm[loop]}, {}};
  return deck_of(alone,
                 {{element_label(loop), quad.loop_cm[loop] / centimetres_per_metre, 0.0, true}},
                 options);
}

}  // namespace quadcalc
