// The text of NEC-2 cards, as nec2c reads them: one card a line, its fields apart by blanks,
// numbers in plain decimals. The cards know wires and sources, not what the wires make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nec/outcome.hpp"

namespace quadcalc {

// A number with a fixed count of decimals, as printf's %.*f writes it, however long.
std::string fixed(double value, int decimals);

// A number to at most the given decimals, without trailing zeros ("0.5", "2.83", "13"), and
// never "-0".
std::string short_decimal(double value, int decimals);

// A number to the given significant digits in plain decimals, at least min_decimals of them,
// without trailing zeros: 0.00001 stays 0.00001 where a fixed count of decimals makes it 0.
std::string significant_decimal(double value, int digits, int min_decimals = 0);

// The shortest decimal that reads back as the same double ("1e-12", "0.005"): for the fields
// that may be very small or very large, such as a load's capacitance.
std::string exact_number(double value);

// nec2c reads at most this many characters of a card.
inline constexpr std::size_t max_card_length = 132;

// Coordinates are written to the micrometre: whole centimetres over eight are exact at five
// decimals.
inline constexpr int coordinate_decimals = 6;
inline constexpr double coordinate_resolution_m = 1e-6;

struct Point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// One straight wire of the structure, cut into segments of equal length (a GW card).
struct Wire {
  int tag = 0;
  int segments = 1;
  Point from;
  Point to;
  double radius_m = 0.0;
};

// Where a source or a load sits: a segment of a tagged wire, counted from 1 at its start.
struct SegmentPlace {
  int tag = 0;
  int segment = 0;
};

enum class GroundModel { free_space, perfect, reflection_coefficients, sommerfeld };

struct Ground {
  GroundModel model = GroundModel::free_space;
  double relative_permittivity = 1.0;
  double conductivity_s_m = 0.0;
};

// A load on segments of one wire (LD): a series or a parallel R, L and C, the same per metre of
// every segment (R in ohms/m, L in H/m), a fixed impedance R + jX at every frequency, or the
// wire's conductivity (S/m, in the resistance's field). Tag 0 and segments 0 to 0 load every
// segment of the structure; loads on one segment add.
enum class LoadKind {
  series_rlc = 0,
  parallel_rlc = 1,
  series_per_metre = 2,
  impedance = 4,
  wire_conductivity = 5
};
struct Load {
  LoadKind kind = LoadKind::series_rlc;
  SegmentPlace first;
  int last_segment = 0;  // of the same wire
  double resistance_ohms = 0.0;
  double inductance_h_or_reactance_ohms = 0.0;
  double capacitance_f = 0.0;  // 0 leaves no capacitor in a series RLC
};

// A pattern cut (RP): theta from the zenith, phi from +X towards +Y, in degrees.
struct PatternCut {
  int theta_count = 1;
  int phi_count = 1;
  double first_theta_deg = 0.0;
  double first_phi_deg = 0.0;
  double theta_step_deg = 0.0;
  double phi_step_deg = 0.0;
};

std::string comment_card(std::string_view text);  // CM
std::string comment_end_card();                   // CE
std::string wire_card(const Wire& wire);          // GW
// GE, and the GN card that follows it over ground; nothing after GE in free space.
std::vector<std::string> ground_cards(const Ground& ground);
std::string voltage_source_card(SegmentPlace place);                       // EX: 1 V on the segment
std::string load_card(const Load& load);                                   // LD
std::string frequency_card(int count, double first_mhz, double step_mhz);  // FR, linear

// The place of a linear sweep's sample (a frequency of an FR card): first + index * step,
// computed this one way wherever it is needed, so that the job, its output and the report agree
// to the bit on every processor (a running sum drifts, and a fused multiply-add rounds
// otherwise).
double sample_at(double first, double step, int index);
std::string pattern_card(const PatternCut& cut);  // RP, gains in dBi, 1000 m away
std::string end_card();                           // EN

// The deck of the cards, each on its own line; a failure names the first card nec2c would cut.
Outcome<std::string> deck_text(const std::vector<std::string>& cards);

}  // namespace quadcalc
