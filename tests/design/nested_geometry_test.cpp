// The nested quad's geometry: corners on the spreaders, perimeters kept, the spacing common to
// every band; the model's checks; the idle drivers' terminations in the cards.
#include "design/nested_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "design/multiband.hpp"

namespace quadcalc {
namespace {

// A three-band quad cut to the first elements loops of each band. The tables hold four loops and
// three spacings, so elements runs from 1 to 4: with 2 the 14.2 MHz band keeps 2254 and 2113 and
// the boom keeps 240.
NestedQuad three_bands(std::size_t elements) {
  NestedQuad quad{{{14.2, {2254, 2113, 2085, 2071}},
                   {21.2, {1509, 1415, 1396, 1387}},
                   {28.5, {1123, 1053, 1038, 1032}}},
                  {240, 250, 230}};
  for (NestedBand& band : quad.bands) band.loop_cm.resize(elements);
  // One spacing fewer than loops, as nested_model demands; elements is unsigned, so 0 would wrap
  // here.
  quad.spacing_cm.resize(elements - 1);
  return quad;
}

// One design and how to model it; an empty height_m is free space, and the test then takes the hub
// at Z 0.
struct GeometryCase {
  const char* name;
  NestedQuad quad;
  LoopShape shape;
  std::optional<double> height_m;
};

// The case by its name in the test's listing, where gtest would otherwise dump its bytes.
void PrintTo(const GeometryCase& c, std::ostream* out) {
  *out << c.name;
}

class NestedGeometry : public testing::TestWithParam<GeometryCase> {};

// Goes through the wires once, checking each one's place and far corner and adding its length to
// its loop's perimeter; the perimeters are compared after that pass, when the loops are complete.
TEST_P(NestedGeometry, CornersOnTheSpreadersPerimetersKeptSpacingCommon) {
  const GeometryCase& c = GetParam();
  ModelOptions options;
  options.shape = c.shape;
  options.height_m = c.height_m;
  const Outcome<NestedModel> model = nested_model(c.quad, options);
  ASSERT_TRUE(model) << model.failure().message;
  const double hub_z = c.height_m.value_or(0.0);

  std::map<std::pair<std::size_t, std::size_t>, double> perimeter_m;
  for (const AntennaWire& wire : model->antenna.wires) {
    // Added before the skip below: the feed gap and the shortened side next to it have no corner
    // to check, but the perimeter would fall short without them.
    perimeter_m[{wire.band, wire.element}] += wire.length_m();
    double x = 0.0;
    // The spacings before an element add up to its X: the reflector stands at 0 and, with 240 and
    // 250 cm, the driver at 2.40 m and the third element at 4.90 m.
    for (std::size_t i = 0; i < wire.element; ++i) x += c.quad.spacing_cm[i] / 100.0;
    EXPECT_NEAR(wire.from.x, x, 1e-12) << "every band's loop of an element stands at its X";
    // The corner where the wire ends lies on an arm, as far out as the loop's corner; the
    // fed diamond's lower left side ends at its feed gap instead.
    const bool ends_at_feed =
        c.shape == LoopShape::diamond && wire.element == 1 && wire.part == "lower left side";
    if (wire.part == "feed gap" || ends_at_feed) continue;
    const double y = wire.to.y, z = wire.to.z - hub_z;
    if (c.shape == LoopShape::square) {
      // A square's corners lie on the diagonals through the hub, so Y and Z differ in sign at
      // most.
      EXPECT_NEAR(std::abs(y), std::abs(z), 1e-12) << wire.part << ": arms at 45 degrees";
    } else {
      // A diamond's corners lie straight above, below or beside the hub, so one of the two
      // coordinates is zero.
      EXPECT_TRUE(std::abs(y) < 1e-12 || std::abs(z) < 1e-12) << wire.part << ": upright arms";
    }
    // Half the loop's diagonal in either shape, a quarter of the perimeter over the square root of
    // 2: 2254 cm gives 563.5 / 1.4142 = 398.45 cm.
    const double reach_m = hub_to_corner_cm(c.quad.bands[wire.band].loop_cm[wire.element]) / 100.0;
    EXPECT_NEAR(std::hypot(y, z), reach_m, 1e-9) << wire.part;
  }
  for (const auto& [loop, metres] : perimeter_m)
    EXPECT_NEAR(metres * 100.0, c.quad.bands[loop.first].loop_cm[loop.second], 1e-6)
        << band_name(c.quad.bands[loop.first]) << " element " << loop.second;
  // Each band's feed is on its own driver.
  for (std::size_t b = 0; b < c.quad.bands.size(); ++b) {
    // Tags count the wires from 1 in list order, so the tag less 1 is the wire's index.
    const AntennaWire& fed =
        model->antenna.wires[static_cast<std::size_t>(model->antenna.feeds[b].tag - 1)];
    EXPECT_EQ(fed.band, b);
    EXPECT_EQ(fed.element, 1u);
    EXPECT_LE(model->antenna.feeds[b].segment, fed.segments);
  }
}

// Both shapes, two to four elements, with and without ground, and a quad of five bands. The lambda
// makes the case's name part of the test's, so names must be unique and hold letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, NestedGeometry,
    testing::Values(
        GeometryCase{"square_two", three_bands(2), LoopShape::square, {}},
        GeometryCase{"diamond_two", three_bands(2), LoopShape::diamond, {}},
        GeometryCase{"square_four_over_ground", three_bands(4), LoopShape::square, 15.0},
        GeometryCase{"diamond_three_over_ground", three_bands(3), LoopShape::diamond, 12.0},
        GeometryCase{"five_bands",
                     NestedQuad{{{14.2, {2254, 2113}},
                                 {18.1, {1768, 1658}},
                                 {21.2, {1509, 1415}},
                                 {24.9, {1285, 1205}},
                                 {28.5, {1123, 1053}}},
                                {250}},
                     LoopShape::square,
                     {}}),
    [](const testing::TestParamInfo<GeometryCase>& test) { return std::string(test.param.name); });

// Compares the same side of the same element in bands next to each other in the list, where wires
// run side by side. The parameterised tests register as Cases/NestedGeometry, which leaves the
// plain suite name to this one.
TEST(NestedGeometry, NeighbouringLoopsAreSegmentedAlike) {
  const Outcome<NestedModel> model = nested_model(three_bands(2), ModelOptions{});
  ASSERT_TRUE(model);
  for (const AntennaWire& a : model->antenna.wires)
    for (const AntennaWire& b : model->antenna.wires)
      if (b.band == a.band + 1 && b.element == a.element && b.part == a.part) {
        EXPECT_LE(std::max(a.length_m() / a.segments, b.length_m() / b.segments) /
                      std::min(a.length_m() / a.segments, b.length_m() / b.segments),
                  max_neighbour_segment_ratio);
      }
}

struct ModelErrorCase {
  const char* name;
  NestedQuad quad;
  ModelOptions options;
  std::optional<double> segment_m;
  const char* message;
};

// Sets the three options the cases vary and leaves the others at their defaults; {} means no
// segment count asked for, or free space.
ModelOptions with(std::optional<int> segments, double diameter_mm, std::optional<double> height) {
  ModelOptions options;
  options.segments_per_side = segments;
  options.wire_diameter_mm = diameter_mm;
  options.height_m = height;
  return options;
}

void PrintTo(const ModelErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class NestedModelErrors : public testing::TestWithParam<ModelErrorCase> {};

// The whole message is compared, wire numbers and figures included, so a change to the order of
// the wires or to the choice of segments changes the texts expected below.
TEST_P(NestedModelErrors, SayWhichWireAndWhy) {
  const ModelErrorCase& c = GetParam();
  const Outcome<NestedModel> model = nested_model(c.quad, c.options, c.segment_m);
  ASSERT_FALSE(model);
  EXPECT_EQ(model.failure().status, status_failure);
  EXPECT_EQ(model.failure().message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NestedModelErrors,
    testing::Values(
        ModelErrorCase{"segment_too_long",
                       three_bands(2),
                       with(1, 2.0, {}),
                       {},
                       "the 14.2 MHz reflector's bottom side (wire 1): segments of 1878.3 mm are "
                       "longer than NEC-2's tenth of a wavelength at 29.070 MHz (1031.3 mm)"},
        ModelErrorCase{"segment_too_short",
                       three_bands(2),
                       with({}, 70.0, {}),
                       {},
                       "the 14.2 MHz reflector's bottom side (wire 1): segments of 245.0 mm are "
                       "shorter than 8 wire radii, below NEC-2's thin-wire limit"},
        ModelErrorCase{"neighbours_segmented_apart",
                       NestedQuad{{{28.5, {1130, 1060}}, {29.0, {1110, 1056}}}, {240}},
                       with({}, 2.0, {}), 0.88,
                       "the 28.5 MHz driver's bottom side (wire 9) and the 29 MHz driver's bottom "
                       "side (wire 13) lie side by side with segments of 530.0 mm and 880.0 mm: "
                       "NEC-2 wants neighbouring wires segmented alike"},
        ModelErrorCase{"wires_too_close",
                       NestedQuad{{{21.2, {1509, 1415}}, {21.5, {1480, 1400}}}, {240}},
                       with({}, 10.0, {}),
                       {},
                       "the 21.2 MHz driver's bottom side (wire 9) comes within 18.8 mm of the "
                       "21.5 MHz driver's bottom side (wire 13): wires must stay 4 radii (20.0 mm) "
                       "apart"},
        // Loops of one length share their end points, so they count as joined.
        ModelErrorCase{"coincident_loops",
                       NestedQuad{{{14.2, {2254, 2113}}, {21.2, {2254, 1415}}}, {240}},
                       with({}, 2.0, {}),
                       {},
                       "the 14.2 MHz reflector's bottom side (wire 1) lies over the 21.2 MHz "
                       "reflector's bottom side (wire 5): two wires in one place"},
        ModelErrorCase{
            "segments_beyond_count", three_bands(2), with({}, 2.0, {}), 1e-12,
            "segments of 0.00 mm would cut the 14.2 MHz reflector's sides into more than 999 each"},
        ModelErrorCase{"into_the_ground",
                       three_bands(2),
                       with({}, 2.0, 2.5),
                       {},
                       "at 2.5 m the lowest wire reaches the ground (2.8175 m below the boom)"},
        ModelErrorCase{"bands_out_of_order",
                       NestedQuad{{{21.2, {1509, 1415}}, {14.2, {2254, 2113}}}, {240}},
                       ModelOptions{},
                       {},
                       "the bands must be distinct frequencies in ascending order"},
        ModelErrorCase{"spacing_missing",
                       NestedQuad{{{14.2, {2254, 2113}}, {21.2, {1509, 1415}}}, {}},
                       ModelOptions{},
                       {},
                       "every band needs one loop per element and the boom one spacing fewer"},
        ModelErrorCase{"loop_not_positive",
                       NestedQuad{{{14.2, {2254, 0}}, {21.2, {1509, 1415}}}, {240}},
                       ModelOptions{},
                       {},
                       "14.2 MHz driver loop is 0 cm: loops must be positive"}),
    [](const testing::TestParamInfo<ModelErrorCase>& test) {
      return std::string(test.param.name);
    });

// The idle drivers' terminations: the only cards that differ between a band's runs.
TEST(NestedStructure, IdleDriversAreTerminatedAsAsked) {
  const NestedQuad quad = three_bands(2);
  const ModelOptions options;
  const Outcome<NestedModel> model = nested_model(quad, options);
  ASSERT_TRUE(model);
  // Picks the deck's cards that begin with start, in deck order. It steps from newline to newline,
  // so the last card must end in one too.
  const auto cards_starting = [](const std::string& deck, const std::string& start) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < deck.size();) {
      const std::size_t end = deck.find('\n', at);
      const std::string card = deck.substr(at, end - at);
      // Looking backwards from position 0, rfind can match at the very start alone, which makes
      // this a prefix test.
      if (card.rfind(start, 0) == 0) found.push_back(card);
      at = end + 1;
    }
    return found;
  };
  const auto feed = [&](std::size_t b) {
    return std::to_string(model->antenna.feeds[b].tag) + " " +
           std::to_string(model->antenna.feeds[b].segment);
  };
  // The copper wire's conductivity on every segment, then the idle drivers' terminations.
  const std::string copper = "LD 5 0 0 0 5.8e+07 0 0";
  // Band 1 is fed in each run, so bands 0 and 2 are idle. A short adds no card, an open feed is a
  // load of 1e7 ohms, and a line is a load of its impedance. LD 4 takes a first and a last
  // segment, so the feed's segment is written twice.
  const struct {
    IdleFeed idle;
    std::vector<std::string> loads;
  } cases[] = {
      {IdleFeed::short_circuit, {copper}},
      {IdleFeed::open,
       {copper,
        "LD 4 " + feed(0) + " " + std::to_string(model->antenna.feeds[0].segment) + " 1e+07 0 0",
        "LD 4 " + feed(2) + " " + std::to_string(model->antenna.feeds[2].segment) + " 1e+07 0 0"}},
      {IdleFeed::line,
       {copper,
        "LD 4 " + feed(0) + " " + std::to_string(model->antenna.feeds[0].segment) + " 75 0 0",
        "LD 4 " + feed(2) + " " + std::to_string(model->antenna.feeds[2].segment) + " 75 0 0"}},
  };
  for (const auto& c : cases) {
    // One model serves the three runs; 75.0 is the impedance the line case expects back in its LD
    // cards.
    const Outcome<std::string> structure =
        antenna_structure(nested_antenna(quad, *model, options, 1, c.idle, 75.0));
    ASSERT_TRUE(structure) << structure.failure().message;
    const std::string& deck = *structure;
    // Order counts as well as content: the copper's card first, then the idle bands from the
    // lowest.
    EXPECT_EQ(cards_starting(deck, "LD"), c.loads) << idle_name(c.idle);
    EXPECT_EQ(cards_starting(deck, "EX"), std::vector<std::string>{"EX 0 " + feed(1) + " 0 1 0"});
    EXPECT_EQ(cards_starting(deck, "GW").size(), model->antenna.wires.size());
  }
}

}  // namespace
}  // namespace quadcalc
