// Runs the calculator in-process on scripted keys and reads the screen model back as text.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"
#include "support/run_state.hpp"
#include "support/scripted_keys.hpp"

namespace quadcalc::testing {

constexpr std::uint8_t enter = 13;
constexpr std::uint8_t function_key_1 = 59;

// Row text with its trailing blanks removed.
inline std::string row_text(const TextScreen& shown, int row) {
  std::string text;
  for (const Cell& cell : shown.cells[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The calculator's attributes as letters, so that a row's colours read like its text.
inline char attribute_letter(TextAttribute attribute) {
  switch (attribute) {
    case 0x07:
      return 'w';  // light grey on black
    case 0x30:
      return 'k';  // black on cyan
    case 0x31:
      return 'b';  // blue on cyan
    case 0x34:
      return 'r';  // red on cyan
    case 0x3E:
      return 'y';  // yellow on cyan
    default:
      return '?';
  }
}

// Each cell's letter, a blank where the cell has the fill attribute, trailing blanks removed.
inline std::string row_colours(const TextScreen& shown, int row, TextAttribute fill) {
  std::string colours;
  for (const Cell& cell : shown.cells[row - 1]) {
    colours.push_back(cell.attribute == fill ? ' ' : attribute_letter(cell.attribute));
  }
  return colours.substr(0, colours.find_last_not_of(' ') + 1);
}

// An expected screen: the text of rows 1 to 25 and, where a cell's attribute is not the fill,
// its letter in the same column.
struct ExpectedScreen {
  std::array<std::string_view, TextScreen::rows> text;
  std::array<std::string_view, TextScreen::rows> colours;
  TextAttribute fill;
};

inline void expect_screen(const TextScreen& shown, const ExpectedScreen& expected) {
  for (int row = 1; row <= TextScreen::rows; ++row) {
    EXPECT_EQ(row_text(shown, row), expected.text[row - 1]) << "text of row " << row;
    EXPECT_EQ(row_colours(shown, row, expected.fill), expected.colours[row - 1])
        << "colours of row " << row;
  }
}

// Names each case of a parameterised test by its label.
struct LabelName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& case_info) const {
    return case_info.param.label;
  }
};

// A fresh screen, key queue and variable set for every test, as at the start of a run.
class CalculatorSession : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }

  static void reset() { reset_run_state(); }

  // The whole program on the keys already queued; it ends when they run out.
  static int run_calculator_session() { return run_program(run_calculator); }
  // One pass alone, as the cycle starts it.
  static int run_one_pass() { return run_program(run_calculation_pass); }
};

}  // namespace quadcalc::testing
