// Typing a number: the line editor and the conversion of the typed text.
#pragma once

#include <array>
#include <string_view>

#include "runtime/extended.hpp"

namespace quadcalc {

struct InputLine {
  static constexpr int capacity = 255;
  std::array<char, capacity> characters{};
  int length = 0;
  std::string_view text() const { return {characters.data(), static_cast<std::size_t>(length)}; }
};

// Edits one line in place at the cursor until Enter.
InputLine read_line();

struct ParsedNumber {
  Extended value;
  int end_position = 0;  // just after the last character that belongs to the number
};

// Converts the number that starts at start (0-based) in text, after any blanks; what does not
// fit the syntax ends it, and text that is no number reads as 0.
ParsedNumber parse_number(std::string_view text, int start);

// read_line, the new line after Enter, leading blanks skipped, parse_number.
Extended input_number();

}  // namespace quadcalc
