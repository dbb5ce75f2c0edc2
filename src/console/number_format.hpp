// The printed form of a number: sign position, body, one trailing space.
#pragma once

#include <string_view>

#include "runtime/extended.hpp"

namespace quadcalc {

struct NumberText {
  static constexpr int capacity = 24;  // the longest text any finite value gives
  char characters[capacity];
  int length = 0;
  std::string_view view() const { return {characters, static_cast<std::size_t>(length)}; }
};

// A NaN or an infinity raises RunTimeError 6 at the given program position.
NumberText format_number(const Extended& value, int position);

// format_number, then the item rule of print_text on the whole text.
void print_number(const Extended& value, int position);

}  // namespace quadcalc
