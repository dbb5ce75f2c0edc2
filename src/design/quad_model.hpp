// The calculated quad as a NEC-2 input deck: one square loop per element across a boom on +X.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quadcalc {

// The name of a table row as the screen shows it: "Reflector", "Driver", "Director 1", ...
std::string element_label(std::size_t index);

// The numbers of the result table, in whole centimetres as printed, reflector first.
struct QuadDimensions {
  double frequency_mhz = 0.0;
  std::vector<double> loop_cm;     // reflector, driver, director 1, 2, ...
  std::vector<double> spacing_cm;  // [i]: element i to element i + 1; one fewer than the loops
};

enum class LoopShape { square, diamond };

enum class GroundKind { average, poor, good, perfect };

struct NecOptions {
  LoopShape shape = LoopShape::square;
  double wire_diameter_mm = 2.0;
  std::optional<int> segments_per_side;  // automatic when empty
  std::optional<double> height_m;        // free space when empty: the boom's height over ground
  GroundKind ground = GroundKind::average;
  bool fast_ground = false;      // reflection coefficients in place of the Sommerfeld model
  double sweep_fraction = 0.02;  // the sweep runs from F (1 - this) to F (1 + this)
  int sweep_points = 41;
};

// Where the source is and which frequencies the deck sweeps, for whoever reads nec2c's output.
struct NecDeck {
  std::string text;  // every card on its own line, ending in a newline
  int feed_tag = 0;
  int feed_segment = 0;
  int segments_per_side = 0;  // as chosen for the driven element
  int total_segments = 0;
  double first_mhz = 0.0;
  double step_mhz = 0.0;
  int frequency_count = 0;
};

struct NecDeckOutcome {
  std::optional<NecDeck> deck;
  std::string error;  // what is wrong with the model when there is no deck, without a prefix
};

// Checks the model (positive loops and spacings, wires apart, segment counts nec2c can take,
// a ground under the lowest wire) and writes the deck.
NecDeckOutcome make_nec_deck(const QuadDimensions& quad, const NecOptions& options);

}  // namespace quadcalc
