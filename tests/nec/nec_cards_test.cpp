/*
 * Checks the text of a NEC deck from the bottom up: first how numbers are written, then the cards
 * built from them, then the cards joined into a deck. Expected texts are mostly spelled out in
 * full, so a changed digit, space or field order fails here. The functions are called directly on
 * values, with no files and no nec2c process, and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "nec/cards.hpp"

namespace quadcalc {
namespace {

TEST(NecCards, FixedWritesEveryDigitOfAnyNumber) {
  EXPECT_EQ(fixed(2.5, 2), "2.50");
  // The sign survives rounding to zero here, unlike in short_decimal below.
  EXPECT_EQ(fixed(-0.004, 2), "-0.00");
  // Big numbers by what printf itself writes: the fault was a text cut to a fixed buffer and
  // padded with whatever followed it.
  for (const double big : {1e63, 1e300, -1.7976931348623157e308}) {
    for (const int decimals : {0, 1, 4}) {
      const std::string text = fixed(big, decimals);
      // With a null buffer of size 0, snprintf writes nothing and returns the length needed: 1e300
      // with 4 decimals takes 301 digits, a point and 4 more, 306 characters.
      const int length = std::snprintf(nullptr, 0, "%.*f", decimals, big);
      ASSERT_EQ(text.size(), static_cast<std::size_t>(length)) << big;
      EXPECT_EQ(text.find('\0'), std::string::npos);
      EXPECT_DOUBLE_EQ(std::strtod(text.c_str(), nullptr), big);
    }
  }
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity(), 2), "inf");
}

TEST(NecCards, ShortAndExactNumbers) {
  EXPECT_EQ(short_decimal(2.830000, 6), "2.83");
  EXPECT_EQ(short_decimal(13.0, 3), "13");
  EXPECT_EQ(short_decimal(-0.0000001, 6), "0") << "never -0";
  EXPECT_EQ(short_decimal(1400, 0), "1400") << "zeros before the point stay";
  EXPECT_EQ(significant_decimal(0.00001, 6), "0.00001");
  EXPECT_EQ(significant_decimal(1234.5678, 3), "1235") << "the whole digits stay";
  // The third argument sets a least number of decimals: three significant digits alone would stop
  // at 0.00123, seven decimals give 0.0012346.
  EXPECT_EQ(significant_decimal(0.00123456789, 3, 7), "0.0012346");
  EXPECT_EQ(exact_number(0.005), "0.005");
  EXPECT_EQ(exact_number(1e-12), "1e-12");
  EXPECT_EQ(exact_number(0.1 + 0.2), "0.30000000000000004") << "reads back as the same double";
}

TEST(NecCards, WireCardsKeepThinRadiiAndMicrometreCoordinates) {
  struct Case {
    double radius_m;
    std::string radius_text;
  };
  const Case cases[] = {
      {0.001, "0.001"},              // the golden decks' 2 mm wire, as it always was
      {0.0008, "0.0008"},            // 1.6 mm
      {5e-8, "0.00000005"},          // 0.0001 mm: once doubled by rounding to 7 decimals
      {6.5e-7, "0.00000065"},        // 0.0013 mm: once 0.0000007
      {0.000617283, "0.000617283"},  // six significant digits
  };
  for (const Case& c : cases) {
    // 12.0000004 must come out as 12, as coordinates are rounded to micrometres, while a radius in
    // the same card keeps the finer digits it needs.
    const Wire wire{3, 11, {0, -2.8175, 12.0000004}, {4.23, 2.8175, 12}, c.radius_m};
    EXPECT_EQ(wire_card(wire), "GW 3 11 0 -2.8175 12 4.23 2.8175 12 " + c.radius_text);
  }
}

TEST(NecCards, GroundSourceLoadFrequencyAndPatternCards) {
  using Cards = std::vector<std::string>;
  // Default ground gives GE 0 and no GN card; the three ground models give GE 1 followed by their
  // GN.
  EXPECT_EQ(ground_cards({}), (Cards{"GE 0"}));
  EXPECT_EQ(ground_cards({GroundModel::perfect, 1, 0}), (Cards{"GE 1", "GN 1"}));
  EXPECT_EQ(ground_cards({GroundModel::sommerfeld, 13, 0.005}),
            (Cards{"GE 1", "GN 2 0 0 0 13 0.005"}));
  EXPECT_EQ(ground_cards({GroundModel::reflection_coefficients, 5, 0.001}),
            (Cards{"GE 1", "GN 0 0 0 0 5 0.001"}));
  EXPECT_EQ(voltage_source_card({5, 6}), "EX 0 5 6 0 1 0");
  // After the load's type come the tag, the first and the last segment, then the three values: tag
  // 9, segments 6 to 6.
  EXPECT_EQ(load_card({LoadKind::series_rlc, {9, 6}, 6, 0, 1.5e-6, 2.2e-12}),
            "LD 0 9 6 6 0 1.5e-06 2.2e-12");
  EXPECT_EQ(load_card({LoadKind::impedance, {9, 1}, 1, 50, -25, 0}), "LD 4 9 1 1 50 -25 0");
  EXPECT_EQ(load_card({LoadKind::wire_conductivity, {0, 0}, 0, 5.8e7, 0, 0}),
            "LD 5 0 0 0 5.8e+07 0 0");
  EXPECT_EQ(load_card({LoadKind::series_per_metre, {0, 0}, 0, 0, 8.397e-8, 0}),
            "LD 2 0 0 0 0 8.397e-08 0");
  EXPECT_EQ(frequency_card(41, 13.916, 0.0142), "FR 0 41 0 0 13.916 0.0142");
  // Counts come first, then start angles, then steps: 181 points 2 degrees apart go from 0 to 360,
  // and in the next card 1 degree apart from -90 to 90.
  EXPECT_EQ(pattern_card({1, 181, 61.5, 0, 0, 2}), "RP 0 1 181 1000 61.5 0 0 2");
  EXPECT_EQ(pattern_card({181, 1, -90, 0, 1, 0}), "RP 0 181 1 1000 -90 0 1 0");
  EXPECT_EQ(comment_card("Free space"), "CM Free space");
  EXPECT_EQ(end_card(), "EN");
}

TEST(NecCards, ADeckRefusesACardThatNec2cWouldCut) {
  const auto deck = deck_text({comment_card("a"), comment_end_card(), end_card()});
  ASSERT_TRUE(deck);
  EXPECT_EQ(*deck, "CM a\nCE\nEN\n");
  // "CM " takes three characters, so this card has exactly max_card_length and is still accepted;
  // one more x is refused.
  const std::string longest = comment_card(std::string(max_card_length - 3, 'x'));
  EXPECT_TRUE(deck_text({longest}));
  const auto refused = deck_text({longest + "x"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.failure().status, status_failure);
  // rfind from position 0 can match only at the start, so this compares the beginning of the
  // message and leaves the rest open.
  EXPECT_EQ(refused.failure().message.rfind("a card of the deck is too long: CM xxx", 0), 0u);
}

}  // namespace
}  // namespace quadcalc
