#include "cli/table.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/report_text.hpp"
#include "console/line_input.hpp"
#include "nec/cards.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

constexpr int max_directors = 17;
constexpr int non_directors = 2;
constexpr int sides_per_loop = 4;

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

// The stored value as its shortest text: what was typed, as far as a Single holds it.
std::string single_text(Single x) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x.value);
  return std::string(buffer, result.ptr);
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

struct UnitScale {
  const char* name;       // in the CSV's and JSON's field names and after a number
  const char* full_name;  // in the text table's heading
  int decimals;           // for the program's own whole centimetres
  int side_decimals;      // for the side, a quarter of a loop
};

// Converted lengths keep a resolution finer than a millimetre; centimetres and millimetres
// stay exact. The centimetre heading is the one the table has always had.
UnitScale unit_scale(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::mm:
      return {"mm", "millimetres", 0, 1};
    case LengthUnit::in:
      return {"in", "inches", 2, 2};
    case LengthUnit::ft:
      return {"ft", "feet", 3, 3};
    case LengthUnit::cm:
      break;
  }
  return {"cm", "cm", 0, 2};
}

// One element's numbers as texts in the chosen unit; the last element has no spacing.
struct ElementTexts {
  std::string name;
  std::string loop;
  std::string side;
  std::string corner;
  std::optional<std::string> spacing;
};

std::vector<ElementTexts> element_texts(const TableOutcome& table, LengthUnit unit) {
  const UnitScale scale = unit_scale(unit);
  std::vector<ElementTexts> elements;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const TableRow& row = table.rows[i];
    ElementTexts texts{element_label(i),
                       fixed(in_unit(row.loop_cm, unit), scale.decimals),
                       fixed(in_unit(row.loop_cm / sides_per_loop, unit), scale.side_decimals),
                       fixed(in_unit(row.corner_cm, unit), scale.decimals),
                       {}};
    if (row.spacing_cm) texts.spacing = fixed(in_unit(*row.spacing_cm, unit), scale.decimals);
    elements.push_back(texts);
  }
  return elements;
}

std::string pad_left(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string text_table(const DesignInput& input, const TableOutcome& table, LengthUnit unit) {
  const std::vector<ElementTexts> elements = element_texts(table, unit);
  const std::string boom_label = "Boom length";
  const std::string boom = length_text(*table.boom_cm, unit);
  std::size_t widths[] = {boom_label.size(), 4, 4, 16, 13};  // the headings' own widths
  for (const ElementTexts& e : elements) {
    widths[0] = std::max(widths[0], e.name.size());
    widths[1] = std::max({widths[1], e.loop.size(), boom.size()});
    widths[2] = std::max(widths[2], e.side.size());
    widths[3] = std::max(widths[3], e.corner.size());
    if (e.spacing) widths[4] = std::max(widths[4], e.spacing->size());
  }
  std::string out = single_text(input.frequency_mhz) + " MHz, " + single_text(input.element_count) +
                    " elements; lengths in " + unit_scale(unit).full_name + "\n";
  const auto line = [&](const std::string& name, const std::string& loop, const std::string& side,
                        const std::string& corner, const std::string& spacing) {
    std::string text = pad_right(name, widths[0]) + "  " + pad_left(loop, widths[1]) + "  " +
                       pad_left(side, widths[2]) + "  " + pad_left(corner, widths[3]) + "  " +
                       pad_left(spacing, widths[4]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line("Element", "Loop", "Side", "Center to Corner", "Space on boom");
  for (const ElementTexts& e : elements) {
    line(e.name, e.loop, e.side, e.corner, e.spacing.value_or(""));
  }
  line(boom_label, boom, "", "", "");
  return out;
}

// The boom length closes the table as a total under the spacings it sums.
std::string csv_table(const TableOutcome& table, LengthUnit unit) {
  const std::string name = unit_name(unit);
  std::string out = "element,loop_" + name + ",side_" + name + ",center_to_corner_" + name +
                    ",spacing_" + name + "\n";
  for (const ElementTexts& e : element_texts(table, unit)) {
    out +=
        e.name + "," + e.loop + "," + e.side + "," + e.corner + "," + e.spacing.value_or("") + "\n";
  }
  out += "Boom length,,,," + length_text(*table.boom_cm, unit) + "\n";
  return out;
}

std::string json_table(const DesignInput& input, const TableOutcome& table, LengthUnit unit) {
  std::string out = "{\n  \"frequency_mhz\": " + single_text(input.frequency_mhz) +
                    ",\n  \"element_count\": " + single_text(input.element_count) +
                    ",\n  \"units\": " + json_string(unit_name(unit)) + ",\n  \"elements\": [\n";
  const std::vector<ElementTexts> elements = element_texts(table, unit);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ElementTexts& e = elements[i];
    out += "    {\"element\": " + json_string(e.name) + ", \"loop\": " + e.loop +
           ", \"side\": " + e.side + ", \"center_to_corner\": " + e.corner +
           ", \"spacing\": " + e.spacing.value_or("null") + "}" +
           (i + 1 < elements.size() ? ",\n" : "\n");
  }
  out += "  ],\n  \"boom\": " + length_text(*table.boom_cm, unit) + "\n}\n";
  return out;
}

}  // namespace

Json table_json(const DesignInput& input, const TableOutcome& table, LengthUnit unit) {
  Json elements = Json::array();
  for (const ElementTexts& e : element_texts(table, unit))
    elements.push_back({{"element", e.name},
                        {"loop", json_decimal(e.loop)},
                        {"side", json_decimal(e.side)},
                        {"center_to_corner", json_decimal(e.corner)},
                        {"spacing", e.spacing ? json_decimal(*e.spacing) : Json(nullptr)}});
  return {{"frequency_mhz", json_decimal(single_text(input.frequency_mhz))},
          {"element_count", json_decimal(single_text(input.element_count))},
          {"units", unit_name(unit)},
          {"elements", elements},
          {"boom", json_decimal(length_text(*table.boom_cm, unit))}};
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

std::optional<ReportFormat> report_format_named(std::string_view name) {
  if (name == "text") return ReportFormat::text;
  if (name == "csv") return ReportFormat::csv;
  if (name == "json") return ReportFormat::json;
  return std::nullopt;
}

std::optional<LengthUnit> length_unit_named(std::string_view name) {
  if (name == "cm") return LengthUnit::cm;
  if (name == "mm") return LengthUnit::mm;
  if (name == "in") return LengthUnit::in;
  if (name == "ft") return LengthUnit::ft;
  return std::nullopt;
}

const char* unit_name(LengthUnit unit) {
  return unit_scale(unit).name;
}

double in_unit(double cm, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::mm:
      return cm * 10.0;
    case LengthUnit::in:
      return cm / 2.54;
    case LengthUnit::ft:
      return cm / 30.48;
    case LengthUnit::cm:
      break;
  }
  return cm;
}

std::string length_text(double cm, LengthUnit unit) {
  return fixed(in_unit(cm, unit), unit_scale(unit).decimals);
}

std::string format_table(const DesignInput& input, const TableOutcome& table, ReportFormat format,
                         LengthUnit unit) {
  switch (format) {
    case ReportFormat::csv:
      return csv_table(table, unit);
    case ReportFormat::json:
      return json_table(input, table, unit);
    case ReportFormat::text:
      break;
  }
  return text_table(input, table, unit);
}

}  // namespace quadcalc
