// The printed form of a number: sign position, body, one trailing space.
#pragma once

#include <string_view>

#include "runtime/extended.hpp"

namespace quadcalc {

struct NumberText {
  // Every text with a three-digit exponent has at most 24 characters; only Extended
  // magnitudes beyond 10^999 or below 10^-999 need a fourth exponent digit.
  static constexpr int capacity = 25;
  char characters[capacity];
  int length = 0;
  std::string_view view() const { return {characters, static_cast<std::size_t>(length)}; }
};

// A NaN or an infinity raises RunTimeError 6 at the given program position.
NumberText format_number(const Extended& value, int position);

// format_number, then the item rule of print_text on the whole text.
void print_number(const Extended& value, int position);

}  // namespace quadcalc
