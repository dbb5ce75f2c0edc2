// The table's quad as an antenna: loops across a boom along +X, and the deck of it.
//
// The geometry takes any loops at any places on the boom (lengths and spacings need not be
// whole centimetres); the table's quad, reflector first at X = 0 and the driver fed, is one
// case of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/antenna.hpp"
#include "design/wire.hpp"
#include "nec/cards.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// The name of a table row as the screen shows it: "Reflector", "Driver", "Director 1", ...
std::string element_label(std::size_t index);

// The numbers of the result table, in centimetres, reflector first.
struct QuadDimensions {
  double frequency_mhz = 0.0;
  std::vector<double> loop_cm;     // reflector, driver, director 1, 2, ...
  std::vector<double> spacing_cm;  // [i]: element i to element i + 1; one fewer than the loops
};

enum class GroundKind { average, poor, good, perfect };
std::string_view ground_name(GroundKind kind);  // "average", "poor", "good", "perfect"
std::optional<GroundKind> ground_named(std::string_view name);

// What NEC-2 computes well. Far above ground its ground is only a reflection, and the cut's
// lobes at a thousand wavelengths are finer than its steps; coordinates are written to the
// micrometre, so a thinner wire would be written as another.
inline constexpr double max_height_wavelengths = 1000.0;
inline constexpr double min_wire_diameter_mm = 1000.0 * coordinate_resolution_m;

// How the quad is modelled: the shape, the wire, the segments, the ground and the sweep.
struct ModelOptions {
  LoopShape shape = LoopShape::square;
  double wire_diameter_mm = 2.0;
  WireKind wire;                         // its metal and insulation: bare copper by default
  std::optional<int> segments_per_side;  // automatic when empty
  std::optional<double> height_m;        // free space when empty: the boom's height over ground
  GroundKind ground = GroundKind::average;
  bool fast_ground = false;      // reflection coefficients in place of the Sommerfeld model
  double sweep_fraction = 0.02;  // the sweep runs from F (1 - this) to F (1 + this)
  int sweep_points = 41;
};

// One loop of a quad: its length (the wire all round) and where it crosses the boom.
struct QuadLoop {
  std::string label;  // names it in errors and comments
  double length_m = 0.0;
  double x_m = 0.0;
  bool fed = false;  // has a feed point: a diamond opens its bottom corner for it
};

// The table's driven loop: the driver, or a loop alone, which is its own driver.
std::size_t driver_index(const QuadDimensions& quad);

// The loops of the table's quad, reflector at X = 0, the driver fed.
std::vector<QuadLoop> table_loops(const QuadDimensions& quad);

// The loops as an antenna at the options' shape, wire, segments and height, each segment as
// long as the top of the sweep needs, fed at every fed loop (the first carries the source). A
// failure says what cannot be modelled (segments shorter than the wire is thick, a wire in the
// ground), without a prefix.
Outcome<Antenna> loops_antenna(const std::vector<QuadLoop>& loops, double frequency_mhz,
                               const ModelOptions& options);

// NEC-2's ground for the options: free space without a height.
Ground ground_of(const ModelOptions& options);

// The table's quad as a deck, and what a reader of nec2c's output needs to know of it.
struct QuadDeck {
  std::string text;       // every card on its own line, ending in a newline
  std::string structure;  // the cards before the frequency card: CM .. EX
  int feed_tag = 0;
  int feed_segment = 0;
  int segments_per_side = 0;  // as chosen for the driven element
  int total_segments = 0;
};

// Checks the model (positive loops and spacings, wires apart and thick enough to write, segment
// counts nec2c can take, a height NEC-2 computes and a ground under the lowest wire) and writes
// the deck. A failure is the model's (status 1), said without a prefix.
Outcome<QuadDeck> make_nec_deck(const QuadDimensions& quad, const ModelOptions& options);

// The deck of one of the quad's loops alone, fed, and named as it is in the quad.
Outcome<QuadDeck> loop_alone_deck(const QuadDimensions& quad, std::size_t loop,
                                  const ModelOptions& options);

}  // namespace quadcalc
