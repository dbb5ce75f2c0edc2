#include "runtime/decimal.hpp"

namespace quadcalc {
namespace {

// Powers of ten up to this one are exact in 64 bits and used as they are.
constexpr int max_exact_power = 18;

const Extended log10_of_2 = [] {
  Extended result(2);
  mpfr_log10(result.raw(), result.raw(), MPFR_RNDN);
  return result;
}();

// 10^15 as a whole number: the lower end of the window of sixteen-digit values.
const Extended window_start = [] {
  Extended result;
  mpfr_ui_pow_ui(result.raw(), 10, significant_decimal_digits - 1, MPFR_RNDN);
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

// The nearest integer to e2 x log10(2), where magnitude = s x 2^e2 with 1 <= s < 2.
long decimal_exponent_estimate(const Extended& magnitude) {
  Extended estimate(static_cast<int>(mpfr_get_exp(magnitude.raw()) - 1));
  mpfr_mul(estimate.raw(), estimate.raw(), log10_of_2.raw(), MPFR_RNDN);
  mpfr_rint(estimate.raw(), estimate.raw(), MPFR_RNDN);
  return mpfr_get_si(estimate.raw(), MPFR_RNDN);
}

Extended from_unsigned(std::uint64_t n) {
  Extended x;
  mpfr_set_uj(x.raw(), n, MPFR_RNDN);  // exact: at most 64 bits
  return x;
}

std::uint64_t exact_power_of_ten(int n) {
  std::uint64_t p = 1;
  for (int k = 0; k < n; ++k) p *= 10;
  return p;
}

// 10^n for n above the exact powers, the way a coprocessor forms it from the base-2
// exponential: x = n log2(10) = i + f with 0 <= f < 1, 2^f as the square of 2^(f/2), whose
// argument stays within the range of the coprocessor's 2^x - 1. Each step is rounded to 64
// bits. The scaling by 2^i is returned apart, so that it is applied exactly after the
// mantissa has been multiplied or divided.
struct BinaryPower {
  Extended significand;  // 2^f
  long exponent = 0;     // i
};

BinaryPower binary_power_of_ten(int n) {
  Extended log2_of_ten;
  mpfr_set_ui(log2_of_ten.raw(), 10, MPFR_RNDN);
  mpfr_log2(log2_of_ten.raw(), log2_of_ten.raw(), MPFR_RNDN);
  const Extended x = Extended(n) * log2_of_ten;
  Extended whole;
  mpfr_floor(whole.raw(), x.raw());
  const Extended half_fraction = (x - whole) / Extended(2);  // both steps exact
  Extended root;
  mpfr_exp2m1(root.raw(), half_fraction.raw(), MPFR_RNDN);
  root = root + Extended(1);
  return BinaryPower{root * root, mpfr_get_si(whole.raw(), MPFR_RNDN)};
}

}  // namespace

Decimal to_decimal(const Extended& magnitude) {
  const long d = decimal_exponent_estimate(magnitude);
  // Below 2^52 a whole number keeps every digit.
  if (d < significant_decimal_digits && mpfr_integer_p(magnitude.raw())) {
    return Decimal{mpfr_get_uj(magnitude.raw(), MPFR_RNDN), 0};
  }
  Decimal result;
  result.q = static_cast<int>(d) - (significant_decimal_digits - 1);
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

Extended scale_by_ten(std::uint64_t mantissa, int power) {
  const Extended m = from_unsigned(mantissa);
  const int magnitude = power < 0 ? -power : power;
  if (magnitude <= max_exact_power) {
    const Extended p = from_unsigned(exact_power_of_ten(magnitude));
    return power < 0 ? m / p : m * p;
  }
  const BinaryPower p = binary_power_of_ten(magnitude);
  Extended value = power < 0 ? m / p.significand : m * p.significand;
  // Exact: the result stays far inside the Extended range.
  mpfr_mul_2si(value.raw(), value.raw(), power < 0 ? -p.exponent : p.exponent, MPFR_RNDN);
  return value;
}

}  // namespace quadcalc
