// The x87 FPU as the oracle of the arithmetic, on x86-64 only: its own 80-bit long double
// arithmetic (precision control 64 bits, round to nearest, every exception masked and read
// back from the status flags), the operands that the differential test draws, and each case
// and table worked out by the FPU.
#pragma once

#if defined(__x86_64__)

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "support/arithmetic_cases.hpp"

namespace quadcalc::testing {

static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64);

inline long double to_long_double(Bits80 bits) {
  long double x = 0.0L;
  std::memcpy(&x, &bits.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &bits.sign_exponent, 2);
  return x;
}

inline Bits80 bits_of(long double x) {
  Bits80 bits;
  std::memcpy(&bits.significand, &x, 8);
  std::memcpy(&bits.sign_exponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
  return bits;
}

// The FPU's own operations, written out so that no library routine stands in between.
inline long double fpu_sqrt(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

inline long double fpu_round(long double x) {
  long double r;
  asm("frndint" : "=t"(r) : "0"(x));
  return r;
}

inline std::int16_t fpu_int16(long double x) {
  std::int16_t r;
  asm("fistps %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// The error number of the flags that one statement raised. to_int16 reports its invalid
// operation as 6, a division its zero by zero as 11.
inline int fpu_error(int invalid_number) {
  const int flags = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (flags & FE_INVALID) return invalid_number;
  if (flags & FE_DIVBYZERO) return 11;
  if (flags & FE_OVERFLOW) return 6;
  return 0;
}

// Precision control 64 bits, round to nearest, every exception masked, for the duration.
class FpuMode {
 public:
  FpuMode() {
    asm volatile("fnstcw %0" : "=m"(saved_));
    const std::uint16_t mode = 0x037F;
    asm volatile("fldcw %0" : : "m"(mode));
  }
  ~FpuMode() { asm volatile("fldcw %0" : : "m"(saved_)); }
  FpuMode(const FpuMode&) = delete;
  FpuMode& operator=(const FpuMode&) = delete;

 private:
  std::uint16_t saved_ = 0;
};

// Operands in the regions where rounding and range decide: ties, neighbours, subnormals of
// both formats, the edges of the Extended, Single and 16-bit ranges.
class OperandSource {
 public:
  explicit OperandSource(std::uint64_t seed) : random_(seed) {}

  std::uint64_t bits64() { return random_(); }
  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool coin() { return (random_() & 1) != 0; }

  // A significand with its integer bit and `width` significant bits in all.
  std::uint64_t significand(int width) {
    const std::uint64_t top = std::uint64_t{1} << 63;
    if (width >= 64) return top | bits64();
    const std::uint64_t low = (bits64() | 1) & ((std::uint64_t{1} << (width - 1)) - 1);
    return top | (low << (64 - width)) | (width > 1 ? std::uint64_t{1} << (64 - width) : 0);
  }
  int width() { return coin() ? 64 : uniform(1, 64); }

  Bits80 normal(int biased_exponent) {
    return {significand(width()),
            static_cast<std::uint16_t>((coin() ? 0x8000 : 0) | biased_exponent)};
  }

  Bits80 any() {
    switch (uniform(0, 11)) {
      case 0:
        return {0, static_cast<std::uint16_t>(coin() ? 0x8000 : 0)};
      case 1:  // whole numbers and halves around the 16-bit range
        return bits_of(static_cast<long double>(uniform(-140000, 140000)) / 2);
      case 2:
      case 3:
        return normal(exponent_bias + uniform(-70, 70));
      case 4:
        return normal(uniform(1, 0x7FFE));
      case 5:  // next to overflow
        return normal(0x7FFE - uniform(0, 70));
      case 6:  // next to the denormals
        return normal(uniform(1, 70));
      case 7: {  // denormal
        const int shift = uniform(1, 63);
        return {(significand(width()) >> shift) | (coin() ? 1 : 0),
                static_cast<std::uint16_t>(coin() ? 0x8000 : 0)};
      }
      case 8: {  // a Single, subnormals and the largest included
        std::uint32_t bits = static_cast<std::uint32_t>(bits64());
        if (coin()) bits &= 0x807FFFFF;
        if (uniform(0, 3) == 0) bits |= 0x7F7FFF00;
        if ((bits & 0x7F800000) == 0x7F800000) bits &= 0xFF7FFFFF;
        return bits_of(static_cast<long double>(std::bit_cast<float>(bits)));
      }
      case 9:  // around the largest Single and its rounding boundary 2^128 - 2^103
        return neighbour(bits_of(0x1p128L - 0x1p103L), 3);
      case 10:  // around the ends of the 16-bit range
        return neighbour(bits_of(coin() ? 32767.5L : -32768.5L), 3);
      default: {  // halfway between two neighbouring Singles: a tie of the store
        std::uint32_t bits = static_cast<std::uint32_t>(bits64());
        if ((bits & 0x7F800000) == 0x7F800000) bits &= 0xFF7FFFFF;
        const float low = std::bit_cast<float>(bits);
        const float high = std::bit_cast<float>(bits + 1);
        const long double high_value = std::isinf(high) ? std::copysign(0x1p128L, low) : high;
        return bits_of((static_cast<long double>(low) + high_value) / 2);
      }
    }
  }

  // A few Extended units above or below x, or x itself.
  Bits80 neighbour(Bits80 x, int reach) {
    long double value = to_long_double(x);
    const int steps = uniform(-reach, reach);
    for (int i = 0; i < std::abs(steps); ++i) {
      value = std::nextafter(value, steps < 0 ? -INFINITY : INFINITY);
    }
    if (coin()) value = -value;
    return bits_of(value);
  }

  // A second operand near the first: a few exponents below it with few bits, so that sums
  // and products land on ties; or its neighbour, so that differences cancel.
  Bits80 partner(Bits80 a) {
    const int biased = a.sign_exponent & 0x7FFF;
    switch (uniform(0, 3)) {
      case 0:
        return any();
      case 1:
        return neighbour(a, 2);
      default: {
        const int exponent = biased - uniform(0, 70);
        if (exponent < 1 || biased == 0) return any();
        return {significand(uniform(1, 64)),
                static_cast<std::uint16_t>((coin() ? 0x8000 : 0) | exponent)};
      }
    }
  }

  // The operands of one case of an operation.
  OperationCase next_case(Operation operation) {
    OperationCase c;
    c.operation = operation;
    c.a = any();
    if (operation == Operation::compare_values) {
      c.b = coin() ? neighbour(c.a, 1) : any();
    } else if (takes_two_operands(operation)) {
      c.b = coin() ? partner(c.a) : any();
    } else if (operation == Operation::power) {
      // The calculator squares; other exponents exercise the repeated squaring.
      c.exponent = coin() ? 2 : uniform(-40, 40);
    }
    return c;
  }

 private:
  std::mt19937_64 random_;
};

// power(x, y) by the FPU's multiplications in the same order: the leading binary digit of |y|
// starts the value, each further digit squares it and a 1 multiplies by x once more.
inline long double fpu_power(long double x, int y) {
  if (y == 0) return 1.0L;
  if (x == 0.0L) return x;
  const unsigned magnitude = static_cast<unsigned>(std::abs(y));
  volatile long double r = x;
  for (int bit = std::bit_width(magnitude) - 2; bit >= 0; --bit) {
    r = r * r;
    if ((magnitude >> bit) & 1u) r = r * x;
  }
  if (y < 0) r = 1.0L / r;
  return r;
}

// A case worked out by the FPU; call it inside an FpuMode.
inline Outcome fpu_outcome(const OperationCase& c) {
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile long double x = to_long_double(c.a);
  volatile long double y = to_long_double(c.b);
  volatile long double r = 0;
  switch (c.operation) {
    case Operation::add:
      r = x + y;
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(5));
    case Operation::subtract:
      r = x - y;
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(5));
    case Operation::multiply:
      r = x * y;
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(5));
    case Operation::divide:
      r = x / y;
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(11));
    case Operation::power:
      r = fpu_power(x, c.exponent);
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(5));
    case Operation::square_root:
      r = fpu_sqrt(x);
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(5));
    case Operation::round_whole:
      r = fpu_round(x);
      return outcome(bits_of(static_cast<long double>(r)), fpu_error(5));
    case Operation::to_int16: {
      volatile std::int16_t whole = fpu_int16(x);
      return outcome(bits_of(static_cast<long double>(whole)), fpu_error(6));
    }
    case Operation::store_single: {
      volatile float stored = static_cast<float>(x);
      return outcome(bits_of(static_cast<long double>(stored)), fpu_error(6));
    }
    case Operation::compare_values: {
      const int order = x < y ? -1 : (x == y ? 0 : 1);
      return outcome(bits_of(static_cast<long double>(order)), 0);
    }
  }
  return {};
}

// The table once more in long double: each statement's expression on the FPU, its store to
// float, and the flags it raised, reported at the program position the pass gives that
// statement.
constexpr long double double_constant(std::uint64_t bits) {
  return static_cast<long double>(std::bit_cast<double>(bits));
}

struct StatementFailed {
  TableStop stop;
};

// Stores a statement's value as float, or throws the statement's failure.
inline float fpu_store(long double value, int position, int invalid_number = 5) {
  volatile float stored = static_cast<float>(value);
  const int error = fpu_error(invalid_number);
  if (error != 0) throw StatementFailed{{position, error}};
  std::feclearexcept(FE_ALL_EXCEPT);
  return stored;
}

inline float fpu_whole_cm(float metres, int position) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const std::int16_t centimetres = fpu_int16(100.0L * metres);
  return fpu_store(centimetres, position, 6);
}

// The five stored steps, at five consecutive positions from the first.
inline float fpu_corner(float loop, int first_position) {
  float corner = fpu_store(static_cast<long double>(loop) / 8, first_position);
  corner = fpu_store(static_cast<long double>(corner) * corner, first_position + 1);
  corner = fpu_store(2.0L * corner, first_position + 2);
  corner = fpu_store(fpu_sqrt(corner), first_position + 3);
  return fpu_store(fpu_round(corner), first_position + 4);
}

// A table worked out by the FPU; call it inside an FpuMode.
inline TableResult fpu_table(TableCase c) {
  const float frequency = c.frequency;
  const long double point_two = double_constant(0x3FC999999999999A);
  const long double shortening = double_constant(0x3FEFEB851EB851EC);
  TableResult table;
  std::feclearexcept(FE_ALL_EXCEPT);
  try {
    float reflector = fpu_store(320.0L / frequency, 119, 11);
    float driver = fpu_store(300.0L / frequency, 120, 11);
    float director = fpu_store(296.0L / frequency, 121, 11);
    const float first_spacing = fpu_store(point_two * (300.0L / frequency), 122, 11);
    const float director_spacing = fpu_store(0.25L * (300.0L / frequency), 123, 11);
    reflector = fpu_whole_cm(reflector, 124);
    driver = fpu_whole_cm(driver, 125);
    table.stored = {std::bit_cast<std::uint32_t>(first_spacing),
                    std::bit_cast<std::uint32_t>(director_spacing)};
    table.values.push_back(bits_of(static_cast<long double>(reflector)));
    table.values.push_back(bits_of(static_cast<long double>(fpu_corner(reflector, 129))));
    table.values.push_back(bits_of(fpu_round(100.0L * first_spacing)));
    table.values.push_back(bits_of(static_cast<long double>(driver)));
    float boom = first_spacing;
    table.values.push_back(bits_of(static_cast<long double>(fpu_corner(driver, 144))));
    float row = 8;
    director = fpu_whole_cm(director, 153);
    const float limit = fpu_store(static_cast<long double>(c.element_count) - 2, 154);
    for (float index = 1; index <= limit; index = fpu_store(1.0L + index, 177)) {
      row = fpu_store(1.0L + row, 156);
      const float corner = fpu_corner(director, 157);
      // Row 26 is past the screen: the placement of the director's row refuses it.
      if (row > 25) throw StatementFailed{{162, 5}};
      table.values.push_back(bits_of(static_cast<long double>(director)));
      table.values.push_back(bits_of(static_cast<long double>(corner)));
      table.values.push_back(bits_of(fpu_round(100.0L * director_spacing)));
      boom = fpu_store(static_cast<long double>(director_spacing) + boom, 175);
      std::feclearexcept(FE_ALL_EXCEPT);
      director = fpu_store(fpu_int16(shortening * director), 176, 6);
    }
    table.values.push_back(bits_of(fpu_round(100.0L * boom)));
    table.stored.push_back(std::bit_cast<std::uint32_t>(boom));
    table.stored.push_back(std::bit_cast<std::uint32_t>(director));
  } catch (const StatementFailed& failed) {
    table.stop = failed.stop;
  }
  return table;
}

}  // namespace quadcalc::testing

#endif
