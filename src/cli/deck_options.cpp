/*
 * Turns one command-line word, and the value after it where the option takes one, into a field of
 * NecOptions. Numbers pass through two parsers that accept the whole word or nothing, so a
 * half-read value does not reach the options. A field is stored after its value has been judged,
 * and error is written just when the result is invalid.
 */
#include "cli/deck_options.hpp"

#include <charconv>
#include <cmath>
#include <optional>

namespace quadcalc {
namespace {

// The whole word is one plain decimal number: no blanks, no trailing junk.
std::optional<double> strict_number(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  // from_chars also reads "inf" and "nan", hence the finite test; "2.5mm" stops at the m, short of
  // the end, and is refused.
  if (text.empty() || failure != std::errc() || stop != end || !std::isfinite(value)) return {};
  return value;
}

// The same rule for integers: "7.0" stops at the point, and a number too large for int comes back
// as a range error.
std::optional<int> strict_count(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  if (text.empty() || failure != std::errc() || stop != end) return {};
  return value;
}

}  // namespace

DeckOptionRead read_deck_option(const std::vector<std::string_view>& arguments, std::size_t& index,
                                NecOptions& options, std::string& error) {
  const std::string_view word = arguments[index];
  if (word == "--fast-ground") {
    options.fast_ground = true;
    return DeckOptionRead::taken;
  }
  if (word != "--shape" && word != "--wire-diameter" && word != "--segments" &&
      word != "--height" && word != "--ground") {
    // Neither index nor error has been touched here, so the caller can still try the word as
    // something else.
    return DeckOptionRead::not_a_deck_option;
  }
  if (index + 1 >= arguments.size()) {
    error = std::string(word) + " needs a value";
    return DeckOptionRead::invalid;
  }
  // The index moves before the value is judged, so it rests on the value even when the result is
  // invalid.
  const std::string_view value = arguments[++index];
  const auto invalid = [&](const char* expected) {
    error = std::string(word) + " " + std::string(value) + ": " + expected;
    return DeckOptionRead::invalid;
  };
  if (word == "--shape") {
    const std::optional<LoopShape> shape = loop_shape_named(value);
    if (!shape) return invalid("the shape is square or diamond");
    options.shape = *shape;
  } else if (word == "--ground") {
    const std::optional<GroundKind> ground = ground_named(value);
    if (!ground) return invalid("the ground is average, poor, good or perfect");
    options.ground = *ground;
  } else if (word == "--segments") {
    const std::optional<int> count = strict_count(value);
    if (!count || !segments_per_side_valid(*count)) {
      return invalid("segments per side are an odd number from 1 to 999");
    }
    options.segments_per_side = count;
  } else {
    const std::optional<double> number = strict_number(value);
    if (!number || !(*number > 0.0)) return invalid("a positive number");
    if (word == "--height") {
      options.height_m = number;
    } else {
      options.wire_diameter_mm = *number;
    }
  }
  return DeckOptionRead::taken;
}

}  // namespace quadcalc
