// The reference file: cases of every operation and tables of the real pass with what the x87
// FPU made of them, as text that reads alike on every processor. One case a line:
//   OPERATION A [B | EXPONENT] = RESULT ERROR
//   table FREQUENCY ELEMENTS = PRINTED... ; STORED... ; POSITION ERROR
// 80-bit values are written SIGN-EXPONENT:SIGNIFICAND in hex, Singles as their bits in hex, the
// printed whole numbers in decimal; "-" stands for the result of a failed operation and for
// the stop of a table that finished. Lines that begin with # are comments.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/arithmetic_cases.hpp"

namespace quadcalc::testing {

struct Reference {
  std::vector<std::pair<OperationCase, Outcome>> operations;
  std::vector<std::pair<TableCase, TableResult>> tables;
};

inline std::string single_text(std::uint32_t bits) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(bits));
  return text;
}

inline std::string single_text(float value) {
  return single_text(single_bits(Single{value}));
}

// The printed numbers are whole, at most 31 significant bits: a double holds them exactly.
inline std::string printed_text(Bits80 value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", mpfr_get_d(to_extended(value).raw(), MPFR_RNDN));
  return text;
}

inline void write_reference(std::ostream& out, const Reference& reference) {
  for (const auto& [c, outcome] : reference.operations) {
    out << describe(c) << " = " << (outcome.error != 0 ? "-" : describe(outcome.result)) << ' '
        << outcome.error << '\n';
  }
  for (const auto& [c, table] : reference.tables) {
    out << "table " << single_text(c.frequency) << ' ' << single_text(c.element_count) << " =";
    for (const Bits80 value : table.values) out << ' ' << printed_text(value);
    out << " ;";
    for (const std::uint32_t stored : table.stored) out << ' ' << single_text(stored);
    out << " ; ";
    if (table.stop) {
      out << table.stop->position << ' ' << table.stop->error_number;
    } else {
      out << '-';
    }
    out << '\n';
  }
}

namespace reference_parsing {

inline std::optional<std::uint32_t> single_bits_of(const std::string& text) {
  if (text.size() != 8) return std::nullopt;
  char* end = nullptr;
  const unsigned long bits = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0') return std::nullopt;
  return static_cast<std::uint32_t>(bits);
}

inline std::optional<int> whole_of(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return std::nullopt;
  return static_cast<int>(value);
}

inline bool parse_operation(std::istringstream& line, Operation operation, Reference& reference) {
  OperationCase c;
  c.operation = operation;
  std::string a, b, equals, result, error;
  line >> a;
  if (takes_two_operands(operation) || operation == Operation::power) line >> b;
  line >> equals >> result >> error;
  const std::optional<Bits80> a_bits = parse_bits80(a);
  const std::optional<Bits80> b_bits = takes_two_operands(operation) ? parse_bits80(b) : Bits80{};
  const std::optional<int> error_number = whole_of(error);
  if (!a_bits || !b_bits || equals != "=" || !error_number) return false;
  c.a = *a_bits;
  c.b = *b_bits;
  if (operation == Operation::power) {
    const std::optional<int> exponent = whole_of(b);
    if (!exponent) return false;
    c.exponent = *exponent;
  }
  Outcome outcome{{}, *error_number};
  if (result != "-") {
    const std::optional<Bits80> result_bits = parse_bits80(result);
    if (!result_bits || outcome.error != 0) return false;
    outcome.result = *result_bits;
  }
  reference.operations.emplace_back(c, outcome);
  return true;
}

inline bool parse_table(std::istringstream& line, Reference& reference) {
  std::string frequency, elements, word;
  line >> frequency >> elements >> word;
  const std::optional<std::uint32_t> frequency_bits = single_bits_of(frequency);
  const std::optional<std::uint32_t> element_bits = single_bits_of(elements);
  if (!frequency_bits || !element_bits || word != "=") return false;
  TableCase c{single_from_bits(*frequency_bits).value, single_from_bits(*element_bits).value};
  TableResult table;
  while (line >> word && word != ";") {
    char* end = nullptr;
    const double value = std::strtod(word.c_str(), &end);
    if (*end != '\0') return false;
    table.values.push_back(bits_of_double(value));
  }
  while (line >> word && word != ";") {
    const std::optional<std::uint32_t> stored = single_bits_of(word);
    if (!stored) return false;
    table.stored.push_back(*stored);
  }
  if (!(line >> word)) return false;
  if (word != "-") {
    std::string error;
    line >> error;
    const std::optional<int> position = whole_of(word);
    const std::optional<int> error_number = whole_of(error);
    if (!position || !error_number) return false;
    table.stop = TableStop{*position, *error_number};
  }
  reference.tables.emplace_back(c, table);
  return true;
}

}  // namespace reference_parsing

// The whole file, or the number of the first line that is not a case.
struct ReadReference {
  Reference reference;
  int bad_line = 0;
};

inline ReadReference read_reference(std::istream& in) {
  ReadReference read;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream line(text);
    std::string name, rest;
    line >> name;
    const std::optional<Operation> operation = operation_named(name);
    const bool parsed = operation
                            ? reference_parsing::parse_operation(line, *operation, read.reference)
                        : name == "table" ? reference_parsing::parse_table(line, read.reference)
                                          : false;
    if (!parsed || line >> rest) {
      read.bad_line = number;
      return read;
    }
  }
  return read;
}

}  // namespace quadcalc::testing
