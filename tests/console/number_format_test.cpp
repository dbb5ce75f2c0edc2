/*
 * Checks the text a number is given and where that text is placed on the screen. Most tests pass
 * tables of Extended values through formatted and compare whole strings, blanks included. Values
 * widened from a Single stand beside values converted straight from decimal, because the sixteen
 * digits shown reveal the difference. The last tests go through print_number, which writes to the
 * global screen, so they reset it and set the cursor first.
 */
#include "console/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"
#include "support/extended_values.hpp"

namespace quadcalc {
namespace {

using testing::nearest_extended;
using testing::next_below;
using testing::power_of_two;
using testing::single;

std::string formatted(const Extended& value) {
  return std::string(format_number(value, 1).view());
}

// The label names the value in a failure message and takes no part in the comparison.
struct FormatCase {
  const char* label;
  Extended value;
  const char* text;
};

void expect_texts(const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatted(c.value), c.text) << c.label;
  }
}

// A minus sign or a blank leads and a blank follows. No zero stands before the point, and trailing
// zeros are dropped. Sixteen significant digits show that the Single nearest to 0.01 is really
// 9.999999776482582E-003, while the Extended one still gives 1E-002.
TEST(FormatNumber, WorkedExamples) {
  expect_texts({
      {"0", Extended(0), " 0 "},
      {"-1", Extended(-1), "-1 "},
      {"1", Extended(1), " 1 "},
      {"0.5", nearest_extended("0.5"), " .5 "},
      {"-0.25", nearest_extended("-0.25"), "-.25 "},
      {"7.5", nearest_extended("7.5"), " 7.5 "},
      {"208", Extended(208), " 208 "},
      {"222", Extended(222), " 222 "},
      {"32767", Extended(32767), " 32767 "},
      {"1234567", nearest_extended("1234567"), " 1234567 "},
      {"12345678", nearest_extended("12345678"), " 12345678 "},
      {"10^7", nearest_extended("1e7"), " 10000000 "},
      {"0.01 Single", single(0.01f), " 9.999999776482582E-003 "},
      {"0.01 Extended", nearest_extended("0.01"), " 1E-002 "},
      {"1.5e-7 Single", single(1.5e-7f), " 1.500000053056283E-007 "},
      {"1.5e-7 Extended", nearest_extended("1.5e-7"), " 1.5E-007 "},
      {"3.4e38 Single", single(3.4e38f), " 3.399999952144364E+038 "},
      {"3.4e38 Extended", nearest_extended("3.4e38"), " 3.4E+038 "},
      {"0.1 Single", single(0.1f), " .1000000014901161 "},
      {"0.1 Extended", nearest_extended("0.1"), " .1 "},
      {"2/3 Single", single(2.0f / 3.0f), " .6666666865348816 "},
      {"2/3 Extended", Extended(2) / Extended(3), " .6666666666666667 "},
      {"-2/3 Extended", Extended(-2) / Extended(3), "-.6666666666666667 "},
      {"123.456 Single", single(123.456f), " 123.4560012817383 "},
      {"12345.678 Extended", nearest_extended("12345.678"), " 12345.678 "},
  });
}

// Values below 2^-16382, the smallest normal Extended, print as 0, and neither they nor -0 may
// show a minus sign.
TEST(FormatNumber, ZeroAndTooSmallValuesShowNoSign) {
  expect_texts({
      {"+0", Extended(0), " 0 "},
      {"-0", nearest_extended("-0"), " 0 "},
      {"Extended denormal", power_of_two(-16383), " 0 "},
      {"negative Extended denormal", nearest_extended("-1e-4940"), " 0 "},
  });
}

// The digits are those of the stored value: 10^11 as a Single is 99999997952, and 99999999 has
// already become 100000000.
TEST(FormatNumber, WholeNumbersBelowTwoToThe52KeepEveryDigit) {
  expect_texts({
      {"10^10 Single", single(1e10f), " 10000000000 "},
      {"10^11 Single", single(1e11f), " 99999997952 "},
      {"99999999 Single", single(99999999.0f), " 100000000 "},
      {"10^15 Single", single(1e15f), " 999999986991104 "},
      {"2^52 - 1", nearest_extended("4503599627370495"), " 4503599627370495 "},
      {"-(2^52 - 1)", nearest_extended("-4503599627370495"), "-4503599627370495 "},
  });
}

// Sixteen digits still fit the plain form, so 2^52 is written out; 10^16 would need seventeen and
// takes an exponent.
TEST(FormatNumber, LargeValuesGoThroughTheScaledCase) {
  expect_texts({
      {"2^52", power_of_two(52), " 4503599627370496 "},
      {"10^16", nearest_extended("1e16"), " 1E+016 "},
      {"1.5 x 10^16", nearest_extended("1.5e16"), " 1.5E+016 "},
      {"123456789012345678", nearest_extended("123456789012345678"), " 1.234567890123457E+017 "},
      {"-123456789012345678", nearest_extended("-123456789012345678"), "-1.234567890123457E+017 "},
      {"10^16 Single", single(1e16f), " 1.000000027256422E+016 "},
      {"1234567890123456.7", nearest_extended("1234567890123456.7"), " 1234567890123457 "},
      {"999999999999999.9", nearest_extended("999999999999999.9"), " 999999999999999.9 "},
  });
}

// Each value has exactly seventeen digits and ends in 5, so it lies midway between two
// sixteen-digit texts. 1234567890123456.5 goes down to 6, and 1234567890123457.5 goes up to 8.
TEST(FormatNumber, TiesAtTheSixteenthDigitGoToEven) {
  expect_texts({
      {"512.00006103515625 Single", single(512.00006103515625f), " 512.0000610351562 "},
      {"1234567890123456.5", nearest_extended("1234567890123456.5"), " 1234567890123456 "},
      {"1234567890123457.5", nearest_extended("1234567890123457.5"), " 1234567890123458 "},
  });
}

TEST(FormatNumber, ExponentFormBelowOneTenth) {
  // The nearest Single under 0.1f, so the two forms are tested on neighbouring values.
  const float below_one_tenth = std::nextafter(0.1f, 0.0f);
  expect_texts({
      {"0.1 Single", single(0.1f), " .1000000014901161 "},
      {"Single below 0.1", single(below_one_tenth), " 9.999999403953552E-002 "},
      {"-0.0001 Single", single(-0.0001f), "-9.999999747378752E-005 "},
  });
}

// Rounding to sixteen digits carries into one more digit in both cases. The second keeps the
// exponent form because the value itself lies below 0.1, although 0.1 prints as .1.
TEST(FormatNumber, CarryToSeventeenDigits) {
  expect_texts({
      {"0.99999999999999999", nearest_extended("0.99999999999999999"), " 1 "},
      {"0.099999999999999999", nearest_extended("0.099999999999999999"), " 1E-001 "},
  });
}

TEST(FormatNumber, SingleRangeEnds) {
  expect_texts({
      {"2^-149", Extended(single_from_bits(1)), " 1.401298464324817E-045 "},
      {"largest Single", single(std::numeric_limits<float>::max()), " 3.402823466385289E+038 "},
  });
}

// Beyond 10^999 the exponent needs four digits; the significand keeps its sixteen, and the
// scaling must not overflow on the way.
TEST(FormatNumber, ExtremeExtendedMagnitudesUseAFourDigitExponent) {
  // 2^16384 is just beyond the Extended range, so its lower neighbour is the largest finite value.
  const Extended largest = next_below(power_of_two(16384));
  const std::vector<FormatCase> cases = {
      {"largest Extended", largest, " 1.189731495357232E+4932 "},
      {"smallest normal Extended", power_of_two(-16382), " 3.362103143112094E-4932 "},
      {"10^-1000", nearest_extended("1e-1000"), " 1E-1000 "},
      {"10^999", nearest_extended("1e999"), " 1E+999 "},
  };
  expect_texts(cases);
  // These are the longest texts: sign, 17 characters of significand, E+4932 and the final blank
  // make 25, which must fit the fixed buffer.
  for (const FormatCase& c : cases) {
    EXPECT_LE(format_number(c.value, 1).length, NumberText::capacity) << c.label;
  }
}

TEST(FormatNumber, NegativeAndPositiveTextsHaveTheSameLength) {
  for (const char* decimal : {"0.5", "7.5", "222", "1e-7", "3.4e38", "1234567890123456.7"}) {
    const std::string positive = formatted(nearest_extended(decimal));
    const std::string negative = formatted(Extended(0) - nearest_extended(decimal));
    // Equal lengths are required before the comparison past the sign, so a failure is reported as
    // a length difference first.
    ASSERT_EQ(positive.size(), negative.size()) << decimal;
    EXPECT_EQ(negative.substr(1), positive.substr(1)) << decimal;
    EXPECT_EQ(negative[0], '-') << decimal;
  }
}

// The parameter picks the value: 0 is NaN, and 1 or -1 is the sign handed to mpfr_set_inf.
class NotFinite : public ::testing::TestWithParam<int> {};

TEST_P(NotFinite, RaisesSixAtThePositionAndPrintsNothing) {
  Extended value;
  if (GetParam() == 0) {
    mpfr_set_nan(value.raw());
  } else {
    mpfr_set_inf(value.raw(), GetParam());
  }
  screen = TextScreen{};
  // Close to the row end, so text written before the error would disturb the cells or move the
  // cursor to another row.
  locate(3, 78, 0);
  const TextScreen before = screen;
  try {
    print_number(value, 412);
    FAIL() << "no error raised";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 6);
    EXPECT_EQ(error.position, 412);
  }
  EXPECT_EQ(screen.cells, before.cells);
  EXPECT_EQ(screen.cursor_row, 3);
  EXPECT_EQ(screen.cursor_column, 78);
}

INSTANTIATE_TEST_SUITE_P(NanAndBothInfinities, NotFinite, ::testing::Values(0, 1, -1));

struct PlacementCase {
  int start_column;
  int value;
  int text_row;  // where the text begins
  int text_column;
  int cursor_row;  // where the cursor ends
  int cursor_column;
};

// The sign position and the trailing space count in the fit test like any other character.
TEST(PrintNumber, ItemRuleOnTheWholeText) {
  // " 222 " is five characters long. From column 76 it just fills the row and the cursor wraps to
  // row 6, column 1; from 77 it moves to row 6 as a whole and ends at column 6. " 0 " needs three,
  // so 78 fits and 79 does not.
  const PlacementCase cases[] = {
      {1, 222, 5, 1, 5, 6},    {76, 222, 5, 76, 6, 1}, {77, 222, 6, 1, 6, 6},
      {76, -222, 5, 76, 6, 1}, {77, -222, 6, 1, 6, 6}, {78, 0, 5, 78, 6, 1},
      {79, 0, 6, 1, 6, 4},
  };
  for (const PlacementCase& c : cases) {
    screen = TextScreen{};
    locate(5, c.start_column, 0);
    print_number(Extended(c.value), 0);
    const std::string text = formatted(Extended(c.value));
    std::string written;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Reads the text back from the cells where it should stand, so a text split between rows
      // fails.
      written +=
          static_cast<char>(cell_at(c.text_row, c.text_column + static_cast<int>(i)).character);
    }
    EXPECT_EQ(written, text) << c.value << " from column " << c.start_column;
    EXPECT_EQ(screen.cursor_row, c.cursor_row) << c.value << " from column " << c.start_column;
    EXPECT_EQ(screen.cursor_column, c.cursor_column)
        << c.value << " from column " << c.start_column;
  }
}

}  // namespace
}  // namespace quadcalc
