#include "console/number_format.hpp"

#include <cstdint>

#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

constexpr int significant_digits = 16;
// A rounding that carries up to 10^16 gives one digit more.
constexpr int longest_digit_string = significant_digits + 1;
constexpr int exponent_digits = 3;
// The fixed form covers q from -16 to 0; beyond, the exponent form is used.
constexpr int lowest_fixed_exponent = -16;
// MPFR writes a value as 0.1xxx times 2^e; the smallest normal Extended, 2^-16382, has
// e = -16381, and anything below it is a denormal.
constexpr mpfr_exp_t lowest_normal_exponent = -16381;

const Extended log10_of_2 = [] {
  Extended result(2);
  mpfr_log10(result.raw(), result.raw(), MPFR_RNDN);
  return result;
}();

// 10^15 as a whole number: the lower end of the window of sixteen-digit values.
const Extended window_start = [] {
  Extended result;
  mpfr_ui_pow_ui(result.raw(), 10, significant_digits - 1, MPFR_RNDN);
  return result;
}();

// 10^k for the extreme Extended magnitudes reaches about 10^4946, beyond the Extended range,
// so the scaling runs with MPFR's widest exponents; only the precision and rounding matter.
class WideExponents {
 public:
  WideExponents() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(mpfr_get_emin_min());
    mpfr_set_emax(mpfr_get_emax_max());
  }
  ~WideExponents() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }
  WideExponents(const WideExponents&) = delete;
  WideExponents& operator=(const WideExponents&) = delete;

 private:
  mpfr_exp_t emin_;
  mpfr_exp_t emax_;
};

// The magnitude shown is digits x 10^q, with no leading zero in digits.
struct Decimal {
  std::uint64_t digits = 0;
  int q = 0;
};

int digit_count(std::uint64_t value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

// The nearest integer to e2 x log10(2), where magnitude = s x 2^e2 with 1 <= s < 2.
long decimal_exponent_estimate(const Extended& magnitude) {
  Extended estimate(static_cast<int>(mpfr_get_exp(magnitude.raw()) - 1));
  mpfr_mul(estimate.raw(), estimate.raw(), log10_of_2.raw(), MPFR_RNDN);
  mpfr_rint(estimate.raw(), estimate.raw(), MPFR_RNDN);
  return mpfr_get_si(estimate.raw(), MPFR_RNDN);
}

Decimal decimal_of(const Extended& magnitude) {
  const long d = decimal_exponent_estimate(magnitude);
  // Below 2^52 a whole number keeps every digit.
  if (d < significant_digits && mpfr_integer_p(magnitude.raw())) {
    return Decimal{mpfr_get_uj(magnitude.raw(), MPFR_RNDN), 0};
  }
  Decimal result;
  result.q = static_cast<int>(d) - (significant_digits - 1);
  Extended y;
  {
    const WideExponents wide;
    // Exact for 10^0 to 10^18, correctly rounded to 64 bits beyond.
    Extended power_of_ten(10);
    mpfr_pow_si(power_of_ten.raw(), power_of_ten.raw(), -result.q, MPFR_RNDN);
    mpfr_mul(y.raw(), magnitude.raw(), power_of_ten.raw(), MPFR_RNDN);
  }
  if (mpfr_less_p(y.raw(), window_start.raw())) {
    mpfr_mul_ui(y.raw(), y.raw(), 10, MPFR_RNDN);
    --result.q;
  }
  // Ties go to the even neighbour; a carry to 10^16 gives seventeen digits.
  mpfr_rint(y.raw(), y.raw(), MPFR_RNDN);
  result.digits = mpfr_get_uj(y.raw(), MPFR_RNDN);
  return result;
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
  if (!mpfr_number_p(value.raw())) raise_error(6, position);

  NumberText text;
  TextBuilder out(text);
  Decimal decimal;
  if (mpfr_zero_p(value.raw()) || mpfr_get_exp(value.raw()) < lowest_normal_exponent) {
    out.put(' ');  // zero never shows a minus sign, and a denormal prints as zero
  } else {
    out.put(mpfr_signbit(value.raw()) ? '-' : ' ');
    Extended magnitude;
    mpfr_abs(magnitude.raw(), value.raw(), MPFR_RNDN);
    decimal = decimal_of(magnitude);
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
