#include "console/line_input.hpp"

#include <cstdint>

#include "console/keys.hpp"
#include "console/text_screen.hpp"
#include "runtime/decimal.hpp"

namespace quadcalc {
namespace {

// Cursor left, a blank, cursor left: the cell of the removed character shows a blank and the
// cursor stands on it, also when the line had wrapped onto the next row.
constexpr std::string_view erase_one_cell = "\x1d \x1d";

constexpr char blank = ' ';

// A longer mantissa reads as 0; up to this many digits it is an exact 64-bit integer.
constexpr int max_mantissa_digits = 18;
// An exponent whose digits pass this magnitude reads as 0.
constexpr unsigned max_exponent_magnitude = 324;
// With an exponent part, the power of ten applied to the mantissa must lie within this.
constexpr int max_decimal_power = 306;
// 16-bit radix numbers.
constexpr unsigned max_radix_value = 65535;
constexpr unsigned radix_sign_bit = 32768;

bool is_printable(std::uint8_t code) {
  return code >= 32 && code <= 126;
}

bool is_decimal_digit(char c) {
  return c >= '0' && c <= '9';
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The value of c as a digit of radix, or -1 when it is none.
int digit_value(char c, int radix) {
  const char u = upper(c);
  int value = -1;
  if (is_decimal_digit(u)) {
    value = u - '0';
  } else if (u >= 'A' && u <= 'F') {
    value = u - 'A' + 10;
  }
  return value < radix ? value : -1;
}

// The & forms: hexadecimal, octal or binary, 16 bits read as two's complement.
ParsedNumber parse_radix_number(std::string_view text, int position) {
  ++position;  // the &
  // After the & any character but a radix letter is the first digit of an octal number.
  int radix = 8;
  const char letter =
      static_cast<std::size_t>(position) < text.size() ? upper(text[position]) : '\0';
  if (letter == 'H') radix = 16;
  if (letter == 'B') radix = 2;
  if (letter == 'H' || letter == 'O' || letter == 'Q' || letter == 'B') ++position;
  unsigned accumulated = 0;
  bool any_digit = false;
  bool too_large = false;
  while (static_cast<std::size_t>(position) < text.size()) {
    const int digit = digit_value(text[position], radix);
    if (digit < 0) break;
    any_digit = true;
    if (!too_large) {
      accumulated = accumulated * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
      too_large = accumulated > max_radix_value;
    }
    ++position;
  }
  if (!any_digit || too_large) return ParsedNumber{Extended(0), position};
  const int value = accumulated >= radix_sign_bit ? static_cast<int>(accumulated) - 65536
                                                  : static_cast<int>(accumulated);
  return ParsedNumber{Extended(value), position};
}

ParsedNumber parse_decimal_number(std::string_view text, int position) {
  const auto at = [&](int p) { return static_cast<std::size_t>(p) < text.size() ? text[p] : '\0'; };
  bool negative = false;
  if (at(position) == '+' || at(position) == '-') {
    negative = at(position) == '-';
    ++position;
  }
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction_digits = 0;
  const auto take_digits = [&](bool after_point) {
    while (is_decimal_digit(at(position))) {
      if (++digits <= max_mantissa_digits) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(at(position) - '0');
      }
      if (after_point) ++fraction_digits;
      ++position;
    }
  };
  take_digits(false);
  if (at(position) == '.') {
    ++position;
    take_digits(true);
  }
  if (digits == 0) return ParsedNumber{Extended(0), position};

  bool has_exponent = false;
  bool exponent_valid = true;
  int exponent = 0;
  if (const char letter = upper(at(position)); letter == 'E' || letter == 'D') {
    has_exponent = true;
    ++position;
    bool exponent_negative = false;
    if (at(position) == '+' || at(position) == '-') {
      exponent_negative = at(position) == '-';
      ++position;
    }
    bool any_digit = false;
    unsigned magnitude = 0;
    while (is_decimal_digit(at(position))) {
      any_digit = true;
      if (magnitude <= max_exponent_magnitude) {
        magnitude = magnitude * 10 + static_cast<unsigned>(at(position) - '0');
      }
      ++position;
    }
    exponent_valid = any_digit && magnitude <= max_exponent_magnitude;
    exponent = exponent_negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
  }
  const int power = exponent - fraction_digits;
  const bool power_valid =
      !has_exponent || (power >= -max_decimal_power && power <= max_decimal_power);
  if (digits > max_mantissa_digits || !exponent_valid || !power_valid) {
    return ParsedNumber{Extended(0), position};
  }
  Extended value = scale_by_ten(mantissa, power);
  // A minus sign on a zero mantissa gives negative zero.
  if (negative) value = -value;
  return ParsedNumber{value, position};
}

}  // namespace

InputLine read_line() {
  InputLine line;
  // The cursor shows where the next typed character goes, and only while a line is edited.
  const bool cursor_was_visible = screen.cursor_visible;
  set_cursor_visible(true);
  for (;;) {
    const KeyEvent key = wait_key();
    const std::uint8_t code = key.character_code;
    if (code == key_code::enter) break;
    if (is_printable(code)) {
      // A full line ignores further characters silently.
      if (line.length == InputLine::capacity) continue;
      const char c = static_cast<char>(code);
      line.characters[static_cast<std::size_t>(line.length++)] = c;
      write_text(std::string_view(&c, 1));
    } else if (code == key_code::backspace || key == KeyEvent{0, scan_code::left}) {
      if (line.length == 0) continue;
      --line.length;
      write_text(erase_one_cell);
    } else if (code == key_code::escape) {
      while (line.length > 0) {
        --line.length;
        write_text(erase_one_cell);
      }
    }
    // Every other key is ignored.
  }
  set_cursor_visible(cursor_was_visible);
  return line;
}

ParsedNumber parse_number(std::string_view text, int start) {
  int position = start;
  while (static_cast<std::size_t>(position) < text.size() && text[position] == blank) ++position;
  if (static_cast<std::size_t>(position) < text.size() && text[position] == '&') {
    return parse_radix_number(text, position);
  }
  return parse_decimal_number(text, position);
}

Extended input_number() {
  const InputLine line = read_line();
  end_line();
  return parse_number(line.text(), 0).value;
}

}  // namespace quadcalc
