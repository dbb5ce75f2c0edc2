// Several bands' loops nested on one set of spreaders: each element is one plane of concentric
// loops, one per band, with every corner on the same four spreader arms, and the elements stand
// along one boom on +X with spacings that every band shares.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/antenna.hpp"
#include "design/quad_model.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// One band's loops, one per element: reflector, driver, director 1, ...
struct NestedBand {
  double frequency_mhz = 0.0;
  std::vector<double> loop_cm;
};

struct NestedQuad {
  std::vector<NestedBand> bands;   // in ascending frequency
  std::vector<double> spacing_cm;  // [i]: element i to element i + 1, the same for every band
};

// How a driver is terminated while another band is in use.
enum class IdleFeed {
  short_circuit,  // the loop is continuous wire: a remote switch grounds the unused lines
  open,           // a very high impedance in the feed segment
  line,           // the line's own impedance (--z0) in the feed segment
};

struct NestedModel {
  Antenna antenna;         // the wires, every band's feed and the ground; no comments yet
  double segment_m = 0.0;  // the length every side's segments come near
  double top_mhz = 0.0;    // the highest frequency modelled, which the limits are checked at
  int total_segments = 0;
};

// Wires closer than this many radii, or segments shorter than that many, are beyond what
// NEC-2's thin-wire kernel models within about a percent; segments longer than a tenth of a
// wavelength miss the current's shape; neighbouring nested loops segmented more differently
// than this ratio put mismatched segments side by side.
inline constexpr double min_wire_gap_radii = 4.0;
inline constexpr double min_segment_radii = 8.0;
inline constexpr double max_segment_wavelengths = 0.1;
inline constexpr double max_neighbour_segment_ratio = 1.5;

// The distance along a spreader arm from the hub to a loop's corner: half the square's
// diagonal. Square loops have their arms at 45 degrees, diamonds vertical and horizontal.
double hub_to_corner_cm(double loop_cm);

// The band's name as messages and reports use it: "14.2 MHz".
std::string band_name(const NestedBand& band);

// A wire's name for an error: "the 21.2 MHz driver's bottom side (wire 17)".
std::string wire_name(const NestedQuad& quad, const NestedModel& model, std::size_t wire);

// The geometry as wires, checked before any run: loops and spacings positive, neighbouring
// nested loops segmented alike, no wire within a few radii of another, every segment within
// NEC-2's length and radius limits at the highest frequency of the sweep, every wire above
// ground. The segment length is the highest band's automatic one, or the smallest loop's side
// over options.segments_per_side, unless segment_m says it (a part of the model keeps the
// whole model's segmentation).
Outcome<NestedModel> nested_model(const NestedQuad& quad, const ModelOptions& options,
                                  std::optional<double> segment_m = std::nullopt);

// The model fed at one band's driver, the others terminated as idle says, with the deck's
// comments.
Antenna nested_antenna(const NestedQuad& quad, const NestedModel& model,
                       const ModelOptions& options, std::size_t fed_band, IdleFeed idle,
                       double z0_ohms);

const char* idle_name(IdleFeed idle);  // "short", "open", "z0"
std::optional<IdleFeed> idle_named(std::string_view name);

}  // namespace quadcalc
