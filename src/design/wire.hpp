// The wire a quad is strung with, as it is bought: its metal, and the insulation round it.
//
// NEC-2 models a round wire of one conductivity (a load of type 5 on every segment) and knows
// no insulation; the insulation is a distributed series inductance on every segment (type 2),
// the usual NEC-2 approximation of a thin dielectric coat.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nec/cards.hpp"

namespace quadcalc {

enum class Conductor { perfect, copper, aluminium, copper_clad_steel };
std::string_view conductor_name(Conductor conductor);  // "copper", "copper-clad-steel", ...
// Also "aluminum" and "copper-clad" (the spellings a builder may type).
std::optional<Conductor> conductor_named(std::string_view name);

inline constexpr double copper_conductivity_s_m = 5.8e7;
inline constexpr double aluminium_conductivity_s_m = 3.5e7;  // the 1350 wire alloy, 61 % IACS
// The steel core of copper-clad steel, as its current sees it: mild steel, magnetic.
inline constexpr double steel_conductivity_s_m = 5.0e6;
inline constexpr double steel_relative_permeability = 100.0;
// The copper layer of copper-clad steel against the wire's radius (the 30 % and 40 %
// conductivity grades sold for antennas have about a tenth of the radius in copper).
inline constexpr double copper_clad_layer_fraction = 0.1;

// The depth at which a current at the frequency falls to 1/e in a metal of the conductivity
// and relative permeability.
double skin_depth_m(double frequency_mhz, double conductivity_s_m, double relative_permeability);

// The conductivity that NEC-2's round wire of one metal needs to lose what the conductor loses
// at the frequency; empty for a perfect conductor. Copper-clad steel is a copper layer over a
// steel core, treated as a layered surface: its surface impedance is the copper layer's, a
// line of the layer's thickness ended by the steel's own surface impedance, and the
// conductivity is the one whose skin-effect resistance equals that impedance's real part.
// A layer many skin depths thick is copper; one much thinner is steel.
std::optional<double> effective_conductivity_s_m(Conductor conductor, double frequency_mhz,
                                                 double wire_diameter_mm);

// The insulation's dielectric: a named plastic or a number.
struct Dielectric {
  std::string name;  // "PVC", "PE", "PTFE", or the permittivity as given
  double relative_permittivity = 1.0;
};
// "pvc" (3.5), "pe" (2.3), "ptfe" (2.1), any case; or a permittivity of 1 to 100.
std::optional<Dielectric> dielectric_named(std::string_view text);

// "PVC (er 3.5)", "er 2.8".
std::string dielectric_text(const Dielectric& dielectric);

// What a builder reads off the reel: the metal, the conductor's diameter and the insulation's
// thickness (0 for bare wire).
struct WireKind {
  Conductor conductor = Conductor::copper;
  double insulation_mm = 0.0;
  Dielectric dielectric = {"PVC", 3.5};
  bool insulated() const { return insulation_mm > 0.0; }
};

// The inductance per metre that the insulation adds to a wire of the diameter:
// mu0 / (2 pi) (1 - 1 / er) ln(b / a), a the conductor's radius, b the insulation's outer one.
// It slows the wave on the wire as the coat does when b / a is near 1 and nothing else is near.
double insulation_inductance_h_m(const WireKind& wire, double wire_diameter_mm);

// The wire's loads on every segment of the structure, for nec2c at the frequency: its
// conductivity (LD 5) unless it is perfect, and the insulation's inductance per metre (LD 2)
// where it is insulated. A perfect bare wire has none, and its deck is the one without them.
std::vector<Load> wire_loads(const WireKind& wire, double wire_diameter_mm, double frequency_mhz);

// What the deck's comments say of the wire's loads; nothing for a perfect bare wire.
std::vector<std::string> wire_comments(const WireKind& wire, double wire_diameter_mm,
                                       double frequency_mhz);

// What the Model line adds to the wire's diameter: " copper, bare", " copper in 0.8 mm PVC
// (er 3.5)"; nothing for the perfect bare wire, the model as it always was.
std::string wire_kind_text(const WireKind& wire);

}  // namespace quadcalc
