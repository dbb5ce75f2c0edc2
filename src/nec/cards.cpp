/*
 * Builds the text of each NEC-2 card and joins the cards into a deck. Each builder returns its
 * cards without a line end, and deck_text adds the line ends. Numbers take one of three routes:
 * short_decimal trims what fixed prints, significant_decimal first works out how many decimals a
 * small value needs, and exact_number keeps every bit of the double. Nothing here holds state or
 * orders the cards: the deck has them as the caller lists them, and deck_text tests only their
 * length.
 */
#include "nec/cards.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quadcalc {

namespace {

// The radius keeps this many significant digits however thin the wire, and at least the
// decimals it has always had, so that a thin wire is not rounded to a thicker one or to none.
constexpr int radius_significant_digits = 6;
constexpr int radius_decimals = 7;
// The frequency card's fields: the first to the hertz, the step finer, since the last
// frequency is the first plus a multiple of it.
constexpr int first_mhz_decimals = 6;
// Rounding to nine decimals is off by at most 0.5e-9 MHz a step, so after 1000 steps the frequency
// is out by no more than half a hertz.
constexpr int step_mhz_decimals = 9;
constexpr int angle_decimals = 2;
constexpr int ground_permittivity_decimals = 3;
constexpr int ground_conductivity_decimals = 6;
// The distance of the far field, in metres: any distance in the far field gives the same
// gains.
constexpr int pattern_distance_m = 1000;

std::string radius_text(double radius_m) {
  return significant_decimal(radius_m, radius_significant_digits, radius_decimals);
}

std::string coordinate(double metres) {
  return short_decimal(metres, coordinate_decimals);
}

std::string point_text(const Point& point) {
  return coordinate(point.x) + " " + coordinate(point.y) + " " + coordinate(point.z);
}

}  // namespace

// Prints twice: the first call only measures, the second fills the text. The extra character is
// room for snprintf's terminator and is dropped again. A formatting error gives an empty string.
std::string fixed(double value, int decimals) {
  const int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.pop_back();
  return text;
}

std::string short_decimal(double value, int decimals) {
  std::string text = fixed(value, decimals);
  // Zeros are trimmed only behind a decimal point: without this test, 100 at no decimals would
  // shrink to "1". Infinities and NaN have no point either and pass unchanged.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // A small negative value rounds to a signed zero: -0.0000001 at six decimals prints "-0.000000",
  // which is trimmed to "-0".
  if (text == "-0") text = "0";
  return text;
}

std::string significant_decimal(double value, int digits, int min_decimals) {
  int decimals = min_decimals;
  // The logarithm of zero or of a non-finite value has no int to convert to, so these keep
  // min_decimals.
  if (value != 0.0 && std::isfinite(value)) {
    const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
    // For 0.000012345678 at 6 digits the magnitude is -5, so 6 - 1 + 5 = 10 decimals are needed,
    // giving 0.0000123457. For large values the sum falls below min_decimals, which then wins.
    decimals = std::max(decimals, digits - 1 - magnitude);
  }
  return short_decimal(value, decimals);
}

std::string exact_number(double value) {
  // The shortest form of any double fits in 32 characters.
  std::array<char, 32> text{};
  // to_chars writes no terminator, so the text is taken up to the end that it returns.
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{}) return fixed(value, 0);
  return std::string(text.data(), end);
}

std::string comment_card(std::string_view text) {
  return "CM " + std::string(text);
}

std::string comment_end_card() {
  return "CE";
}

// Wire 1 with 11 segments from (0, 0, 10) to (5, 0, 10) and a radius of 0.001 becomes "GW 1 11 0 0
// 10 5 0 10 0.001".
std::string wire_card(const Wire& wire) {
  return "GW " + std::to_string(wire.tag) + " " + std::to_string(wire.segments) + " " +
         point_text(wire.from) + " " + point_text(wire.to) + " " + radius_text(wire.radius_m);
}

std::vector<std::string> ground_cards(const Ground& ground) {
  switch (ground.model) {
    case GroundModel::free_space:
      break;
    case GroundModel::perfect:
      return {"GE 1", "GN 1"};
    case GroundModel::reflection_coefficients:
    case GroundModel::sommerfeld: {
      // Both lossy models share one card layout and differ only in this type. Sommerfeld ground
      // with permittivity 13 and conductivity 0.005 gives "GN 2 0 0 0 13 0.005".
      const int type = ground.model == GroundModel::sommerfeld ? 2 : 0;
      return {"GE 1",
              "GN " + std::to_string(type) + " 0 0 0 " +
                  short_decimal(ground.relative_permittivity, ground_permittivity_decimals) + " " +
                  short_decimal(ground.conductivity_s_m, ground_conductivity_decimals)};
    }
  }
  return {"GE 0"};
}

std::string voltage_source_card(SegmentPlace place) {
  return "EX 0 " + std::to_string(place.tag) + " " + std::to_string(place.segment) + " 0 1 0";
}

// The kind is written as its enumerator's number, so the values of LoadKind are part of the card
// format. The electrical values go through exact_number because a capacitance of 1e-12 would
// become 0 at a fixed few decimals.
std::string load_card(const Load& load) {
  return "LD " + std::to_string(static_cast<int>(load.kind)) + " " +
         std::to_string(load.first.tag) + " " + std::to_string(load.first.segment) + " " +
         std::to_string(load.last_segment) + " " + exact_number(load.resistance_ohms) + " " +
         exact_number(load.inductance_h_or_reactance_ohms) + " " + exact_number(load.capacitance_f);
}

double sample_at(double first, double step, int index) {
  return first + static_cast<double>(index) * step;
}

std::string frequency_card(int count, double first_mhz, double step_mhz) {
  return "FR 0 " + std::to_string(count) + " 0 0 " + short_decimal(first_mhz, first_mhz_decimals) +
         " " + short_decimal(step_mhz, step_mhz_decimals);
}

// Angles are rounded to a hundredth of a degree, so first angles and steps must be multiples of
// 0.01 for the card to describe the same grid as the cut.
std::string pattern_card(const PatternCut& cut) {
  return "RP 0 " + std::to_string(cut.theta_count) + " " + std::to_string(cut.phi_count) + " " +
         std::to_string(pattern_distance_m) + " " +
         short_decimal(cut.first_theta_deg, angle_decimals) + " " +
         short_decimal(cut.first_phi_deg, angle_decimals) + " " +
         short_decimal(cut.theta_step_deg, angle_decimals) + " " +
         short_decimal(cut.phi_step_deg, angle_decimals);
}

std::string end_card() {
  return "EN";
}

Outcome<std::string> deck_text(const std::vector<std::string>& cards) {
  std::string text;
  for (const std::string& card : cards) {
    // The line end is not counted: a card of exactly max_card_length characters passes. The first
    // longer one ends the work, and no partial deck is returned.
    if (card.size() > max_card_length)
      return Failure{status_failure, "a card of the deck is too long: " + card};
    text += card;
    text += '\n';
  }
  return text;
}

}  // namespace quadcalc
