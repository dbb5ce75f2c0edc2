// Every operation of the arithmetic, and the tables of the real pass, against the x87 FPU.
//
// The test computes each case a second time with the CPU's own 80-bit long double arithmetic
// (precision control 64 bits, round to nearest, every exception masked and read back from the
// status flags) and compares the results bit for bit, failures included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "calculator/calculator.hpp"
#include "runtime/extended.hpp"
#include "runtime/run_control.hpp"
#include "support/table_values.hpp"

#if defined(__x86_64__)

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace quadcalc {
namespace {

static_assert(sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64);

// The x87 memory layout: the significand with its explicit integer bit, then sign and
// exponent.
struct Bits80 {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  bool operator==(const Bits80&) const = default;
};

constexpr int exponent_bias = 16383;
constexpr int denormal_exponent = -16445;  // of the least significant bit of a denormal

long double to_long_double(Bits80 bits) {
  long double x = 0.0L;
  std::memcpy(&x, &bits.significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&x) + 8, &bits.sign_exponent, 2);
  return x;
}

Bits80 bits_of(long double x) {
  Bits80 bits;
  std::memcpy(&bits.significand, &x, 8);
  std::memcpy(&bits.sign_exponent, reinterpret_cast<const unsigned char*>(&x) + 8, 2);
  return bits;
}

Extended to_extended(Bits80 bits) {
  Extended x;
  const int biased = bits.sign_exponent & 0x7FFF;
  const bool negative = (bits.sign_exponent & 0x8000) != 0;
  if (bits.significand == 0) {
    mpfr_set_zero(x.raw(), negative ? -1 : 1);
    return x;
  }
  const long exponent = biased == 0 ? denormal_exponent : biased - exponent_bias - 63;
  mpfr_set_uj_2exp(x.raw(), bits.significand, exponent, MPFR_RNDN);  // exact: 64 bits
  if (negative) mpfr_neg(x.raw(), x.raw(), MPFR_RNDN);
  return x;
}

// The layout of an Extended value; an infinity or a NaN never reaches it in a passing case.
Bits80 bits_of(const Extended& x) {
  mpfr_srcptr v = x.raw();
  Bits80 bits;
  bits.sign_exponent = static_cast<std::uint16_t>(mpfr_signbit(v) ? 0x8000 : 0);
  if (mpfr_zero_p(v)) return bits;
  if (!mpfr_number_p(v)) {
    bits.sign_exponent |= 0x7FFF;
    bits.significand = mpfr_nan_p(v) ? 0xC000000000000000 : 0x8000000000000000;
    return bits;
  }
  const long biased = mpfr_get_exp(v) - 1 + exponent_bias;
  mpfr_t scaled;
  mpfr_init2(scaled, 64);
  mpfr_abs(scaled, v, MPFR_RNDN);
  mpfr_set_exp(scaled, 64);
  const std::uint64_t significand = mpfr_get_uj(scaled, MPFR_RNDN);
  mpfr_clear(scaled);
  if (biased >= 1) {
    bits.sign_exponent = static_cast<std::uint16_t>(bits.sign_exponent | biased);
    bits.significand = significand;
  } else {
    bits.significand = significand >> (1 - biased);
  }
  return bits;
}

std::string describe(Bits80 bits) {
  char text[64];
  std::snprintf(text, sizeof text, "%04X:%016llX", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

// The FPU's own operations, written out so that no library routine stands in between.
long double fpu_sqrt(long double x) {
  long double r;
  asm("fsqrt" : "=t"(r) : "0"(x));
  return r;
}

long double fpu_round(long double x) {
  long double r;
  asm("frndint" : "=t"(r) : "0"(x));
  return r;
}

std::int16_t fpu_int16(long double x) {
  std::int16_t r;
  asm("fistps %0" : "=m"(r) : "t"(x) : "st");
  return r;
}

// The error number of the flags that one statement raised. to_int16 reports its invalid
// operation as 6, a division its zero by zero as 11.
int fpu_error(int invalid_number) {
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

 private:
  std::mt19937_64 random_;
};

struct Tally {
  const char* name;
  long cases = 0;
  long mismatches = 0;
  long errors = 0;
  long ties = 0;
  long subnormal_results = 0;

  // Classifies the exact result of a case for its rounding to `precision` bits, with `emin`
  // the exponent (in MPFR's convention) of the smallest subnormal: a tie is an exact value
  // halfway between two neighbours.
  void note_rounding(mpfr_srcptr exact, int exact_ternary, long precision, long emin) {
    if (!mpfr_regular_p(exact)) return;
    const long available = std::min(precision, static_cast<long>(mpfr_get_exp(exact)) - emin + 1);
    if (available < 1) return;
    if (available < precision) ++subnormal_results;
    if (exact_ternary == 0 && mpfr_min_prec(exact) == available + 1) ++ties;
  }
  void note_extended_rounding(mpfr_srcptr exact, int exact_ternary) {
    note_rounding(exact, exact_ternary, 64, -16444);
  }
  // A whole-number rounding ties on a half.
  void note_whole_rounding(const Extended& x) {
    Extended doubled = x;
    mpfr_mul_2ui(doubled.raw(), doubled.raw(), 1, MPFR_RNDN);
    if (mpfr_integer_p(doubled.raw()) && !mpfr_integer_p(x.raw())) ++ties;
  }

  void count(bool matched, int error, const std::function<std::string()>& detail) {
    ++cases;
    if (error != 0) ++errors;
    if (!matched) {
      ++mismatches;
      if (mismatches <= 5) ADD_FAILURE() << name << ": " << detail();
    }
  }
  ~Tally() {
    std::printf(
        "differential %s: %ld cases compared, %ld mismatches (%ld with an error, %ld ties, %ld "
        "subnormal results)\n",
        name, cases, mismatches, errors, ties, subnormal_results);
  }
};

constexpr int operand_cases = 1'000'000;

class DifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override { start_reset(); }
  void TearDown() override { pending_error = 0; }
  FpuMode mode_;
  OperandSource source_{0x5157'4144'2026};
};

using ExtendedOperation = Extended (*)(const Extended&, const Extended&);
using FpuOperation = long double (*)(long double, long double);
using ExactOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

// Wide enough for every exact sum, difference or product whose rounding can be a tie.
class ExactValue {
 public:
  ExactValue() { mpfr_init2(value_, 256); }
  ~ExactValue() { mpfr_clear(value_); }
  ExactValue(const ExactValue&) = delete;
  ExactValue& operator=(const ExactValue&) = delete;
  mpfr_ptr raw() { return value_; }

 private:
  mpfr_t value_;
};

void compare_binary(OperandSource& source, const char* name, ExtendedOperation model,
                    FpuOperation fpu, ExactOperation exact_operation, int invalid_number) {
  Tally tally{name};
  ExactValue exact;
  for (int i = 0; i < operand_cases; ++i) {
    const Bits80 a = source.any();
    const Bits80 b = source.coin() ? source.partner(a) : source.any();
    const Extended x_model = to_extended(a);
    const Extended y_model = to_extended(b);
    tally.note_extended_rounding(
        exact.raw(), exact_operation(exact.raw(), x_model.raw(), y_model.raw(), MPFR_RNDN));
    pending_error = 0;
    const Bits80 result = bits_of(model(x_model, y_model));
    const int model_error = pending_error;
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double x = to_long_double(a);
    volatile long double y = to_long_double(b);
    volatile long double r = fpu(x, y);
    const int fpu_error_number = fpu_error(invalid_number);
    const Bits80 expected = bits_of(static_cast<long double>(r));
    tally.count(model_error == fpu_error_number && (model_error != 0 || result == expected),
                model_error, [&] {
                  return describe(a) + " , " + describe(b) + " gave " + describe(result) +
                         " error " + std::to_string(model_error) + ", the FPU " +
                         describe(expected) + " error " + std::to_string(fpu_error_number);
                });
  }
}

TEST_F(DifferentialTest, Add) {
  compare_binary(
      source_, "add", [](const Extended& a, const Extended& b) { return a + b; },
      [](long double a, long double b) { return a + b; }, mpfr_add, 5);
}

TEST_F(DifferentialTest, Subtract) {
  compare_binary(
      source_, "subtract", [](const Extended& a, const Extended& b) { return a - b; },
      [](long double a, long double b) { return a - b; }, mpfr_sub, 5);
}

TEST_F(DifferentialTest, Multiply) {
  compare_binary(
      source_, "multiply", [](const Extended& a, const Extended& b) { return a * b; },
      [](long double a, long double b) { return a * b; }, mpfr_mul, 5);
}

TEST_F(DifferentialTest, Divide) {
  compare_binary(
      source_, "divide", [](const Extended& a, const Extended& b) { return a / b; },
      [](long double a, long double b) { return a / b; }, mpfr_div, 11);
}

// power(x, y) by the FPU's multiplications in the same order: the leading binary digit of |y|
// starts the value, each further digit squares it and a 1 multiplies by x once more.
long double fpu_power(long double x, int y) {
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

TEST_F(DifferentialTest, Power) {
  Tally tally{"power"};
  ExactValue exact;
  for (int i = 0; i < operand_cases; ++i) {
    const Bits80 a = source_.any();
    // The calculator squares; other exponents exercise the repeated squaring.
    const int y = source_.coin() ? 2 : source_.uniform(-40, 40);
    const Extended x_model = to_extended(a);
    if (y == 2)
      tally.note_extended_rounding(exact.raw(), mpfr_sqr(exact.raw(), x_model.raw(), MPFR_RNDN));
    pending_error = 0;
    const Bits80 result = bits_of(power(x_model, y));
    const int model_error = pending_error;
    std::feclearexcept(FE_ALL_EXCEPT);
    const Bits80 expected = bits_of(fpu_power(to_long_double(a), y));
    const int fpu_error_number = fpu_error(5);
    tally.count(model_error == fpu_error_number && (model_error != 0 || result == expected),
                model_error, [&] {
                  return describe(a) + " ^ " + std::to_string(y) + " gave " + describe(result) +
                         " error " + std::to_string(model_error) + ", the FPU " +
                         describe(expected) + " error " + std::to_string(fpu_error_number);
                });
  }
}

// The unary operations: the model's result bits and error against the FPU's.
struct UnaryOutcome {
  Bits80 result;
  int error;
  bool operator==(const UnaryOutcome&) const = default;
};

void compare_unary(OperandSource& source, const char* name,
                   const std::function<UnaryOutcome(Bits80)>& model,
                   const std::function<UnaryOutcome(Bits80)>& fpu,
                   const std::function<void(Tally&, const Extended&)>& classify) {
  Tally tally{name};
  for (int i = 0; i < operand_cases; ++i) {
    const Bits80 a = source.any();
    classify(tally, to_extended(a));
    pending_error = 0;
    const UnaryOutcome got = model(a);
    std::feclearexcept(FE_ALL_EXCEPT);
    const UnaryOutcome expected = fpu(a);
    tally.count(got.error == expected.error && (got.error != 0 || got.result == expected.result),
                got.error, [&] {
                  return describe(a) + " gave " + describe(got.result) + " error " +
                         std::to_string(got.error) + ", the FPU " + describe(expected.result) +
                         " error " + std::to_string(expected.error);
                });
  }
}

TEST_F(DifferentialTest, SquareRoot) {
  compare_unary(
      source_, "square_root",
      [](Bits80 a) {
        const Bits80 result = bits_of(square_root(to_extended(a)));
        return UnaryOutcome{result, pending_error};
      },
      [](Bits80 a) {
        volatile long double r = fpu_sqrt(to_long_double(a));
        return UnaryOutcome{bits_of(static_cast<long double>(r)), fpu_error(5)};
      },
      // A root is never a tie, and the root of a denormal is normal.
      [](Tally&, const Extended&) {});
}

TEST_F(DifferentialTest, RoundWhole) {
  compare_unary(
      source_, "round_whole",
      [](Bits80 a) {
        const Bits80 result = bits_of(round_whole(to_extended(a)));
        return UnaryOutcome{result, pending_error};
      },
      [](Bits80 a) {
        volatile long double r = fpu_round(to_long_double(a));
        return UnaryOutcome{bits_of(static_cast<long double>(r)), fpu_error(5)};
      },
      [](Tally& tally, const Extended& x) { tally.note_whole_rounding(x); });
}

TEST_F(DifferentialTest, ToInt16) {
  compare_unary(
      source_, "to_int16",
      [](Bits80 a) {
        const std::int16_t result = to_int16(to_extended(a));
        return UnaryOutcome{bits_of(static_cast<long double>(result)), pending_error};
      },
      [](Bits80 a) {
        volatile std::int16_t r = fpu_int16(to_long_double(a));
        return UnaryOutcome{bits_of(static_cast<long double>(r)), fpu_error(6)};
      },
      [](Tally& tally, const Extended& x) { tally.note_whole_rounding(x); });
}

TEST_F(DifferentialTest, StoreSingle) {
  compare_unary(
      source_, "store_single",
      [](Bits80 a) {
        Single variable{1.0f};
        store_single(variable, to_extended(a));
        return UnaryOutcome{bits_of(static_cast<long double>(variable.value)), pending_error};
      },
      [](Bits80 a) {
        volatile float r = static_cast<float>(to_long_double(a));
        const int error = fpu_error(6);
        // A failing store leaves the variable as it was.
        return UnaryOutcome{bits_of(error != 0 ? 1.0L : static_cast<long double>(r)), error};
      },
      // The smallest subnormal Single is 2^-149, 0.1 x 2^-148 in MPFR's convention.
      [](Tally& tally, const Extended& x) { tally.note_rounding(x.raw(), 0, 24, -148); });
}

TEST_F(DifferentialTest, CompareValues) {
  Tally tally{"compare_values"};
  for (int i = 0; i < operand_cases; ++i) {
    const Bits80 a = source_.any();
    const Bits80 b = source_.coin() ? source_.neighbour(a, 1) : source_.any();
    const Comparison got = compare_values(to_extended(a), to_extended(b));
    const long double x = to_long_double(a);
    const long double y = to_long_double(b);
    const Comparison expected =
        x < y ? Comparison::less : (x == y ? Comparison::equal : Comparison::greater);
    tally.count(got == expected, 0, [&] { return describe(a) + " vs " + describe(b); });
  }
}

// The table once more in long double: each statement's expression on the FPU, its store to
// float, and the flags it raised, reported at the program position the pass gives that statement.
constexpr long double double_constant(std::uint64_t bits) {
  return static_cast<long double>(std::bit_cast<double>(bits));
}

using testing::TableStop;

struct FpuTable {
  std::vector<Bits80> values;  // in the order of table_values
  // The stored Singles that the printed whole numbers may hide: both spacings once the table
  // has printed, then the boom length and the director after the last one.
  std::vector<std::uint32_t> stored;
  std::optional<TableStop> stop;
};

struct StatementFailed {
  TableStop stop;
};

// Stores a statement's value as float, or throws the statement's failure.
float fpu_store(long double value, int position, int invalid_number = 5) {
  volatile float stored = static_cast<float>(value);
  const int error = fpu_error(invalid_number);
  if (error != 0) throw StatementFailed{{position, error}};
  std::feclearexcept(FE_ALL_EXCEPT);
  return stored;
}

float fpu_whole_cm(float metres, int position) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const std::int16_t centimetres = fpu_int16(100.0L * metres);
  return fpu_store(centimetres, position, 6);
}

// The five stored steps, at five consecutive positions from the first.
float fpu_corner(float loop, int first_position) {
  float corner = fpu_store(static_cast<long double>(loop) / 8, first_position);
  corner = fpu_store(static_cast<long double>(corner) * corner, first_position + 1);
  corner = fpu_store(2.0L * corner, first_position + 2);
  corner = fpu_store(fpu_sqrt(corner), first_position + 3);
  return fpu_store(fpu_round(corner), first_position + 4);
}

FpuTable fpu_dimensions(float frequency, float element_count) {
  const long double point_two = double_constant(0x3FC999999999999A);
  const long double shortening = double_constant(0x3FEFEB851EB851EC);
  FpuTable table;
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
    const float limit = fpu_store(static_cast<long double>(element_count) - 2, 154);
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

// The real table step, run in-process, against the FPU.
void compare_tables(Tally& tally, float frequency, float element_count) {
  const TableOutcome got = calculate_table(Single{frequency}, Single{element_count});
  const std::optional<TableStop> got_stop = testing::table_stop(got);
  const FpuTable expected = fpu_dimensions(frequency, element_count);
  std::vector<Bits80> got_bits;
  for (const double value : testing::table_values(got))
    got_bits.push_back(bits_of(static_cast<long double>(value)));
  // The pass leaves its variables as they were at its end.
  std::vector<std::uint32_t> got_stored;
  if (!got.rows.empty()) {
    got_stored = {single_bits(variables.first_spacing), single_bits(variables.director_spacing)};
  }
  if (got.boom_cm) {
    got_stored.push_back(single_bits(variables.boom_length));
    got_stored.push_back(single_bits(variables.director_loop));
  }
  tally.count(
      got_bits == expected.values && got_stored == expected.stored && got_stop == expected.stop,
      got_stop ? got_stop->error_number : 0, [&] {
        char text[200];
        std::snprintf(text, sizeof text,
                      "F = %.9g, N = %.9g: %zu values, stop %d/%d, stored Singles %s; the FPU "
                      "%zu values, stop %d/%d",
                      static_cast<double>(frequency), static_cast<double>(element_count),
                      got_bits.size(), got_stop ? got_stop->position : 0,
                      got_stop ? got_stop->error_number : 0,
                      got_stored == expected.stored ? "alike" : "different", expected.values.size(),
                      expected.stop ? expected.stop->position : 0,
                      expected.stop ? expected.stop->error_number : 0);
        return std::string(text);
      });
}

TEST_F(DifferentialTest, DimensionTables) {
  Tally tally{"dimension tables"};
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> magnitude(0.0, 7.0);
  std::uniform_real_distribution<float> fraction(0.0f, 19.0f);
  for (int i = 0; i < 100'000; ++i) {
    const float frequency = static_cast<float>(std::pow(10.0, magnitude(random))) *
                            ((random() & 1) != 0 ? -1.0f : 1.0f);
    const float count = (random() & 1) != 0 ? static_cast<float>(random() % 20) : fraction(random);
    compare_tables(tally, frequency, count);
  }
}

TEST_F(DifferentialTest, DimensionTablesOfSmallFrequencies) {
  // Below 1 MHz the reflector leaves the 16-bit range and, lower still, the Single range.
  Tally tally{"dimension tables below 1 MHz"};
  std::mt19937_64 random(1222);
  std::uniform_real_distribution<double> magnitude(-46.0, 0.0);
  for (int i = 0; i < 20'000; ++i) {
    float frequency = static_cast<float>(std::pow(10.0, magnitude(random)));
    if ((random() & 1) != 0) frequency = -frequency;
    if (i % 100 == 0) frequency = (random() & 1) != 0 ? 0.0f : -0.0f;
    if (i % 7 == 0) {
      // The last frequencies that fail and the first that pass, of either sign.
      const float boundaries[] = {0.97657734f, 0.9765774f, -0.97654754f, -0.9765476f};
      frequency = boundaries[random() % 4];
      for (int step = static_cast<int>(random() % 3); step > 0; --step) {
        frequency = std::nextafter(frequency, (random() & 1) != 0 ? 0.0f : frequency * 2);
      }
    }
    compare_tables(tally, frequency, static_cast<float>(random() % 20));
  }
}

}  // namespace
}  // namespace quadcalc

#else

TEST(DifferentialTest, AgainstTheX87) {
  GTEST_SKIP() << "the differential test compares with the x87 FPU and runs on x86-64 only";
}

#endif
