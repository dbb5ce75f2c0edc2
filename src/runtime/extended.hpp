// The two numeric types of the program and every arithmetic operation on them.
//
// Extended is the x87 80-bit format (64-bit significand, 15-bit exponent, gradual underflow)
// modelled on GNU MPFR, so that results are bit-identical on every host: no code path uses the
// host's long double. Single is IEEE binary32. Operations that fail record their error number
// with record_error (run_control.hpp) and give no usable result.
#pragma once

#include <gmp.h>

#include <cstdint>
// Declares MPFR's intmax_t functions (mpfr_set_uj_2exp among them).
#define MPFR_USE_INTMAX_T 1
#include <mpfr.h>

namespace quadcalc {

// A numeric variable of the calculator. It has no arithmetic of its own: every expression is
// formed in Extended, and only store_single writes a Single.
struct Single {
  float value = 0.0f;
};

std::uint32_t single_bits(Single x);
Single single_from_bits(std::uint32_t bits);

class Extended {
 public:
  static constexpr mpfr_prec_t precision = 64;

  Extended() noexcept;                 // +0
  Extended(int constant) noexcept;     // exact: any int fits the 64-bit significand
  Extended(Single variable) noexcept;  // widened exactly
  Extended(const Extended& other) noexcept;
  Extended& operator=(const Extended& other) noexcept;
  ~Extended() = default;

  // The IEEE double with these bits, loaded exactly (0.2 is 0x3FC999999999999A).
  static Extended from_double_bits(std::uint64_t bits) noexcept;

  mpfr_ptr raw() noexcept { return value_; }
  mpfr_srcptr raw() const noexcept { return value_; }

 private:
  void init() noexcept;

  // The significand lives inside the object, so an Extended never allocates.
  mp_limb_t limbs_[(precision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS];
  mpfr_t value_;
};

// The arithmetic mode: 64-bit significand, ties to even, the x87 exponent range with gradual
// underflow. Set at start and again by the error report. MPFR keeps the exponent range per
// thread, so the calculator computes on the thread that set it.
void set_arithmetic_mode();

// Each result is rounded once to 64 bits. Overflow records 6; division by zero (also 0/0) 11.
Extended operator+(const Extended& a, const Extended& b);
Extended operator-(const Extended& a, const Extended& b);
Extended operator*(const Extended& a, const Extended& b);
Extended operator/(const Extended& a, const Extended& b);

// Rounds to the 24-bit significand (subnormals allowed). A magnitude that rounds beyond the
// largest Single records 6 and leaves the variable unchanged; so does any store once an earlier
// operation of the statement has failed.
void store_single(Single& variable, const Extended& x);

// The nearest whole number, ties to even; outside [-32768.5, 32767.5) records 6 and gives 0.
std::int16_t to_int16(const Extended& x);

// The nearest whole number, ties to even, kept in Extended with the sign of x (-0.3 gives -0).
Extended round_whole(const Extended& x);

// Correctly rounded; the root of -0 is -0; below zero records 5.
Extended square_root(const Extended& x);

// x to a whole-number power by repeated squaring; fails only through its multiplications.
Extended power(const Extended& x, int y);

// What a value is, for printing it.
inline bool is_finite(const Extended& x) {
  return mpfr_number_p(x.raw()) != 0;
}
inline bool is_zero(const Extended& x) {
  return mpfr_zero_p(x.raw()) != 0;
}
// Below the smallest normal Extended, 2^-16382, which is 0.1 x 2^-16381 in MPFR's convention.
inline bool is_denormal(const Extended& x) {
  return mpfr_regular_p(x.raw()) && mpfr_get_exp(x.raw()) < -16381;
}
inline bool sign_bit(const Extended& x) {
  return mpfr_signbit(x.raw()) != 0;
}
Extended magnitude(const Extended& x);
// Exact: only the sign changes (a minus on zero gives -0).
Extended operator-(const Extended& x);

// The nearest double. Exact for every number the table prints: whole numbers of at most 31
// significant bits (a Single times 100, rounded).
double to_double(const Extended& x);

enum class Comparison { less, equal, greater };
Comparison compare_values(const Extended& a, const Extended& b);

}  // namespace quadcalc
