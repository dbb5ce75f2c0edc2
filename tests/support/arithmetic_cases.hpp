// Cases of the arithmetic and of the table step, and what the program's own code makes of them,
// in a form that any processor computes and compares alike: an 80-bit value is its sign and
// exponent and its 64-bit significand, converted through MPFR only.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/calculator.hpp"
#include "runtime/extended.hpp"
#include "runtime/run_control.hpp"
#include "support/table_values.hpp"

namespace quadcalc::testing {

// The x87 memory layout: the significand with its explicit integer bit, then sign and
// exponent.
struct Bits80 {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  bool operator==(const Bits80&) const = default;
};

constexpr int exponent_bias = 16383;
constexpr int denormal_exponent = -16445;  // of the least significant bit of a denormal

inline Extended to_extended(Bits80 bits) {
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
inline Bits80 bits_of(const Extended& x) {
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

// Every double is exact in the 80-bit format, the sign of zero included.
inline Bits80 bits_of_double(double x) {
  Extended value;
  mpfr_set_d(value.raw(), x, MPFR_RNDN);
  return bits_of(value);
}

inline std::string describe(Bits80 bits) {
  char text[64];
  std::snprintf(text, sizeof text, "%04X:%016llX", bits.sign_exponent,
                static_cast<unsigned long long>(bits.significand));
  return text;
}

inline std::optional<Bits80> parse_bits80(const std::string& text) {
  unsigned sign_exponent = 0;
  unsigned long long significand = 0;
  int end = 0;
  if (std::sscanf(text.c_str(), "%4X:%16llX%n", &sign_exponent, &significand, &end) != 2 ||
      static_cast<std::size_t>(end) != text.size()) {
    return std::nullopt;
  }
  return Bits80{significand, static_cast<std::uint16_t>(sign_exponent)};
}

enum class Operation {
  add,
  subtract,
  multiply,
  divide,
  power,
  square_root,
  round_whole,
  to_int16,
  store_single,
  compare_values,
};

constexpr std::array<Operation, 10> all_operations = {
    Operation::add,          Operation::subtract,       Operation::multiply,    Operation::divide,
    Operation::power,        Operation::square_root,    Operation::round_whole, Operation::to_int16,
    Operation::store_single, Operation::compare_values,
};

inline const char* operation_name(Operation operation) {
  constexpr std::array<const char*, 10> names = {
      "add",         "subtract",    "multiply", "divide",       "power",
      "square_root", "round_whole", "to_int16", "store_single", "compare_values"};
  return names[static_cast<std::size_t>(operation)];
}

inline std::optional<Operation> operation_named(std::string_view name) {
  for (const Operation operation : all_operations)
    if (name == operation_name(operation)) return operation;
  return std::nullopt;
}

inline bool takes_two_operands(Operation operation) {
  return operation <= Operation::divide || operation == Operation::compare_values;
}

// One use of an operation: a and, for the binary ones and the comparison, b; for power, the
// whole-number exponent.
struct OperationCase {
  Operation operation = Operation::add;
  Bits80 a;
  Bits80 b;
  int exponent = 0;
};

// Appended word by word: GCC 12 warns (-Wrestrict, falsely) about " " + a std::string once
// inlined at -O2 and above.
inline std::string describe(const OperationCase& c) {
  std::string text(operation_name(c.operation));
  const auto add_word = [&text](const std::string& word) {
    text += ' ';
    text += word;
  };
  add_word(describe(c.a));
  if (takes_two_operands(c.operation)) add_word(describe(c.b));
  if (c.operation == Operation::power) add_word(std::to_string(c.exponent));
  return text;
}

// What an operation gave: the value in the 80-bit format (a whole number for to_int16, the
// stored Single widened for store_single, -1, 0 or 1 for the comparison) and the error number.
// A failed operation gives no usable value, so none is kept.
struct Outcome {
  Bits80 result;
  int error = 0;
  bool operator==(const Outcome&) const = default;
};

inline std::string describe(const Outcome& outcome) {
  return outcome.error != 0 ? "error " + std::to_string(outcome.error) : describe(outcome.result);
}

inline Bits80 bits_of_integer(long value) {
  Extended x;
  mpfr_set_si(x.raw(), value, MPFR_RNDN);
  return bits_of(x);
}

inline Outcome outcome(Bits80 result, int error) {
  return {error != 0 ? Bits80{} : result, error};
}

// The program's own arithmetic on a case.
inline Outcome model_outcome(const OperationCase& c) {
  const Extended x = to_extended(c.a);
  const Extended y = to_extended(c.b);
  pending_error = 0;
  Bits80 result;
  switch (c.operation) {
    case Operation::add:
      result = bits_of(x + y);
      break;
    case Operation::subtract:
      result = bits_of(x - y);
      break;
    case Operation::multiply:
      result = bits_of(x * y);
      break;
    case Operation::divide:
      result = bits_of(x / y);
      break;
    case Operation::power:
      result = bits_of(power(x, c.exponent));
      break;
    case Operation::square_root:
      result = bits_of(square_root(x));
      break;
    case Operation::round_whole:
      result = bits_of(round_whole(x));
      break;
    case Operation::to_int16:
      result = bits_of_integer(to_int16(x));
      break;
    case Operation::store_single: {
      Single variable{1.0f};
      store_single(variable, x);
      result = bits_of(Extended{variable});
      break;
    }
    case Operation::compare_values: {
      const Comparison order = compare_values(x, y);
      result = bits_of_integer(order == Comparison::less ? -1 : order == Comparison::equal ? 0 : 1);
      break;
    }
  }
  const int error = pending_error;
  pending_error = 0;
  return outcome(result, error);
}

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

// Where a case's rounding decides: an exact result halfway between two neighbours, or one
// that lands among the subnormals of the format it is rounded to.
struct Rounding {
  bool tie = false;
  bool subnormal = false;
};

// `emin` is the exponent (in MPFR's convention) of the smallest subnormal.
inline Rounding rounding_to(mpfr_srcptr exact, int exact_ternary, long precision, long emin) {
  Rounding rounding;
  if (!mpfr_regular_p(exact)) return rounding;
  const long available = std::min(precision, static_cast<long>(mpfr_get_exp(exact)) - emin + 1);
  if (available < 1) return rounding;
  rounding.subnormal = available < precision;
  rounding.tie = exact_ternary == 0 && mpfr_min_prec(exact) == available + 1;
  return rounding;
}

// A whole-number rounding ties on a half.
inline Rounding whole_rounding(const Extended& x) {
  Extended doubled = x;
  mpfr_mul_2ui(doubled.raw(), doubled.raw(), 1, MPFR_RNDN);
  return {mpfr_integer_p(doubled.raw()) && !mpfr_integer_p(x.raw()), false};
}

inline Rounding rounding_of(const OperationCase& c) {
  const Extended x = to_extended(c.a);
  const Extended y = to_extended(c.b);
  ExactValue exact;
  const auto extended_rounding = [&](int ternary) {
    return rounding_to(exact.raw(), ternary, 64, -16444);
  };
  switch (c.operation) {
    case Operation::add:
      return extended_rounding(mpfr_add(exact.raw(), x.raw(), y.raw(), MPFR_RNDN));
    case Operation::subtract:
      return extended_rounding(mpfr_sub(exact.raw(), x.raw(), y.raw(), MPFR_RNDN));
    case Operation::multiply:
      return extended_rounding(mpfr_mul(exact.raw(), x.raw(), y.raw(), MPFR_RNDN));
    case Operation::divide:
      return extended_rounding(mpfr_div(exact.raw(), x.raw(), y.raw(), MPFR_RNDN));
    case Operation::power:  // the calculator's square; other powers round more than once
      if (c.exponent != 2) return {};
      return extended_rounding(mpfr_sqr(exact.raw(), x.raw(), MPFR_RNDN));
    case Operation::round_whole:
    case Operation::to_int16:
      return whole_rounding(x);
    case Operation::store_single:
      // The smallest subnormal Single is 2^-149, 0.1 x 2^-148 in MPFR's convention.
      return rounding_to(x.raw(), 0, 24, -148);
    case Operation::square_root:  // a root is never a tie, and the root of a denormal is normal
    case Operation::compare_values:
      return {};
  }
  return {};
}

// A table of the real pass for a frequency and an element count, both Singles.
struct TableCase {
  float frequency = 0;
  float element_count = 0;
};

// What the table printed (in the order of table_values), the stored Singles that the printed
// whole numbers may hide (both spacings once the table has printed, then the boom length and
// the director after the last one) and where it stopped.
struct TableResult {
  std::vector<Bits80> values;
  std::vector<std::uint32_t> stored;
  std::optional<TableStop> stop;
  bool operator==(const TableResult&) const = default;
};

inline TableResult model_table(TableCase c) {
  const TableOutcome table = calculate_table(Single{c.frequency}, Single{c.element_count});
  TableResult result;
  for (const double value : table_values(table)) result.values.push_back(bits_of_double(value));
  // The pass leaves its variables as they were at its end.
  if (!table.rows.empty()) {
    result.stored = {single_bits(variables.first_spacing), single_bits(variables.director_spacing)};
  }
  if (table.boom_cm) {
    result.stored.push_back(single_bits(variables.boom_length));
    result.stored.push_back(single_bits(variables.director_loop));
  }
  result.stop = table_stop(table);
  return result;
}

inline std::string describe(TableCase c) {
  char text[80];
  std::snprintf(text, sizeof text, "F = %.9g, N = %.9g", static_cast<double>(c.frequency),
                static_cast<double>(c.element_count));
  return text;
}

inline std::string describe(const TableResult& table) {
  char text[80];
  std::snprintf(text, sizeof text, "%zu values, %zu stored, stop %d/%d", table.values.size(),
                table.stored.size(), table.stop ? table.stop->position : 0,
                table.stop ? table.stop->error_number : 0);
  return text;
}

// Frequencies and element counts for the table step.
class TableCaseSource {
 public:
  explicit TableCaseSource(std::uint64_t seed) : random_(seed) {}

  // From 1 Hz to 10 THz of either sign; whole element counts up to 19 or any fraction.
  TableCase any() {
    std::uniform_real_distribution<double> magnitude(0.0, 7.0);
    std::uniform_real_distribution<float> fraction(0.0f, 19.0f);
    float frequency = static_cast<float>(std::pow(10.0, magnitude(random_)));
    if ((random_() & 1) != 0) frequency = -frequency;
    const float count =
        (random_() & 1) != 0 ? static_cast<float>(random_() % 20) : fraction(random_);
    return {frequency, count};
  }

  // Below 1 MHz the reflector leaves the 16-bit range and, lower still, the Single range. The
  // index of the case decides the zeros and the neighbours of the boundary.
  TableCase below_one_megahertz(int index) {
    std::uniform_real_distribution<double> magnitude(-46.0, 0.0);
    float frequency = static_cast<float>(std::pow(10.0, magnitude(random_)));
    if ((random_() & 1) != 0) frequency = -frequency;
    if (index % 100 == 0) frequency = (random_() & 1) != 0 ? 0.0f : -0.0f;
    if (index % 7 == 0) {
      // The last frequencies that fail and the first that pass, of either sign.
      const float boundaries[] = {0.97657734f, 0.9765774f, -0.97654754f, -0.9765476f};
      frequency = boundaries[random_() % 4];
      for (int step = static_cast<int>(random_() % 3); step > 0; --step) {
        frequency = std::nextafter(frequency, (random_() & 1) != 0 ? 0.0f : frequency * 2);
      }
    }
    return {frequency, static_cast<float>(random_() % 20)};
  }

 private:
  std::mt19937_64 random_;
};

}  // namespace quadcalc::testing
