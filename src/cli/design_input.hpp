// The design's operands, FREQ and ELEMENTS, read as the calculator reads them and calculated
// by its pass: the input of every subcommand of a single-band quad.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calculator/calculator.hpp"
#include "design/build_sheet.hpp"
#include "design/quad_model.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// The frequency and element count of a subcommand, as typed and as the calculator stores them.
struct DesignInput {
  std::string frequency_text;
  std::string elements_text;
  Single frequency_mhz;
  Single element_count;
};

// Reads a command-line number strictly: the whole word is a decimal number ("14.2", "-3",
// "1e3"), converted exactly as the form converts what is typed into it. Anything else, and
// numbers the form would read as 0 because they are too long, give nothing.
std::optional<Extended> read_strict_number(std::string_view word);

struct DesignOutcome {
  std::optional<DesignInput> input;
  TableOutcome table;
  // Without an input: a usage error; with one: what the calculation reported. Either says
  // which argument it is about, without the program's name: "0 MHz: division by zero".
  std::string error;
  bool usage_error = false;
  // The deck a build sheet records its design's model by; none for FREQ ELEMENTS, or a sheet
  // that records none (the table's).
  std::optional<ModelOptions> sheet_deck;
  std::optional<FeedLine> sheet_line;  // the line it was matched to, where the sheet says
};

// Reads FREQ and ELEMENTS as the calculator stores them, without calculating: the input is
// there when error is empty.
DesignOutcome read_design_input(std::string_view frequency_word, std::string_view elements_word);

// Reads FREQ and ELEMENTS and runs the calculation; the table is complete when error is empty.
DesignOutcome calculate_design(std::string_view frequency_word, std::string_view elements_word);

// The failure of a design without a complete table: a usage error for words that are not
// numbers, the calculation's failure otherwise.
Failure failure_of(const DesignOutcome& design);

// The design as a message names it: "14.2 MHz, 5 elements", as typed.
std::string design_name(const DesignInput& input);

// The table's numbers as the deck models them.
QuadDimensions quad_dimensions(const DesignInput& input, const TableOutcome& table);

// The stored value as its shortest text: what was typed, as far as a Single holds it.
std::string single_text(Single x);

}  // namespace quadcalc
