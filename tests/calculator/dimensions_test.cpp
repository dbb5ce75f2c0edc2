#include "calculator/dimensions.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"
#include "support/table_values.hpp"

namespace quadcalc {
namespace {

using testing::table_stop;
using testing::table_values;
using testing::TableStop;

class DimensionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    start_reset();
    variables = CalculatorVariables{};
  }
  void TearDown() override { pending_error = 0; }

  // The corner value of a loop, or the error its chain reports.
  static double corner_of(float loop_cm) {
    corner_cm(Single{loop_cm}, {1, 2, 3, 4, 5});
    return variables.corner_value.value;
  }
};

struct TableCase {
  float frequency_mhz;
  float element_count;
  std::vector<double> values;  // in table order
  std::optional<TableStop> failure;
};

std::string describe(const TableCase& c) {
  return "F = " + std::to_string(c.frequency_mhz) + ", N = " + std::to_string(c.element_count);
}

TEST_F(DimensionsTest, WholeTables) {
  const TableCase cases[] = {
      // Reflector loop, corner, spacing; driver loop, corner; per director loop, corner and the
      // spacing in front of it; boom length.
      {144.3f, 5, {222, 39, 42, 208, 37, 205, 36, 52, 204, 36, 52, 203, 36, 52, 198}, {}},
      {14.15f, 3, {2261, 400, 424, 2120, 375, 2092, 370, 530, 954}, {}},
      {432, 6, {74, 13, 14, 69, 12, 69, 12, 17, 69, 12, 17, 69, 12, 17, 69, 12, 17, 83}, {}},
      // 320 / 2560 is 0.125 m: 12.5 cm goes to the even 12; 11.71875 cm rounds to 12 too.
      {2560, 2, {12, 2, 2, 12, 2, 2}, {}},
      // Fewer than three elements leave no director; the count is never rounded.
      {144.3f, 2.99f, {222, 39, 42, 208, 37, 42}, {}},
      {144.3f, 1, {222, 39, 42, 208, 37, 42}, {}},
      {144.3f, 0, {222, 39, 42, 208, 37, 42}, {}},
      {144.3f, -5, {222, 39, 42, 208, 37, 42}, {}},
      {144.3f, 3, {222, 39, 42, 208, 37, 205, 36, 52, 94}, {}},
      {144.3f, 4.999f, {222, 39, 42, 208, 37, 205, 36, 52, 204, 36, 52, 146}, {}},
      {144.3f, 4.5f, {222, 39, 42, 208, 37, 205, 36, 52, 204, 36, 52, 146}, {}},
      // A negative frequency gives negative lengths; the square makes the corners positive.
      {-144.3f,
       5,
       {-222, 39, -42, -208, 37, -205, 36, -52, -204, 36, -52, -203, 36, -52, -198},
       {}},
      // The smallest frequencies whose reflector still fits the whole-centimetre range.
      {0.9765774f, 2, {32767, 5792, 6144, 30720, 5431, 6144}, {}},
      {-0.9765476f, 2, {-32768, 5793, -6144, -30720, 5431, -6144}, {}},
      {0, 5, {}, TableStop{119, 11}},
      {-0.0f, 5, {}, TableStop{119, 11}},
      {1e-37f, 5, {}, TableStop{119, 6}},
      {0.5f, 5, {}, TableStop{124, 6}},
      {0.97657734f, 5, {}, TableStop{124, 6}},
      {-0.97654754f, 5, {}, TableStop{124, 6}},
  };
  for (const TableCase& c : cases) {
    const TableOutcome table = calculate_table(Single{c.frequency_mhz}, Single{c.element_count});
    EXPECT_EQ(table_values(table), c.values) << describe(c);
    EXPECT_EQ(table_stop(table), c.failure) << describe(c);
  }
}

TEST_F(DimensionsTest, SeventeenDirectorsFitAndTheEighteenthStops) {
  const TableOutcome fitting = calculate_table(Single{144.3f}, Single{19});
  EXPECT_FALSE(fitting.error.has_value());
  EXPECT_EQ(table_values(fitting).size(), 5u + 17 * 3 + 1);
  EXPECT_EQ(variables.director_index.value, 18.0f);

  // Director 18's row is refused where it is placed, before anything of it is printed.
  for (const float count : {20.0f, 1e30f}) {
    const TableOutcome stopped = calculate_table(Single{144.3f}, Single{count});
    EXPECT_EQ(table_stop(stopped), (TableStop{162, 5})) << count;
    EXPECT_EQ(table_values(stopped).size(), 5u + 17 * 3) << count;
    EXPECT_FALSE(stopped.boom_cm.has_value()) << count;
  }
}

TEST_F(DimensionsTest, TheTableLeavesTheCallersScreenAndNoErrorBehind) {
  screen.cells[0][0] = Cell{'Q', 0x1E};
  screen.cursor_row = 3;
  screen.current_attribute = 0x4F;
  const TextScreen before = screen;
  for (const float frequency : {144.3f, 0.0f}) {
    calculate_table(Single{frequency}, Single{5});
    EXPECT_EQ(pending_error, 0) << frequency;
    EXPECT_EQ(screen.cells, before.cells) << frequency;
    EXPECT_EQ(screen.cursor_row, before.cursor_row) << frequency;
    EXPECT_EQ(screen.cursor_column, before.cursor_column) << frequency;
    EXPECT_EQ(screen.current_attribute, before.current_attribute) << frequency;
  }
}

TEST_F(DimensionsTest, DirectorsFollowThePreviousWholeCentimetreValue) {
  // 205 x 0.9975 = 204.49 and 204 x 0.9975 = 203.49; from 296 / F alone the third would be
  // 205.13 x 0.9975^2 = 204.1.
  const TableOutcome table = calculate_table(Single{144.3f}, Single{5});
  ASSERT_FALSE(table.error.has_value());
  ASSERT_EQ(table.rows.size(), 5u);
  EXPECT_EQ(table.rows[4].loop_cm, 203);
}

TEST_F(DimensionsTest, CornerValuesFromTheFiveStoredSteps) {
  struct Case {
    float loop_cm;
    double corner;
  };
  const Case cases[] = {
      {222, 39},
      {208, 37},
      {205, 36},
      {204, 36},
      {203, 36},
      {2261, 400},
      {2120, 375},
      {2092, 370},
      {74, 13},
      {69, 12},
      {12, 2},
      {14845, 2624},
      {17631, 3117},
      {21571, 3813},
      {24357, 4306},
      {28297, 5002},
      {30506, 5393},
      {32767, 5792},
      {0, 0},
      {-222, 39},
      {-32768, 5793},
      // Here the stored steps, not the whole number nearest to loop x sqrt(2) / 8, decide.
      {3363, 594},
      {29690, 5248},
      {30267, 5350},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corner_of(c.loop_cm), c.corner) << "loop " << c.loop_cm;
    EXPECT_EQ(pending_error, 0);
  }
}

TEST_F(DimensionsTest, NextDirectorRoundsTheSixtyFourBitProduct) {
  struct Case {
    float loop_cm;
    double next;
  };
  // The constant lies just above 0.9975, so products on a decimal half round away from zero.
  const Case cases[] = {{69, 69},     {200, 200},   {600, 599}, {1000, 998},   {1400, 1397},
                        {2200, 2195}, {-600, -599}, {205, 204}, {32767, 32685}};
  for (const Case& c : cases) {
    EXPECT_EQ(to_double(next_director_cm(Single{c.loop_cm})), c.next) << "loop " << c.loop_cm;
  }
  EXPECT_EQ(pending_error, 0);
}

TEST_F(DimensionsTest, WholeCentimetres) {
  struct Case {
    float metres;
    double centimetres;
    int error;
  };
  const Case cases[] = {
      {0.125f, 12, 0},       {0.135f, 14, 0}, {-0.125f, -12, 0}, {327.67f, 32767, 0},
      {-327.68f, -32768, 0}, {327.68f, 0, 6}, {-327.69f, 0, 6},  {0, 0, 0},
  };
  for (const Case& c : cases) {
    pending_error = 0;
    const Extended centimetres = whole_cm(Single{c.metres});
    EXPECT_EQ(pending_error, c.error) << c.metres;
    if (c.error == 0) {
      EXPECT_EQ(to_double(centimetres), c.centimetres) << c.metres;
    }
  }
}

TEST_F(DimensionsTest, PrintedCentimetresAreRoundedFromTheMetres) {
  struct Case {
    float metres;
    double centimetres;
  };
  const Case cases[] = {{0.125f, 12}, {0.375f, 38}, {1e-7f, 0}, {-1e-7f, -0.0}, {1000, 100000}};
  for (const Case& c : cases) {
    const Extended printed = printed_cm(Single{c.metres});
    EXPECT_EQ(to_double(printed), c.centimetres) << c.metres;
    EXPECT_EQ(std::signbit(to_double(printed)), std::signbit(c.centimetres)) << c.metres;
  }
}

TEST_F(DimensionsTest, TheSpacingsKeepTheQuotientInExtended) {
  // Rounded to Single before the product with 0.2, the quotient 300 / 19 would give
  // 3.1578946f; the three roundings of the Extended chain give the Single above it.
  struct Case {
    float frequency_mhz;
    std::uint32_t first_spacing_bits;
    std::uint32_t director_spacing_bits;
  };
  const Case cases[] = {{19, 0x404A1AF3, 0x407CA1AF}, {144.3f, 0x3ED4E3CA, 0x3F050E5F}};
  for (const Case& c : cases) {
    Single first_spacing;
    Single director_spacing;
    store_single(first_spacing, first_spacing_metres(Single{c.frequency_mhz}));
    store_single(director_spacing, director_spacing_metres(Single{c.frequency_mhz}));
    EXPECT_EQ(single_bits(first_spacing), c.first_spacing_bits) << c.frequency_mhz;
    EXPECT_EQ(single_bits(director_spacing), c.director_spacing_bits) << c.frequency_mhz;
  }
}

TEST_F(DimensionsTest, TheLoopTestComparesTheStoredSingles) {
  struct Case {
    float index, limit;
    bool continues;
  };
  const Case cases[] = {
      {1, 1, true}, {1, 0.99f, false}, {2, 2.999f, true}, {3, 2.999f, false}, {1, -7, false}};
  for (const Case& c : cases) {
    variables.director_index = Single{c.index};
    variables.director_limit = Single{c.limit};
    EXPECT_EQ(director_loop_continues(), c.continues) << c.index << " <= " << c.limit;
  }
}

TEST_F(DimensionsTest, TheDirectorLoopSetUp) {
  variables.element_count = Single{4.999f};
  set_up_director_loop(1);
  EXPECT_EQ(variables.director_limit.value, 4.999f - 2.0f);
  EXPECT_EQ(variables.director_step.value, 1.0f);
  EXPECT_EQ(variables.director_index.value, 1.0f);
}

}  // namespace
}  // namespace quadcalc
