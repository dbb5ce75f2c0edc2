// Powers of ten: the decimal digits of a number for printing, and the scaling of a typed
// mantissa by its power of ten.
#pragma once

#include <cstdint>

#include "runtime/extended.hpp"

namespace quadcalc {

// A number is printed with this many significant digits.
inline constexpr int significant_decimal_digits = 16;

// A magnitude as digits x 10^q, with no leading zero in digits.
struct Decimal {
  std::uint64_t digits = 0;
  int q = 0;
};

// A positive normal magnitude to sixteen significant digits, ties to even; a rounding that
// carries up to 10^16 gives seventeen. A whole number below 10^16 keeps every digit.
Decimal to_decimal(const Extended& magnitude);

// mantissa x 10^power, or mantissa / 10^-power when the power is negative, rounded to 64 bits
// the way a coprocessor forms it; |power| is at most a few hundred.
Extended scale_by_ten(std::uint64_t mantissa, int power);

}  // namespace quadcalc
