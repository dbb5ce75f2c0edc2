#include "runtime/extended.hpp"

#include <bit>
#include <cmath>

#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

// MPFR writes a value as 0.1xxx times 2^e, so the x87 range 2^-16445 (the smallest denormal)
// to just below 2^16384 is emin -16444, emax 16384.
constexpr mpfr_exp_t extended_emin = -16444;
constexpr mpfr_exp_t extended_emax = 16384;

// The start reset sets the range; setting it as the program is loaded as well lets code that
// computes without a start reset, as unit tests do, rely on it too.
[[maybe_unused]] const bool mode_set_at_load = (set_arithmetic_mode(), true);

// Every result is rounded once to 64 bits and then brought to the precision that a denormal
// of the x87 format has; the ternary value makes that second step a correct single rounding.
void finish(Extended& result, int ternary) {
  mpfr_subnormalize(result.raw(), ternary, MPFR_RNDN);
  if (mpfr_inf_p(result.raw())) {
    record_error(6);
  } else if (mpfr_nan_p(result.raw())) {
    record_error(5);
  }
}

}  // namespace

std::uint32_t single_bits(Single x) {
  return std::bit_cast<std::uint32_t>(x.value);
}
Single single_from_bits(std::uint32_t bits) {
  return Single{std::bit_cast<float>(bits)};
}

void Extended::init() noexcept {
  mpfr_custom_init(limbs_, precision);
  mpfr_custom_init_set(value_, MPFR_ZERO_KIND, 0, precision, limbs_);
}

Extended::Extended() noexcept {
  init();
}

Extended::Extended(int constant) noexcept {
  init();
  mpfr_set_si(value_, constant, MPFR_RNDN);
}

Extended::Extended(Single variable) noexcept {
  init();
  mpfr_set_flt(value_, variable.value, MPFR_RNDN);
}

Extended::Extended(const Extended& other) noexcept {
  init();
  mpfr_set(value_, other.value_, MPFR_RNDN);
}

Extended& Extended::operator=(const Extended& other) noexcept {
  if (this != &other) mpfr_set(value_, other.value_, MPFR_RNDN);
  return *this;
}

Extended Extended::from_double_bits(std::uint64_t bits) noexcept {
  const bool negative = (bits >> 63) != 0;
  const auto biased_exponent = static_cast<long>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  Extended result;
  if (biased_exponent == 0x7FF) {
    if (fraction != 0) {
      mpfr_set_nan(result.value_);
    } else {
      mpfr_set_inf(result.value_, negative ? -1 : 1);
    }
    return result;
  }
  // A normal double is (2^52 + fraction) x 2^(e - 1075); a denormal is fraction x 2^-1074.
  const std::uint64_t significand =
      biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const long exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;
  mpfr_set_uj_2exp(result.value_, significand, exponent, MPFR_RNDN);  // exact: 53 bits
  if (negative) mpfr_neg(result.value_, result.value_, MPFR_RNDN);
  return result;
}

void set_arithmetic_mode() {
  mpfr_set_emin(extended_emin);
  mpfr_set_emax(extended_emax);
}

Extended operator+(const Extended& a, const Extended& b) {
  Extended result;
  finish(result, mpfr_add(result.raw(), a.raw(), b.raw(), MPFR_RNDN));
  return result;
}

Extended operator-(const Extended& a, const Extended& b) {
  Extended result;
  finish(result, mpfr_sub(result.raw(), a.raw(), b.raw(), MPFR_RNDN));
  return result;
}

Extended operator*(const Extended& a, const Extended& b) {
  Extended result;
  finish(result, mpfr_mul(result.raw(), a.raw(), b.raw(), MPFR_RNDN));
  return result;
}

Extended operator/(const Extended& a, const Extended& b) {
  Extended result;
  // Zero divided by zero is reported as a division by zero too, not as an invalid operation.
  if (mpfr_zero_p(b.raw())) record_error(11);
  finish(result, mpfr_div(result.raw(), a.raw(), b.raw(), MPFR_RNDN));
  return result;
}

void store_single(Single& variable, const Extended& x) {
  if (pending_error != 0) return;
  if (!mpfr_number_p(x.raw())) {
    record_error(6);
    return;
  }
  // mpfr_get_flt rounds correctly, subnormals included, but overflows to infinity silently.
  const float rounded = mpfr_get_flt(x.raw(), MPFR_RNDN);
  if (std::isinf(rounded)) {
    record_error(6);
    return;
  }
  variable.value = rounded;
}

std::int16_t to_int16(const Extended& x) {
  static const Extended lowest = Extended(-65537) / Extended(2);  // -32768.5 exactly
  static const Extended beyond = Extended(65535) / Extended(2);   //  32767.5 exactly
  if (!mpfr_number_p(x.raw()) || mpfr_less_p(x.raw(), lowest.raw()) ||
      mpfr_greaterequal_p(x.raw(), beyond.raw())) {
    record_error(6);
    return 0;
  }
  Extended whole;
  mpfr_rint(whole.raw(), x.raw(), MPFR_RNDN);
  return static_cast<std::int16_t>(mpfr_get_si(whole.raw(), MPFR_RNDN));
}

Extended round_whole(const Extended& x) {
  Extended result;
  mpfr_rint(result.raw(), x.raw(), MPFR_RNDN);  // ties to even, keeps the sign of a zero
  return result;
}

Extended square_root(const Extended& x) {
  Extended result;
  if (mpfr_sgn(x.raw()) < 0) {
    record_error(5);
    mpfr_set_nan(result.raw());
    return result;
  }
  finish(result, mpfr_sqrt(result.raw(), x.raw(), MPFR_RNDN));
  return result;
}

Extended power(const Extended& x, int y) {
  if (y == 0) return Extended(1);
  if (mpfr_zero_p(x.raw())) return x;
  const unsigned magnitude = y < 0 ? 0u - static_cast<unsigned>(y) : static_cast<unsigned>(y);
  Extended r = x;
  for (int bit = std::bit_width(magnitude) - 2; bit >= 0; --bit) {
    r = r * r;
    if ((magnitude >> bit) & 1u) r = r * x;
  }
  if (y < 0) r = Extended(1) / r;
  return r;
}

Extended magnitude(const Extended& x) {
  Extended result;
  mpfr_abs(result.raw(), x.raw(), MPFR_RNDN);
  return result;
}

Extended operator-(const Extended& x) {
  Extended result;
  mpfr_neg(result.raw(), x.raw(), MPFR_RNDN);
  return result;
}

double to_double(const Extended& x) {
  return mpfr_get_d(x.raw(), MPFR_RNDN);
}

Comparison compare_values(const Extended& a, const Extended& b) {
  const int order = mpfr_cmp(a.raw(), b.raw());
  if (order < 0) return Comparison::less;
  if (order > 0) return Comparison::greater;
  return Comparison::equal;
}

}  // namespace quadcalc
