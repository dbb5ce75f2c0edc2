/*
 * Checks how a wire's material and insulation, and a feed line, are read from text, turned into
 * electrical values and printed again. Names become conductors and dielectrics; their conductivity
 * and the inductance of the insulation become the NEC load cards of a model, and the same wire
 * also has a readable description. The feed line cases follow the same path from typed impedance
 * and velocity factor to a printed name. The parsers answer refused text with an empty optional,
 * so the tables mix accepted and refused input.
 */
#include "design/wire.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "design/feed_lines.hpp"

namespace quadcalc {
namespace {

TEST(Wire, ConductorsByName) {
  const struct {
    const char* text;
    std::optional<Conductor> conductor;
  } cases[] = {
      {"copper", Conductor::copper},
      {"Copper", Conductor::copper},
      {"aluminium", Conductor::aluminium},
      {"aluminum", Conductor::aluminium},
      {"copper-clad-steel", Conductor::copper_clad_steel},
      {"copper-clad", Conductor::copper_clad_steel},
      {"perfect", Conductor::perfect},
      {"steel", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(conductor_named(c.text), c.conductor) << c.text;
  // Round trip: the name printed for a conductor must be accepted as input and give the same
  // conductor.
  for (Conductor c :
       {Conductor::perfect, Conductor::copper, Conductor::aluminium, Conductor::copper_clad_steel})
    EXPECT_EQ(conductor_named(conductor_name(c)), c);
}

TEST(Wire, DielectricsByNameOrPermittivity) {
  const struct {
    const char* text;
    // In a refused row the permittivity is a filler that the loop doesn't read.
    const char* name;  // nullptr: refused
    double permittivity;
  } cases[] = {
      {"pvc", "PVC", 3.5}, {"PE", "PE", 2.3},   {"ptfe", "PTFE", 2.1},  {"2.8", "er 2.8", 2.8},
      {"1", "er 1", 1.0},  {"0.9", nullptr, 0}, {"101", nullptr, 0},    {"3.5x", nullptr, 0},
      {"nan", nullptr, 0}, {"", nullptr, 0},    {"rubber", nullptr, 0},
  };
  for (const auto& c : cases) {
    // A known name comes back in its printed spelling (pvc as PVC), while a plain number names
    // itself, 2.8 as "er 2.8". The whole text must be a number, so 3.5x is refused; 1 is accepted,
    // 0.9 and 101 are not.
    const std::optional<Dielectric> got = dielectric_named(c.text);
    if (!c.name) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    // ASSERT leaves the test here, since the lines below dereference the optional.
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(got->name, c.name);
    EXPECT_DOUBLE_EQ(got->relative_permittivity, c.permittivity);
  }
}

// 2 mm wire in 0.8 mm of PVC: 2e-7 (1 - 1 / 3.5) ln(1.8 / 1) H/m, the load that moves the
// 2-element 14.2 MHz quad's feed resonance 2.7 % down in nec2c.
TEST(Wire, InsulationInductance) {
  const WireKind pvc{Conductor::copper, 0.8, {"PVC", 3.5}};
  EXPECT_NEAR(insulation_inductance_h_m(pvc, 2.0), 8.3970e-8, 1e-12);
  // With no thickness the logarithm is ln(1 / 1) = 0, whatever the material.
  const WireKind bare{Conductor::copper, 0.0, {"PVC", 3.5}};
  EXPECT_EQ(insulation_inductance_h_m(bare, 2.0), 0.0);
  // A permittivity of 1 makes the factor 1 - 1 / 1 zero, whatever the thickness.
  const WireKind air{Conductor::copper, 0.8, {"er 1", 1.0}};
  EXPECT_EQ(insulation_inductance_h_m(air, 2.0), 0.0);
}

TEST(Wire, SkinDepthOfCopper) {
  EXPECT_NEAR(skin_depth_m(14.2, copper_conductivity_s_m, 1.0), 17.5e-6, 0.1e-6);
  // Skin depth goes with one over the root of the frequency: 17.5 um x sqrt(14.2 / 1.8) = 49.2 um.
  EXPECT_NEAR(skin_depth_m(1.8, copper_conductivity_s_m, 1.0), 49.2e-6, 0.1e-6);
}

// The copper layer of copper-clad steel is a tenth of the radius: at 144 MHz many skin depths,
// so the wire is copper; at 1.8 MHz about one, so the steel under it adds loss, and more in a
// thinner wire.
TEST(Wire, CopperCladSteelFollowsTheLayerAgainstTheSkinDepth) {
  const auto ccs = [](double mhz, double mm) {
    return *effective_conductivity_s_m(Conductor::copper_clad_steel, mhz, mm);
  };
  // A 1 mm wire has a 50 um layer, about nine skin depths of 5.5 um at 144 MHz.
  EXPECT_NEAR(ccs(144.0, 1.0) / copper_conductivity_s_m, 1.0, 1e-3);
  EXPECT_LT(ccs(1.8, 1.0), 0.9 * copper_conductivity_s_m);
  // Half the diameter leaves a 25 um layer, about half a skin depth at 1.8 MHz.
  EXPECT_LT(ccs(1.8, 0.5), 0.5 * ccs(1.8, 1.0));
  EXPECT_LT(ccs(14.2, 1.0), copper_conductivity_s_m);
  // A perfect conductor has no finite conductivity to return, hence the empty optional.
  EXPECT_FALSE(effective_conductivity_s_m(Conductor::perfect, 14.2, 2.0));
  EXPECT_EQ(effective_conductivity_s_m(Conductor::aluminium, 14.2, 2.0),
            aluminium_conductivity_s_m);
}

// Every segment is loaded (tag 0, segments 0 to 0); a perfect bare wire adds no card.
TEST(Wire, LoadsOnEverySegment) {
  const auto cards = [](const WireKind& wire) {
    std::vector<std::string> out;
    for (const Load& load : wire_loads(wire, 2.0, 14.2)) out.push_back(load_card(load));
    return out;
  };
  using Cards = std::vector<std::string>;
  EXPECT_EQ(cards({Conductor::perfect, 0.0, {"PVC", 3.5}}), Cards{});
  // LD 5 sets the wire conductivity in S/m.
  EXPECT_EQ(cards({Conductor::copper, 0.0, {"PVC", 3.5}}), Cards{"LD 5 0 0 0 5.8e+07 0 0"});
  // LD 2 takes series resistance, inductance and capacitance per metre, so the inductance stands
  // between two zeros.
  EXPECT_EQ(
      cards({Conductor::perfect, 0.8, {"PVC", 3.5}}),
      Cards{"LD 2 0 0 0 0 " +
            exact_number(insulation_inductance_h_m({Conductor::perfect, 0.8, {"PVC", 3.5}}, 2.0)) +
            " 0"});
  // Lossy metal and insulation each add a card.
  EXPECT_EQ(cards({Conductor::aluminium, 0.8, {"PE", 2.3}}).size(), 2u);
}

TEST(Wire, TextOfTheModelLine) {
  EXPECT_EQ(wire_kind_text({Conductor::copper, 0.8, {"PVC", 3.5}}),
            " copper in 0.8 mm PVC (er 3.5)");
  EXPECT_EQ(wire_kind_text({Conductor::aluminium, 0.0, {"PVC", 3.5}}), " aluminium, bare");
  // The name "er 2.8" already states the permittivity, so no parenthesis repeats it, unlike PVC.
  EXPECT_EQ(wire_kind_text({Conductor::perfect, 0.5, *dielectric_named("2.8")}),
            " perfect conductor in 0.5 mm er 2.8");
  EXPECT_EQ(wire_kind_text({Conductor::perfect, 0.0, {"PVC", 3.5}}), "");
}

TEST(FeedLines, ByImpedanceAndVelocityFactor) {
  const struct {
    const char* text;
    // An empty z0 marks a refused row, whose kind is not checked.
    std::optional<double> z0, vf;
    LineKind kind;
  } cases[] = {
      {"50", 50.0, 0.66, LineKind::coax},
      {"75:0.82", 75.0, 0.82, LineKind::coax},
      {"37.5", 37.5, 0.66, LineKind::coax_pair},
      {"450", 450.0, 0.91, LineKind::twin_lead},
      {"60:0.7", 60.0, 0.7, LineKind::own},
      {"50:0.7", 50.0, 0.7, LineKind::own},
      {"60", std::nullopt, std::nullopt, LineKind::own},  // not sold: its VF is needed
      {"50:0", std::nullopt, std::nullopt, LineKind::own},
      {"50:1.1", std::nullopt, std::nullopt, LineKind::own},
      {"0:0.66", std::nullopt, std::nullopt, LineKind::own},
      {"50:", std::nullopt, std::nullopt, LineKind::own},
      {"fifty", std::nullopt, std::nullopt, LineKind::own},
      {"inf:0.5", std::nullopt, std::nullopt, LineKind::own},
  };
  for (const auto& c : cases) {
    // A bare impedance takes the velocity factor of a known line: 37.5 is two 75-ohm coaxes in
    // parallel, at 0.66. A known impedance with an unlisted factor, such as 50:0.7, is an own
    // line.
    const std::optional<FeedLine> line = feed_line_named(c.text);
    if (!c.z0) {
      EXPECT_FALSE(line) << c.text;
      continue;
    }
    ASSERT_TRUE(line) << c.text;
    EXPECT_EQ(line->z0_ohms, *c.z0) << c.text;
    EXPECT_EQ(line->velocity_factor, *c.vf) << c.text;
    EXPECT_EQ(line->kind, c.kind) << c.text;
  }
}

TEST(FeedLines, Texts) {
  EXPECT_EQ(line_text(default_feed_line()), "50-ohm coax, solid (VF 0.66)");
  EXPECT_EQ(line_text(*feed_line_named("25:0.82")), "2 x 50-ohm coax in parallel, foam (VF 0.82)");
  EXPECT_EQ(line_text(*feed_line_named("450")), "450-ohm window twin-lead (VF 0.91)");
  EXPECT_EQ(line_text(*feed_line_named("60:0.7")), "60-ohm line (VF 0.7)");
}

}  // namespace
}  // namespace quadcalc
