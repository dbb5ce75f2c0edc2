/*
 * Generates NEC decks from quad dimensions and reads them back as text, so that geometry, feed,
 * ground and pattern cards are checked as nec2c would receive them. The helpers form a chain:
 * deck_for makes the deck, cards splits it into lines, wires picks out the geometry, and
 * loop_lengths adds it up per element. Tests index wires by tag, which relies on tags starting at
 * 1 and following the order of the cards. Other tests cover refused input and loops_antenna, which
 * gives the wires as numbers without any text between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "design/quad_model.hpp"
#include "nec/cards.hpp"

namespace quadcalc::testing {
namespace {

// 14.2 MHz, 5 elements, as the table prints it.
QuadDimensions five_elements() {
  // Frequency in MHz, then loop lengths and spacings in centimetres from the reflector forward.
  // There is one spacing fewer than loops, as each is the gap to the next element.
  return {14.2, {2254, 2113, 2085, 2080, 2075}, {423, 528, 528, 528}};
}

struct Card {
  std::string name;
  // The numbers after the two-letter name. Left empty for CM cards, whose text is free.
  std::vector<double> fields;
};

std::vector<Card> cards(const std::string& deck) {
  std::vector<Card> result;
  std::istringstream lines(deck);
  for (std::string line; std::getline(lines, line);) {
    // Takes the first two characters as the name. The substr(2) below throws on a line shorter
    // than that, so a blank line in a deck would fail the test.
    Card card{line.substr(0, 2), {}};
    if (card.name != "CM") {
      std::istringstream fields(line.substr(2));
      // Reads until the line ends or something is not a number; whatever follows is dropped.
      for (double value; fields >> value;) card.fields.push_back(value);
    }
    result.push_back(card);
  }
  return result;
}

struct Wire {
  int tag;
  int segments;
  double x1, y1, z1, x2, y2, z2;
  double length() const { return std::hypot(x2 - x1, y2 - y1, z2 - z1); }
};

std::vector<Wire> wires(const std::string& deck) {
  std::vector<Wire> result;
  for (const Card& card : cards(deck)) {
    if (card.name != "GW") continue;
    // A GW card holds tag, segment count and the two end points, then the radius, which is not
    // kept. The eight indices are unchecked, so a shorter card must not occur.
    const std::vector<double>& f = card.fields;
    result.push_back(
        {static_cast<int>(f[0]), static_cast<int>(f[1]), f[2], f[3], f[4], f[5], f[6], f[7]});
  }
  return result;
}

// Gives the first card of that name, or one named "--" when there is none, so a test can also
// check for absence. The reference points into the caller's vector, which must outlive it.
const Card& card_named(const std::vector<Card>& all, const std::string& name) {
  for (const Card& card : all) {
    if (card.name == name) return card;
  }
  // Static, so that the reference returned stays valid after the call.
  static const Card none{"--", {}};
  return none;
}

QuadDeck deck_for(const QuadDimensions& quad, const ModelOptions& options) {
  const auto outcome = make_nec_deck(quad, options);
  // A failure is recorded with its message, yet the helper goes on and returns an empty deck.
  // Callers that index wires therefore assert their number first.
  EXPECT_EQ(outcome.failure().message, "");
  return outcome ? *outcome : QuadDeck{};
}

// The wire lengths of each element, keyed by the X of its plane.
std::map<double, double> loop_lengths(const std::vector<Wire>& all) {
  std::map<double, double> lengths;
  for (const Wire& wire : all) {
    EXPECT_EQ(wire.x1, wire.x2) << "every wire lies in its element's plane across the boom";
    // An exact double as key works because the wires of one loop print the same X. The map sorts
    // by X, so walking it goes from the reflector forward.
    lengths[wire.x1] += wire.length();
  }
  return lengths;
}

TEST(NecDeckTest, SquareLoopsStandAtTheirSpacingsWithTheFeedInTheMiddleOfTheDriversBottom) {
  const QuadDimensions quad = five_elements();
  const QuadDeck deck = deck_for(quad, {});
  const std::vector<Wire> all = wires(deck.text);
  ASSERT_EQ(all.size(), 20u);

  const std::map<double, double> lengths = loop_lengths(all);
  // Running sums of the spacings in metres: 4.23, then 4.23 + 5.28 = 9.51, and so on.
  const double positions[] = {0.0, 4.23, 9.51, 14.79, 20.07};
  ASSERT_EQ(lengths.size(), 5u);
  std::size_t k = 0;
  for (const auto& [x, length] : lengths) {
    EXPECT_NEAR(x, positions[k], 1e-9);
    // The ends were rounded when printed, so the sum of four sides matches the table to 0.01 mm
    // and not exactly.
    EXPECT_NEAR(length, quad.loop_cm[k] / 100.0, 1e-5) << "element " << k;
    ++k;
  }

  const Wire& feed = all[static_cast<std::size_t>(deck.feed_tag - 1)];
  EXPECT_EQ(feed.tag, deck.feed_tag);
  EXPECT_EQ(feed.x1, 4.23);
  EXPECT_EQ(feed.z1, feed.z2) << "horizontal";
  // Half a side below the boom: 2113 cm / 4 / 2 is 2.64125 m, and dividing by 800 also turns
  // centimetres into metres.
  EXPECT_NEAR(feed.z1, -2113 / 800.0, 1e-9) << "the bottom side, loops centred on the boom";
  EXPECT_NEAR(feed.y1, -feed.y2, 1e-12) << "centred";
  // The middle of an odd count: (11 + 1) / 2 = 6. An even count would have a joint there instead
  // of a segment to feed.
  EXPECT_EQ(deck.feed_segment, (feed.segments + 1) / 2);
  EXPECT_EQ(feed.segments % 2, 1);

  const std::vector<Card> all_cards = cards(deck.text);
  const Card& ex = card_named(all_cards, "EX");
  // A voltage source on tag 5, segment 6, of 1 + j0 volts. The reflector's sides take tags 1 to 4,
  // so the driver's bottom is 5.
  EXPECT_EQ(ex.fields, (std::vector<double>{0, 5, 6, 0, 1, 0}));
  const Card& fr = card_named(all_cards, "FR");
  ASSERT_EQ(fr.fields.size(), 6u);
  EXPECT_EQ(fr.fields[1], 41);
  EXPECT_NEAR(fr.fields[4], 14.2 * 0.98, 1e-6);
  // 41 points make 40 steps, here 0.0142 MHz each, from 13.916 to 14.484 MHz.
  EXPECT_NEAR(fr.fields[4] + 40 * fr.fields[5], 14.2 * 1.02, 1e-6);
  EXPECT_EQ(card_named(all_cards, "GE").fields, std::vector<double>{0});
  EXPECT_EQ(card_named(all_cards, "GN").name, "--") << "free space has no ground card";
  EXPECT_EQ(all_cards.back().name, "EN");
}

TEST(NecDeckTest, TheFedDiamondKeepsItsFullLoopLength) {
  const QuadDimensions quad = five_elements();
  ModelOptions options;
  options.shape = LoopShape::diamond;
  options.height_m = 15.0;
  const QuadDeck deck = deck_for(quad, options);
  const std::vector<Wire> all = wires(deck.text);
  ASSERT_EQ(all.size(), 21u) << "four sides per loop and the driver's feed wire";

  std::size_t k = 0;
  for (const auto& [x, length] : loop_lengths(all)) {
    EXPECT_NEAR(length, quad.loop_cm[k] / 100.0, 1e-5) << "element " << k;
    ++k;
  }
  const Wire& feed = all[static_cast<std::size_t>(deck.feed_tag - 1)];
  // A diamond has a corner at the bottom and no side to feed in the middle, so a short level wire
  // of one segment takes the source.
  EXPECT_EQ(feed.segments, 1);
  EXPECT_EQ(deck.feed_segment, 1);
  EXPECT_EQ(feed.z1, feed.z2) << "horizontal";
  EXPECT_NEAR(feed.y1, -feed.y2, 1e-12) << "under the loop's centre";
  double lowest = feed.z1;
  for (const Wire& wire : all) {
    // Looks at the driver's wires alone, found by their common X; the longer reflector reaches
    // lower.
    if (wire.x1 == feed.x1) lowest = std::fmin(lowest, std::fmin(wire.z1, wire.z2));
  }
  EXPECT_EQ(lowest, feed.z1) << "the feed is the driver's bottom";
  EXPECT_NEAR(feed.length(), 21.13 / 4 / 11, 1e-5) << "one segment of a side";
}

// The design check models each loop alone; that loop is then the one fed.
TEST(NecDeckTest, ALoopAloneIsFedAtTheMiddleOfItsBottom) {
  const QuadDeck deck = deck_for({14.2, {2113.5}, {}}, {});
  const std::vector<Wire> all = wires(deck.text);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(deck.feed_tag, 1);
  // The middle of 11 segments, the same count a driver of this size gets among its neighbours.
  EXPECT_EQ(deck.feed_segment, 6);
  EXPECT_NEAR(loop_lengths(all).begin()->second, 21.135, 1e-5) << "a loop between whole cm";
}

struct SegmentCase {
  double frequency_mhz;
  double loop_cm;
  double sweep_fraction;
  int expected;
};

TEST(NecDeckTest, AutomaticSegmentsAreOddAtLeastNineAndAboutAFortiethOfAWavelength) {
  const SegmentCase cases[] = {
      {14.2, 2113, 0.02, 11},  // side 5.28 m against 0.518 m at 14.484 MHz: 10.2 segments
      {14.2, 2113, 0.10, 13},  // the top of a wider sweep: 11.0 rounds up, then to odd
      {14.2, 800, 0.02, 9},    // short loops still get nine
      {14.2, 4000, 0.02, 21},  // 19.3 segments of a fortieth: 20, then odd
  };
  for (const SegmentCase& c : cases) {
    ModelOptions options;
    options.sweep_fraction = c.sweep_fraction;
    // The reflector is 100 cm longer, as in a real quad, yet close enough that the driver's length
    // explains the expected count.
    const QuadDimensions quad{c.frequency_mhz, {c.loop_cm + 100, c.loop_cm}, {400}};
    const QuadDeck deck = deck_for(quad, options);
    EXPECT_EQ(deck.segments_per_side, c.expected) << c.loop_cm << " cm, " << c.sweep_fraction;
    const double top_wavelength = wavelength_m(c.frequency_mhz * (1 + c.sweep_fraction));
    // Dividing centimetres by 400 gives a side in metres. The limit is taken at the top of the
    // sweep, where the wavelength is shortest and a segment is longest against it.
    EXPECT_LE(c.loop_cm / 400.0 / deck.segments_per_side, top_wavelength / 40.0);
  }
  ModelOptions chosen;
  chosen.segments_per_side = 5;
  // A chosen count overrides the automatic minimum of nine: 5 loops x 4 sides x 5 segments.
  EXPECT_EQ(deck_for(five_elements(), chosen).total_segments, 100);
}

struct GroundCase {
  ModelOptions options;
  std::vector<double> ge;
  std::string gn;  // the GN card, empty for none
  std::vector<double> rp;
};

TEST(NecDeckTest, GroundCardsAndThePatternCut) {
  const auto over = [](GroundKind kind, bool fast) {
    ModelOptions options;
    options.height_m = 20.0;
    options.ground = kind;
    options.fast_ground = fast;
    return options;
  };
  // In free space the cut runs around the horizon, at 90 degrees from the zenith: 73 directions 5
  // degrees apart, with 0 and 360 both present.
  const std::vector<double> azimuth = {0, 1, 73, 1000, 90, 0, 0, 5};
  // Over ground the cut is vertical: 19 angles from the zenith down to the horizon, at azimuths 0
  // and 180, so that front and back both appear.
  const std::vector<double> elevation = {0, 19, 2, 1000, 0, 0, 5, 180};
  const GroundCase cases[] = {
      {ModelOptions{}, {0}, "", azimuth},
      {over(GroundKind::average, false), {1}, "GN 2 0 0 0 13 0.005", elevation},
      {over(GroundKind::average, true), {1}, "GN 0 0 0 0 13 0.005", elevation},
      {over(GroundKind::poor, false), {1}, "GN 2 0 0 0 5 0.001", elevation},
      {over(GroundKind::good, false), {1}, "GN 2 0 0 0 20 0.03", elevation},
      {over(GroundKind::perfect, false), {1}, "GN 1", elevation},
  };
  for (const GroundCase& c : cases) {
    const QuadDeck deck = deck_for(five_elements(), c.options);
    const std::vector<Card> all = cards(deck.text);
    EXPECT_EQ(card_named(all, "GE").fields, c.ge);
    // The newline in the search ties GN to the start of a line. The card is compared as text, so
    // the way its numbers are written is checked too.
    const std::size_t gn = deck.text.find("\nGN");
    EXPECT_EQ(gn == std::string::npos
                  ? ""
                  : deck.text.substr(gn + 1, deck.text.find('\n', gn + 1) - gn - 1),
              c.gn);
    EXPECT_EQ(card_named(all, "RP").fields, c.rp);
  }
}

TEST(NecDeckTest, LoopsStandOnTheBoomAtTheGivenHeight) {
  ModelOptions options;
  options.height_m = 12.0;
  for (const Wire& wire : wires(deck_for(five_elements(), options).text)) {
    // 2.8175 m is half a side of the reflector, 2254 / 800, the largest loop here. The wires must
    // stay between 9.1825 and 14.8175 m.
    EXPECT_GT(std::fmin(wire.z1, wire.z2), 12.0 - 2.8175 - 1e-9);
    EXPECT_LT(std::fmax(wire.z1, wire.z2), 12.0 + 2.8175 + 1e-9);
  }
}

struct InvalidCase {
  const char* what;
  QuadDimensions quad;
  ModelOptions options;
  std::string error;
};

ModelOptions with_diameter(double mm) {
  ModelOptions options;
  options.wire_diameter_mm = mm;
  return options;
}

ModelOptions with_segments(int n, double diameter_mm = 2.0) {
  ModelOptions options;
  options.segments_per_side = n;
  options.wire_diameter_mm = diameter_mm;
  return options;
}

ModelOptions over_ground(double height) {
  ModelOptions options;
  options.height_m = height;
  return options;
}

// The diamond hangs lower than the square: its corner is a side / sqrt(2) below the boom, for the
// reflector 5.635 / 1.4142 = 3.9845 m.
ModelOptions diamond_at(double height) {
  ModelOptions options;
  options.shape = LoopShape::diamond;
  options.height_m = height;
  return options;
}

// Each refusal must come with its full text. The first case has negative lengths as well, and its
// message shows that the frequency is examined before them.
TEST(NecDeckTest, ValidationComesBeforeAnyDeck) {
  const InvalidCase cases[] = {
      {"negative frequency",
       {-14.2, {-2254, -2113}, {-423}},
       {},
       "the frequency must be positive to model"},
      {"no loop", {14.2, {}, {}}, {}, "the table holds no loop to model"},
      {"spacings that do not fit",
       {14.2, {2254, 2113}, {}},
       {},
       "the table holds no loop to model"},
      {"negative loop",
       {14.2, {2254, -2113}, {423}},
       {},
       "Driver loop is -2113 cm: loops must be positive"},
      {"zero spacing",
       {30000, {1, 1, 1}, {0, 1}},
       {},
       "Reflector to Driver spacing is 0 cm: spacings must be positive"},
      {"touching loops", five_elements(), with_diameter(4230),
       "a 4230 mm wire makes Reflector and Driver touch (spacing 423 cm)"},
      {"zero wire", five_elements(), with_diameter(0), "the wire diameter must be positive"},
      {"a wire the deck would write as none", five_elements(), with_diameter(0.00001),
       "a wire of 0.00001 mm is thinner than the deck writes (0.001 mm at the least)"},
      {"a wire the deck would write doubled", five_elements(), with_diameter(0.0001),
       "a wire of 0.0001 mm is thinner than the deck writes (0.001 mm at the least)"},
      {"higher than NEC-2 computes", five_elements(), over_ground(21200),
       "at 21200 m the quad is more than 1000 wavelengths (21112 m) over the ground, higher "
       "than NEC-2 computes"},
      {"far higher", five_elements(), over_ground(1e300),
       "at " + fixed(1e300, 0) +
           " m the quad is more than 1000 wavelengths (21112 m) over the "
           "ground, higher than NEC-2 computes"},
      {"even segments", five_elements(), with_segments(10),
       "segments per side must be odd, from 1 to 999, so that the feed is a segment's middle"},
      {"segments thinner than the wire", five_elements(), with_segments(301, 20),
       "Reflector: 301 segments of 18.7 mm are shorter than the wire is thick"},
      {"diamond corner in the ground", five_elements(), diamond_at(3.9),
       "at 3.9 m the lowest wire reaches the ground (3.9845 m below the boom)"},
  };
  for (const InvalidCase& c : cases) {
    const auto outcome = make_nec_deck(c.quad, c.options);
    EXPECT_FALSE(outcome) << c.what;
    EXPECT_EQ(outcome.failure().message, c.error) << c.what;
    EXPECT_EQ(outcome.failure().status, status_failure) << c.what;
  }
  // These three stand just inside limits the cases above cross, so a check that became too strict
  // would show: 4.1 m against 3.9845, 21100 m against 21112, and 0.001 mm itself.
  EXPECT_TRUE(make_nec_deck(five_elements(), diamond_at(4.1))) << "just clear of it";
  EXPECT_TRUE(make_nec_deck(five_elements(), over_ground(21100))) << "just under the limit";
  EXPECT_TRUE(make_nec_deck(five_elements(), with_diameter(0.001))) << "the thinnest wire";
}

TEST(NecDeckTest, EveryCardIsShortEnoughForNec2c) {
  // Seventeen directors with five-digit loops, the longest numbers the table can print.
  QuadDimensions quad{0.98, {32653, 30612}, {6122}};
  for (int k = 0; k < 17; ++k) {
    quad.loop_cm.push_back(30000 - k);
    quad.spacing_cm.push_back(7653);
  }
  // Height and diameter have more digits than a design needs, to lengthen the cards if they were
  // written out in full.
  ModelOptions options = diamond_at(123.456789);
  options.wire_diameter_mm = 1.2345678;
  const QuadDeck deck = deck_for(quad, options);
  std::istringstream lines(deck.text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  // Nineteen loops of four sides mean more than 76 lines. Without this an empty deck would pass
  // the loop above.
  EXPECT_GT(count, 19 * 4);
}

// The optimizer and the multiband design place loops of any length anywhere on the boom, and
// may feed several.
TEST(NecDeckTest, AnyLoopsAtAnyPlacesBecomeWires) {
  ModelOptions options;
  options.shape = LoopShape::diamond;
  options.segments_per_side = 7;
  options.wire_diameter_mm = 1.6;
  // Label, length in metres, place along the boom and whether it is fed. The first loop is not fed
  // and so has four wires; the other two have a feed gap as a fifth.
  const std::vector<QuadLoop> loops = {
      {"A", 21.13571, 0.0, false}, {"B", 20.4999, 3.333333, true}, {"C", 7.25, 7.1, true}};
  const auto antenna = loops_antenna(loops, 14.2, options);
  ASSERT_TRUE(antenna) << antenna.failure().message;
  EXPECT_EQ(antenna->radius_m, 0.0008);
  const int wire_counts[] = {4, 5, 5};
  std::vector<int> first_tags(loops.size(), 0), counts(loops.size(), 0);
  std::vector<double> lengths(loops.size(), 0.0);
  for (std::size_t k = 0; k < antenna->wires.size(); ++k) {
    const AntennaWire& wire = antenna->wires[k];
    // Must hold before the element number is used to index the vectors below.
    ASSERT_LT(wire.element, loops.size());
    // The first wire met of each loop fixes its first tag, which is the wire's position counted
    // from 1.
    if (counts[wire.element]++ == 0) first_tags[wire.element] = static_cast<int>(k) + 1;
    EXPECT_EQ(wire.from.x, loops[wire.element].x_m);
    EXPECT_EQ(wire.segments, wire.part == "feed gap" ? 1 : 7);
    lengths[wire.element] += wire.length_m();
  }
  int tag = 1;
  std::vector<SegmentPlace> feeds;
  for (std::size_t i = 0; i < loops.size(); ++i) {
    EXPECT_EQ(first_tags[i], tag) << "each loop's wires follow the last loop's";
    EXPECT_EQ(counts[i], wire_counts[i]);
    // These are numbers in memory, not printed and read back, so the tolerance is far tighter than
    // for a deck.
    EXPECT_NEAR(lengths[i], loops[i].length_m, 1e-12) << loops[i].label;
    if (loops[i].fed) feeds.push_back({tag, 1});
    // Running total of the wires so far: the loops begin at tags 1, 5 and 10, and the feeds are
    // expected at 5 and 10.
    tag += counts[i];
  }
  ASSERT_EQ(antenna->feeds.size(), feeds.size());
  for (std::size_t i = 0; i < feeds.size(); ++i)
    EXPECT_EQ(antenna->feeds[i].tag, feeds[i].tag) << "the feed wire comes first";
  EXPECT_EQ(antenna->total_segments(), 3 * 4 * 7 + 2);

  // The longest loop's lower corner hangs 21.13571 / 4 / sqrt(2) = 3.74 m below the boom, more
  // than this height.
  options.height_m = 3.0;
  const auto grounded = loops_antenna(loops, 14.2, options);
  ASSERT_FALSE(grounded);
  EXPECT_EQ(grounded.failure().message.rfind("at 3 m the lowest wire reaches the ground", 0), 0u);
}

TEST(NecDeckTest, TheStructureIsTheDeckUpToItsFrequencyCard) {
  for (const ModelOptions& options : {ModelOptions{}, diamond_at(15)}) {
    const QuadDeck deck = deck_for(five_elements(), options);
    // A search backwards from position 0 can match there and nowhere else, so this tests that the
    // deck begins with the structure.
    ASSERT_EQ(deck.text.rfind(deck.structure, 0), 0u);
    EXPECT_EQ(deck.text.substr(deck.structure.size(), 3), "FR ");
    // From the last EX to the end of the text, so the source card must also be the structure's
    // final line.
    EXPECT_EQ(deck.structure.substr(deck.structure.rfind("EX ")),
              "EX 0 " + std::to_string(deck.feed_tag) + " " + std::to_string(deck.feed_segment) +
                  " 0 1 0\n");
  }
}

TEST(NecDeckTest, AThinWireKeepsItsRadius) {
  const QuadDeck deck = deck_for(five_elements(), with_diameter(0.0013));
  const std::vector<Wire> all = wires(deck.text);
  ASSERT_FALSE(all.empty());
  // Half of 0.0013 mm is 0.00000065 m, which needs all eight decimals. The newline in the search
  // shows that the radius is the last field of its card.
  EXPECT_NE(deck.text.find(" 0.00000065\n"), std::string::npos) << "half of 1.3 micrometres";
}

}  // namespace
}  // namespace quadcalc::testing
