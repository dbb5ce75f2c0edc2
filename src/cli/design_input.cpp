#include "cli/design_input.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "console/line_input.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

constexpr int max_directors = 17;
constexpr int non_directors = 2;

// 2 to the 24th: the largest whole number below which a Single holds every whole number.
constexpr float max_exact_count = 16777216.0F;

constexpr int error_illegal_function_call = 5;
constexpr int error_overflow = 6;
constexpr int error_division_by_zero = 11;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Sign, digits with at most one point, an optional exponent: the plain decimal form, so that
// "12abc", " 5" and "&H10" are rejected here although the form reads them.
bool is_plain_decimal(std::string_view word) {
  std::size_t p = 0;
  const auto digits = [&] {
    const std::size_t start = p;
    while (p < word.size() && is_digit(word[p])) ++p;
    return p - start;
  };
  if (p < word.size() && (word[p] == '+' || word[p] == '-')) ++p;
  std::size_t mantissa_digits = digits();
  if (p < word.size() && word[p] == '.') {
    ++p;
    mantissa_digits += digits();
  }
  if (mantissa_digits == 0) return false;
  if (p < word.size() && (word[p] == 'e' || word[p] == 'E')) {
    ++p;
    if (p < word.size() && (word[p] == '+' || word[p] == '-')) ++p;
    if (digits() == 0) return false;
  }
  return p == word.size();
}

bool has_nonzero_mantissa_digit(std::string_view word) {
  for (const char c : word) {
    if (c == 'e' || c == 'E') break;
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

const char* error_name(int number) {
  switch (number) {
    case error_illegal_function_call:
      return "illegal function call";
    case error_overflow:
      return "overflow";
    case error_division_by_zero:
      return "division by zero";
    default:
      return "run-time error";
  }
}

// One store into a Single, as the form's store: a magnitude beyond the Single range overflows.
std::optional<Single> store(const Extended& value) {
  Single variable;
  pending_error = 0;
  store_single(variable, value);
  const bool failed = pending_error != 0;
  pending_error = 0;
  if (failed) return std::nullopt;
  return variable;
}

}  // namespace

std::string single_text(Single x) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x.value);
  return std::string(buffer, result.ptr);
}

std::optional<Extended> read_strict_number(std::string_view word) {
  if (!is_plain_decimal(word)) return std::nullopt;
  const ParsedNumber parsed = parse_number(word, 0);
  if (static_cast<std::size_t>(parsed.end_position) != word.size()) return std::nullopt;
  // The form reads a mantissa or exponent beyond its limits as 0. A script's number is still
  // that number: read in double precision, it overflows (or underflows) where it is stored,
  // as every other number out of range does.
  if (mpfr_zero_p(parsed.value.raw()) && has_nonzero_mantissa_digit(word)) {
    const double value = std::strtod(std::string(word).c_str(), nullptr);
    return Extended::from_double_bits(std::bit_cast<std::uint64_t>(value));
  }
  return parsed.value;
}

namespace {

// What a word that is not a number most likely meant, after "is not a number": a unit typed
// after it ("14.2MHz") or a decimal comma ("14,2"); nothing for anything else.
std::string number_hint(std::string_view word) {
  const std::size_t letters =
      word.find_first_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  // A lone exponent letter ("5e") is a number cut short, not a unit.
  const bool unit = letters != std::string_view::npos && word.size() - letters > 1;
  if (unit && letters > 0 && read_strict_number(word.substr(0, letters)) &&
      word.substr(letters).find_first_of("0123456789") == std::string_view::npos)
    return ": give the number alone (" + std::string(word.substr(0, letters)) + ")";
  std::string pointed(word);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  if (pointed != word && read_strict_number(pointed))
    return ": use a decimal point (" + pointed + ")";
  return {};
}

}  // namespace

DesignOutcome read_design_input(std::string_view frequency_word, std::string_view elements_word) {
  DesignOutcome outcome;
  start_reset();
  const std::optional<Extended> frequency = read_strict_number(frequency_word);
  if (!frequency) {
    outcome.error =
        "FREQ " + std::string(frequency_word) + " is not a number" + number_hint(frequency_word);
    outcome.usage_error = true;
    return outcome;
  }
  const std::optional<Extended> elements = read_strict_number(elements_word);
  if (!elements) {
    outcome.error =
        "ELEMENTS " + std::string(elements_word) + " is not a number" + number_hint(elements_word);
    outcome.usage_error = true;
    return outcome;
  }
  const std::string frequency_name = std::string(frequency_word) + " MHz";
  const std::string elements_name = std::string(elements_word) + " elements";
  const std::optional<Single> stored_frequency = store(*frequency);
  if (!stored_frequency) {
    outcome.error = frequency_name + ": " + error_name(error_overflow);
    return outcome;
  }
  const std::optional<Single> stored_elements = store(*elements);
  if (!stored_elements) {
    outcome.error = elements_name + ": " + error_name(error_overflow);
    return outcome;
  }
  // Beyond this a Single no longer holds every whole count, and the table would be headed
  // with a count that was never typed.
  if (std::abs(to_double(*elements)) > max_exact_count) {
    outcome.error = elements_name + ": out of range (at most " +
                    std::to_string(static_cast<long>(max_exact_count)) + " either way)";
    return outcome;
  }
  // The interactive program takes what it takes; a subcommand's design is of a positive
  // frequency and a whole count of elements.
  if (!(stored_frequency->value > 0.0F)) {
    outcome.error = "FREQ " + std::string(frequency_word) + " is not a frequency above 0";
    outcome.usage_error = true;
    return outcome;
  }
  if (!(stored_elements->value >= 1.0F) ||
      stored_elements->value != std::floor(stored_elements->value)) {
    outcome.error = "ELEMENTS " + std::string(elements_word) + " is not a whole count above 0";
    outcome.usage_error = true;
    return outcome;
  }
  outcome.input = DesignInput{std::string(frequency_word), std::string(elements_word),
                              *stored_frequency, *stored_elements};
  return outcome;
}

DesignOutcome calculate_design(std::string_view frequency_word, std::string_view elements_word) {
  DesignOutcome outcome = read_design_input(frequency_word, elements_word);
  if (!outcome.input) return outcome;
  const std::string frequency_name = std::string(frequency_word) + " MHz";
  const std::string elements_name = std::string(elements_word) + " elements";
  outcome.table = calculate_table(outcome.input->frequency_mhz, outcome.input->element_count);
  if (const std::optional<RunTimeError>& error = outcome.table.error) {
    // Placing a director's row is the only step that the element count can make fail.
    if (error->number == error_illegal_function_call &&
        outcome.table.rows.size() >= non_directors + max_directors) {
      outcome.error = elements_name + ": more than " + std::to_string(max_directors) + " directors";
    } else {
      outcome.error = frequency_name + ": " + error_name(error->number);
    }
  }
  return outcome;
}

Failure failure_of(const DesignOutcome& design) {
  return {design.usage_error ? status_usage : status_failure, design.error};
}

std::string design_name(const DesignInput& input) {
  return input.frequency_text + " MHz, " + input.elements_text + " elements";
}

QuadDimensions quad_dimensions(const DesignInput& input, const TableOutcome& table) {
  QuadDimensions quad;
  // The decimal the Single stands for (144.3, not 144.300003), which the deck's sweep starts from.
  quad.frequency_mhz = std::strtod(single_text(input.frequency_mhz).c_str(), nullptr);
  for (const TableRow& row : table.rows) {
    quad.loop_cm.push_back(row.loop_cm);
    if (row.spacing_cm) quad.spacing_cm.push_back(*row.spacing_cm);
  }
  return quad;
}

}  // namespace quadcalc
