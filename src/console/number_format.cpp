#include "console/number_format.hpp"

#include <cstdint>

#include "console/text_screen.hpp"
#include "runtime/decimal.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

// A rounding that carries up to 10^16 gives one digit more.
constexpr int longest_digit_string = significant_decimal_digits + 1;
constexpr int exponent_digits = 3;
// The fixed form covers q from -16 to 0; beyond, the exponent form is used.
constexpr int lowest_fixed_exponent = -16;

int digit_count(std::uint64_t value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

class TextBuilder {
 public:
  explicit TextBuilder(NumberText& text) : text_(text) { text_.length = 0; }
  void put(char character) { text_.characters[text_.length++] = character; }
  void put_digits(const char* digits, int count) {
    for (int i = 0; i < count; ++i) put(digits[i]);
  }

 private:
  NumberText& text_;
};

void put_exponent(TextBuilder& out, int p) {
  out.put('E');
  out.put(p > 0 ? '+' : '-');
  unsigned magnitude = static_cast<unsigned>(p > 0 ? p : -p);
  char digits[8];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || count < exponent_digits);
  while (count > 0) out.put(digits[--count]);
}

}  // namespace

NumberText format_number(const Extended& value, int position) {
  if (!is_finite(value)) raise_error(6, position);

  NumberText text;
  TextBuilder out(text);
  Decimal decimal;
  if (is_zero(value) || is_denormal(value)) {
    out.put(' ');  // zero never shows a minus sign, and a denormal prints as zero
  } else {
    out.put(sign_bit(value) ? '-' : ' ');
    decimal = to_decimal(magnitude(value));
  }

  char digits[longest_digit_string];
  const int n = digit_count(decimal.digits);
  std::uint64_t rest = decimal.digits;
  for (int i = n - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  }

  const bool fixed_form = decimal.q <= 0 && decimal.q >= lowest_fixed_exponent;
  // In the fixed form the point stands before the last -q digits; in the exponent form it
  // follows the first digit. A text without a point keeps all its zeros.
  const int before_point = fixed_form ? n + decimal.q : 1;
  int after_point = n - before_point;
  while (after_point > 0 && digits[before_point + after_point - 1] == '0') --after_point;

  out.put_digits(digits, before_point);
  if (after_point > 0) {
    out.put('.');
    out.put_digits(digits + before_point, after_point);
  }
  if (!fixed_form) put_exponent(out, n - 1 + decimal.q);
  out.put(' ');
  return text;
}

void print_number(const Extended& value, int position) {
  const NumberText text = format_number(value, position);
  print_text(text.view());
}

}  // namespace quadcalc
