/*
 * Turns a wire's metal and coat into loads for NEC-2 and into the text that describes them. Two
 * figures are derived, an effective conductivity and a series inductance per metre; wire_loads
 * gathers them, and wire_comments takes its numbers from those same loads, so deck and comments
 * agree for the same arguments. Frequencies come in as MHz and diameters as mm, and are brought to
 * SI units on the way. Nothing is kept between calls, so they may come in any order.
 */
#include "design/wire.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <complex>
#include <numbers>

#include "design/limits.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

constexpr double mu0_h_m = 4e-7 * std::numbers::pi;
constexpr double hertz_per_megahertz = 1e6;
constexpr double millimetres_per_metre = 1000.0;

double angular_frequency(double frequency_mhz) {
  return 2.0 * std::numbers::pi * frequency_mhz * hertz_per_megahertz;
}

// A good conductor's surface impedance, sqrt(j omega mu / sigma).
std::complex<double> surface_impedance(double omega, double conductivity_s_m,
                                       double relative_permeability) {
  // The principal root has equal, positive real and imaginary parts, so its real part serves
  // directly as a surface resistance.
  return std::sqrt(
      std::complex<double>(0.0, omega * mu0_h_m * relative_permeability / conductivity_s_m));
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters: tolower is undefined for a negative char other than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string_view conductor_name(Conductor conductor) {
  switch (conductor) {
    case Conductor::perfect:
      return "perfect";
    case Conductor::copper:
      return "copper";
    case Conductor::aluminium:
      return "aluminium";
    case Conductor::copper_clad_steel:
      return "copper-clad-steel";
  }
  return "";
}

// Matches the whole text in any case without trimming, and accepts every name that conductor_name
// gives.
std::optional<Conductor> conductor_named(std::string_view name) {
  const std::string text = lower(name);
  if (text == "perfect") return Conductor::perfect;
  if (text == "copper") return Conductor::copper;
  if (text == "aluminium" || text == "aluminum") return Conductor::aluminium;
  if (text == "copper-clad-steel" || text == "copper-clad") return Conductor::copper_clad_steel;
  return std::nullopt;
}

double skin_depth_m(double frequency_mhz, double conductivity_s_m, double relative_permeability) {
  return std::sqrt(2.0 / (angular_frequency(frequency_mhz) * mu0_h_m * relative_permeability *
                          conductivity_s_m));
}

std::optional<double> effective_conductivity_s_m(Conductor conductor, double frequency_mhz,
                                                 double wire_diameter_mm) {
  // Only copper-clad steel leaves the switch for the layered calculation; for the other metals
  // frequency and diameter have no effect.
  switch (conductor) {
    case Conductor::perfect:
      return std::nullopt;
    case Conductor::copper:
      return copper_conductivity_s_m;
    case Conductor::aluminium:
      return aluminium_conductivity_s_m;
    case Conductor::copper_clad_steel:
      break;
  }
  // The frequency must be above zero from here on, as the impedances are divided by one another.
  const double omega = angular_frequency(frequency_mhz);
  const std::complex<double> copper = surface_impedance(omega, copper_conductivity_s_m, 1.0);
  const std::complex<double> steel =
      surface_impedance(omega, steel_conductivity_s_m, steel_relative_permeability);
  // The fraction is of the radius: a 2 mm wire gives 0.1 * 2 / 2000 = 0.0001 m of copper.
  const double layer_m =
      copper_clad_layer_fraction * wire_diameter_mm / (2.0 * millimetres_per_metre);
  const std::complex<double> gamma(1.0, 1.0);
  // With t near 1 the quotient below reduces to copper, with t = 0 to steel. A 0.1 mm layer at 14
  // MHz is about 5.7 skin depths, so t is practically 1.
  const std::complex<double> t =
      std::tanh(gamma * (layer_m / skin_depth_m(frequency_mhz, copper_conductivity_s_m, 1.0)));
  const std::complex<double> surface = copper * (steel + copper * t) / (copper + steel * t);
  // A single metal's surface resistance is sqrt(omega mu0 / (2 sigma)).
  const double resistance = surface.real();
  // Solves that formula for sigma with a permeability of 1, so steel's magnetism shows up as lower
  // conductivity: with no copper layer the result would be 5.0e6 / 100 = 5e4 S/m.
  return omega * mu0_h_m / (2.0 * resistance * resistance);
}

std::optional<Dielectric> dielectric_named(std::string_view text) {
  const std::string name = lower(text);
  if (name == "pvc") return Dielectric{"PVC", 3.5};
  if (name == "pe") return Dielectric{"PE", 2.3};
  if (name == "ptfe") return Dielectric{"PTFE", 2.1};
  double permittivity = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), permittivity);
  // The number must use up the whole text, so "2.8x" is refused.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!permittivity_range.contains(permittivity)) return std::nullopt;
  // This name must be built just as dielectric_text builds its own, or the number would be shown
  // twice.
  return Dielectric{"er " + short_decimal(permittivity, 3), permittivity};
}

// For 0.8 mm of PVC on a 2 mm wire: 2e-7 * (1 - 1 / 3.5) * ln(1.8 / 1) is about 84 nH/m.
double insulation_inductance_h_m(const WireKind& wire, double wire_diameter_mm) {
  if (!wire.insulated()) return 0.0;
  const double radius_mm = wire_diameter_mm / 2.0;
  const double outer_mm = radius_mm + wire.insulation_mm;
  return mu0_h_m / (2.0 * std::numbers::pi) * (1.0 - 1.0 / wire.dielectric.relative_permittivity) *
         std::log(outer_mm / radius_mm);
}

std::string dielectric_text(const Dielectric& dielectric) {
  const std::string permittivity = "er " + short_decimal(dielectric.relative_permittivity, 3);
  return dielectric.name == permittivity ? permittivity
                                         : dielectric.name + " (" + permittivity + ")";
}

std::vector<Load> wire_loads(const WireKind& wire, double wire_diameter_mm, double frequency_mhz) {
  std::vector<Load> loads;
  const SegmentPlace every{0, 0};
  // The conductivity travels in the load's resistance_ohms field, where wire_comments reads it
  // back.
  if (const auto conductivity =
          effective_conductivity_s_m(wire.conductor, frequency_mhz, wire_diameter_mm))
    loads.push_back({LoadKind::wire_conductivity, every, 0, *conductivity, 0.0, 0.0});
  // A coat of permittivity 1 adds no inductance and so gets no load, even though the wire counts
  // as insulated.
  if (const double inductance = insulation_inductance_h_m(wire, wire_diameter_mm); inductance > 0.0)
    loads.push_back({LoadKind::series_per_metre, every, 0, 0.0, inductance, 0.0});
  return loads;
}

std::vector<std::string> wire_comments(const WireKind& wire, double wire_diameter_mm,
                                       double frequency_mhz) {
  std::vector<std::string> lines;
  for (const Load& load : wire_loads(wire, wire_diameter_mm, frequency_mhz)) {
    // The else branch relies on wire_loads making just two kinds of load; a third would be
    // described as insulation.
    if (load.kind == LoadKind::wire_conductivity)
      lines.push_back("Conductor " + std::string(conductor_name(wire.conductor)) + ", " +
                      significant_decimal(load.resistance_ohms / 1e6, 4) +
                      " MS/m on every segment");
    else
      lines.push_back("Insulation " + short_decimal(wire.insulation_mm, 3) + " mm " +
                      dielectric_text(wire.dielectric) + ", " +
                      significant_decimal(load.inductance_h_or_reactance_ohms * 1e9, 4) +
                      " nH/m on every segment");
  }
  return lines;
}

std::string wire_kind_text(const WireKind& wire) {
  if (wire.conductor == Conductor::perfect && !wire.insulated()) return {};
  // A perfect conductor gets this far only when insulated.
  const std::string metal = wire.conductor == Conductor::perfect
                                ? std::string("perfect conductor")
                                : std::string(conductor_name(wire.conductor));
  if (!wire.insulated()) return " " + metal + ", bare";
  return " " + metal + " in " + short_decimal(wire.insulation_mm, 3) + " mm " +
         dielectric_text(wire.dielectric);
}

}  // namespace quadcalc
