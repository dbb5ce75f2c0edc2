// Extended values that tests spell out, and how a failing test shows them.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "runtime/extended.hpp"

namespace quadcalc::testing {

// The IEEE double value, exactly.
inline Extended from_double(double value) {
  return Extended::from_double_bits(std::bit_cast<std::uint64_t>(value));
}

inline Extended single(float value) {
  return Extended(Single{value});
}

// Exact: at most 64 bits.
inline Extended from_unsigned(std::uint64_t n) {
  Extended x;
  mpfr_set_uj(x.raw(), n, MPFR_RNDN);
  return x;
}

inline Extended quotient(int a, int b) {
  return Extended(a) / Extended(b);
}

inline Extended power_of_two(long exponent) {
  Extended x;
  mpfr_set_ui_2exp(x.raw(), 1, exponent, MPFR_RNDN);
  return x;
}

inline Extended negative_zero() {
  return -Extended();
}

// The Extended nearest to a decimal text, as an unstored expression result can carry it.
inline Extended nearest_extended(const char* decimal) {
  Extended x;
  mpfr_set_str(x.raw(), decimal, 10, MPFR_RNDN);
  return x;
}

// The Extended one unit in the last place below or above x.
inline Extended next_below(const Extended& x) {
  Extended result = x;
  mpfr_nextbelow(result.raw());
  return result;
}
inline Extended next_above(const Extended& x) {
  Extended result = x;
  mpfr_nextabove(result.raw());
  return result;
}

// Equal values and, for zeros, the same sign.
inline bool identical(const Extended& a, const Extended& b) {
  return mpfr_equal_p(a.raw(), b.raw()) && mpfr_signbit(a.raw()) == mpfr_signbit(b.raw());
}

inline std::string describe(const Extended& x) {
  char text[64];
  mpfr_snprintf(text, sizeof text, "%.25Rg", x.raw());
  return text;
}

}  // namespace quadcalc::testing
