/*
 * Checks the runtime's Extended arithmetic against cases worked out by hand, most of them exact
 * ties, the edges of a range or signed zeros, where a second rounding or a lost sign would show.
 * The operations report failure through the shared pending_error instead of throwing: the first
 * error number stays there, blocks later stores, and becomes a RunTimeError with a position only
 * at the statement check. Tests that expect failures therefore zero pending_error before each
 * case, while tests of valid input expect it to be still 0 afterwards. Results are compared as
 * identical Extended values, as Single bit patterns or as printed digits.
 */
#include "runtime/extended.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "runtime/run_control.hpp"
#include "support/extended_values.hpp"

namespace quadcalc {
namespace {

using testing::describe;
using testing::from_double;
using testing::identical;
using testing::next_above;
using testing::next_below;
using testing::power_of_two;

class ArithmeticTest : public ::testing::Test {
 protected:
  void SetUp() override { start_reset(); }
  // Some tests end with an error still pending, and pending_error outlives the fixture, so it must
  // not reach whichever test runs next.
  void TearDown() override { pending_error = 0; }
};

TEST_F(ArithmeticTest, ToInt16RoundsToEvenWithinItsRange) {
  struct Case {
    Extended x;
    int expected;
  };
  // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4. That makes the accepted range
  // lopsided: -32768.5 ties to the even -32768 and is valid, while 32767.5 would tie to 32768, so
  // the last valid input on that side is the Extended just below it.
  const Case cases[] = {
      {from_double(32767.49), 32767},  {next_below(from_double(32767.5)), 32767},
      {from_double(-32768.5), -32768}, {from_double(2.5), 2},
      {from_double(3.5), 4},           {from_double(-2.5), -2},
      {from_double(-0.4), 0},          {from_double(-0.0), 0},
      {from_double(0.5), 0},           {next_above(from_double(0.5)), 1},
      {from_double(-32767.5), -32768},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_int16(c.x), c.expected) << describe(c.x);
    EXPECT_EQ(pending_error, 0) << describe(c.x);
  }
}

TEST_F(ArithmeticTest, ToInt16OutsideItsRangeIsErrorSix) {
  for (const Extended& x :
       {from_double(32767.5), from_double(-32768.51), next_below(from_double(-32768.5)),
        from_double(1e30), from_double(-1e30)}) {
    // A recorded error stays until it is cleared, so without this line every case after the first
    // would pass on the old 6.
    pending_error = 0;
    EXPECT_EQ(to_int16(x), 0) << describe(x);
    EXPECT_EQ(pending_error, 6) << describe(x);
  }
}

TEST_F(ArithmeticTest, RoundWholeKeepsTheSignAndHasNoLimit) {
  struct Case {
    Extended x;
    Extended expected;
  };
  // Negative inputs that round to nothing must give -0, as -0.3 does, and 1e30 passes unchanged
  // because the 16-bit limit belongs to to_int16 alone.
  const Case cases[] = {
      {from_double(0.5), from_double(0.0)},
      {from_double(1.5), from_double(2.0)},
      {from_double(2.5), from_double(2.0)},
      {from_double(-0.5), from_double(-0.0)},
      {from_double(-0.3), from_double(-0.0)},
      {from_double(-1.5), from_double(-2.0)},
      {from_double(1e30), from_double(1e30)},
      // 2^63 + 0.5 needs 65 bits, so the nearest Extended is already whole.
      {power_of_two(62) + from_double(0.5), power_of_two(62)},
      {from_double(123456.5), from_double(123456.0)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(identical(round_whole(c.x), c.expected))
        << describe(c.x) << " gave " << describe(round_whole(c.x));
  }
  EXPECT_EQ(pending_error, 0);
}

TEST_F(ArithmeticTest, StoreSingleRoundsToTwentyFourBits) {
  const float largest = std::numeric_limits<float>::max();
  struct Case {
    Extended x;
    float expected;
  };
  // The largest Single is 2^128 - 2^104, so 2^128 - 2^103 is halfway to 2^128 and the value just
  // below it still rounds down to the largest. With a spacing of 2^-23 above 1, 1 + 3 x 2^-24 lies
  // halfway between one and two steps and goes to the even two, 1 + 2^-22.
  const Case cases[] = {
      {from_double(3.4028235e38), largest},
      {from_double(-3.4028235e38), -largest},
      {next_below(from_double(0x1p128 - 0x1p103)), largest},
      {from_double(1e-40), 1e-40f},
      {from_double(1.0 + 0x1p-24), 1.0f},
      {from_double(1.0 + 3 * 0x1p-24), 1.0f + 0x1p-22f},
      {next_above(from_double(1.0 + 0x1p-24)), 1.0f + 0x1p-23f},
      // Halves of the smallest subnormal go to the even neighbour too.
      {from_double(0x1p-150), 0.0f},
      {from_double(-0x1p-150), -0.0f},
      {next_above(from_double(0x1p-150)), 0x1p-149f},
      {from_double(3 * 0x1p-150), 0x1p-148f},
      {from_double(0x1p-126 - 0x1p-150), 0x1p-126f},
      {from_double(-0.0), -0.0f},
  };
  for (const Case& c : cases) {
    // The variable starts at a value that no case expects, so a store that does nothing cannot
    // pass.
    Single variable{42.0f};
    store_single(variable, c.x);
    // Comparing bits tells -0.0f from 0.0f, which == on floats would not.
    EXPECT_EQ(single_bits(variable), std::bit_cast<std::uint32_t>(c.expected)) << describe(c.x);
    EXPECT_EQ(pending_error, 0) << describe(c.x);
  }
}

TEST_F(ArithmeticTest, StoreSingleBeyondTheLargestSingleIsErrorSixAndKeepsTheVariable) {
  // The tie at 2^128 - 2^103 already counts as overflow, since its even neighbour is 2^128.
  for (const Extended& x :
       {from_double(1e39), from_double(0x1p128 - 0x1p103), from_double(-(0x1p128 - 0x1p103)),
        from_double(0x1p128), power_of_two(16000)}) {
    pending_error = 0;
    Single variable{42.0f};
    store_single(variable, x);
    EXPECT_EQ(variable.value, 42.0f) << describe(x);
    EXPECT_EQ(pending_error, 6) << describe(x);
  }
}

TEST_F(ArithmeticTest, TheDoubleConstantsAreLoadedWithEveryBit) {
  struct Case {
    std::uint64_t bits;
    const char* exact;
  };
  const Case cases[] = {
      {0x3FC999999999999A, "0.200000000000000011102230246251565404236316680908203125"},
      {0x3FD0000000000000, "0.25"},
      {0x3FEFEB851EB851EC, "0.997500000000000053290705182007513940334320068359375"},
      {0xBFF8000000000000, "-1.5"},
      {0x0000000000000001, "0x1p-1074"},
  };
  for (const Case& c : cases) {
    mpfr_t exact;
    mpfr_init2(exact, 200);
    // Base 0 lets MPFR read the base from the prefix, so decimal and 0x strings can share the
    // table. Each value has at most 53 significant bits, so 200 bits hold it exactly and the
    // comparison below allows no error.
    ASSERT_EQ(mpfr_set_str(exact, c.exact, 0, MPFR_RNDN), 0) << c.exact;
    EXPECT_EQ(mpfr_cmp(Extended::from_double_bits(c.bits).raw(), exact), 0) << c.exact;
    mpfr_clear(exact);
  }
}

TEST_F(ArithmeticTest, OperationsRoundOnceToSixtyFourBits) {
  // 1 + 2^-64 is a tie between 1 and 1 + 2^-63: the even one is 1.
  EXPECT_TRUE(identical(from_double(1.0) + power_of_two(-64), from_double(1.0)));
  // The addend is 2^-64 + 2^-127, just over half a step, so the sum must go up. An intermediate
  // rounding that dropped the 2^-127 would leave a tie and give 1.
  EXPECT_TRUE(
      identical(from_double(1.0) + next_above(power_of_two(-64)), next_above(from_double(1.0))));
  EXPECT_TRUE(identical(next_above(from_double(1.0)) + power_of_two(-64),
                        next_above(next_above(from_double(1.0)))));
  // Just below 1 the spacing is 2^-64, so this too is a tie, and 1 is the even side.
  EXPECT_TRUE(identical(from_double(1.0) - power_of_two(-65), from_double(1.0)));
  // (2^32 + 1)^2 = 2^64 + 2^33 + 1 needs 65 bits; the tie goes to the even 2^64 + 2^33.
  const Extended odd = power_of_two(32) + from_double(1.0);
  EXPECT_TRUE(identical(odd * odd, power_of_two(64) + power_of_two(33)));
  EXPECT_EQ(describe(Extended(1) / Extended(3)), "0.3333333333333333333423684");
  EXPECT_EQ(pending_error, 0);
}

TEST_F(ArithmeticTest, UnderflowIsGradualAndSilent) {
  const Extended smallest = power_of_two(-16445);
  // Products that land among the denormals are rounded once, to the denormal's precision.
  EXPECT_TRUE(identical(power_of_two(-16000) * power_of_two(-445), smallest));
  // Counted in units of the smallest denormal, half a unit ties to 0, and on the next line one and
  // a half units tie to 2.
  EXPECT_TRUE(identical(smallest / Extended(2), from_double(0.0)));
  EXPECT_TRUE(identical((smallest * Extended(3)) / Extended(2), smallest * Extended(2)));
  EXPECT_TRUE(identical(-smallest / Extended(4), from_double(-0.0)));
  // The exact product is 2^-16383 + 2^-16446. Denormals have a fixed step of 2^-16445, so the
  // excess is half a step and the tie goes to the even 2^-16383.
  EXPECT_TRUE(identical(power_of_two(-16383) * (from_double(1.0) + power_of_two(-63)),
                        power_of_two(-16383)));
  // The excess over 2^-16400 is 2^-16445 + 2^-16446, one and a half steps, which ties to two
  // steps, 2^-16444.
  EXPECT_TRUE(
      identical(power_of_two(-16400) * (from_double(1.0) + power_of_two(-45) + power_of_two(-46)),
                power_of_two(-16400) + power_of_two(-16444)));
  EXPECT_EQ(pending_error, 0);
}

TEST_F(ArithmeticTest, FailuresRecordTheirNumber) {
  const Extended huge = power_of_two(16383);
  struct Case {
    const char* name;
    // Holding the operation as a function delays it until the loop has cleared pending_error;
    // evaluated in the table, all the errors would fall together.
    std::function<Extended()> operation;
    int error;
  };
  const Case cases[] = {
      {"320 / 0", [] { return Extended(320) / from_double(0.0); }, 11},
      {"320 / -0", [] { return Extended(320) / from_double(-0.0); }, 11},
      {"0 / 0", [] { return from_double(0.0) / from_double(0.0); }, 11},
      {"a quotient beyond the range", [] { return from_double(1e300) / power_of_two(-16000); }, 6},
      {"a product beyond the range", [&] { return huge * Extended(2); }, 6},
      {"a sum beyond the range", [&] { return huge + huge; }, 6},
      {"a difference beyond the range", [&] { return -huge - huge; }, 6},
      {"a square beyond the range", [&] { return power(huge, 2); }, 6},
      {"the root of -1", [] { return square_root(from_double(-1.0)); }, 5},
      {"the root of the smallest negative", [] { return square_root(-power_of_two(-16445)); }, 5},
  };
  for (const Case& c : cases) {
    pending_error = 0;
    c.operation();
    EXPECT_EQ(pending_error, c.error) << c.name;
  }
}

TEST_F(ArithmeticTest, TheLargestExtendedIsNoOverflow) {
  const Extended largest = next_below(power_of_two(16384));
  // The step at the top of the range is 2^16320, and 2^16383 x (2 - 2^-63) is exactly 2^16384 -
  // 2^16320, the last value before overflow.
  EXPECT_TRUE(identical(power_of_two(16383) * (Extended(2) - power_of_two(-63)), largest));
  // This adds a quarter of a step, which rounds away.
  EXPECT_TRUE(identical(largest + power_of_two(16383 - 65), largest));
  EXPECT_EQ(pending_error, 0);
  // Half a unit more is a tie that rounds up to 2^16384.
  static_cast<void>(largest + power_of_two(16383 - 64));
  EXPECT_EQ(pending_error, 6);
}

TEST_F(ArithmeticTest, SquareRoot) {
  // Negative zero is a valid operand and keeps its sign; error 5 is for values below zero.
  EXPECT_TRUE(identical(square_root(from_double(-0.0)), from_double(-0.0)));
  EXPECT_TRUE(identical(square_root(from_double(0.0)), from_double(0.0)));
  EXPECT_EQ(describe(square_root(Extended(2))), "1.414213562373095048763788");
  EXPECT_TRUE(identical(square_root(power_of_two(-16444)), power_of_two(-8222)));
  EXPECT_EQ(pending_error, 0);
}

TEST_F(ArithmeticTest, PowerMultipliesByRepeatedSquaring) {
  struct Case {
    Extended x;
    int y;
    Extended expected;
  };
  // The square of -0 is expected to be -0, although an ordinary product of two negative zeros is
  // +0, so zero bases must not simply go through the multiplication. An exponent of 0 gives 1 even
  // for a zero base.
  const Case cases[] = {
      {from_double(-3.0), 2, from_double(9.0)},
      {from_double(0.0), 2, from_double(0.0)},
      {from_double(-0.0), 2, from_double(-0.0)},
      {from_double(0.0), 0, from_double(1.0)},
      {from_double(-7.5), 0, from_double(1.0)},
      {from_double(8191.75), 2, from_double(67104768.0625)},
      {from_double(-2.0), 5, from_double(-32.0)},
      {from_double(3.0), 13, from_double(1594323.0)},
      {from_double(2.0), -3, from_double(0.125)},
      {from_double(-4.0), -1, from_double(-0.25)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(identical(power(c.x, c.y), c.expected))
        << describe(c.x) << "^" << c.y << " gave " << describe(power(c.x, c.y));
  }
  // Each of the multiplications is rounded: 3 x 3^12 of 1 + 2^-40 is not the exact power.
  const Extended x = from_double(1.0 + 0x1p-40);
  // The steps give x^2, x^3, x^6, x^12 and x^13, following the binary digits 1101 of 13 from the
  // left. Another grouping could round differently in the last bits, so the order is part of what
  // is checked.
  Extended by_hand = x * x;
  by_hand = by_hand * x;
  by_hand = by_hand * by_hand;
  by_hand = by_hand * by_hand;
  by_hand = by_hand * x;
  EXPECT_TRUE(identical(power(x, 13), by_hand));
  EXPECT_EQ(pending_error, 0);
}

TEST_F(ArithmeticTest, TheSquareOfASingleIsExactAndOnlyTheStoreRounds) {
  // 8191.75 is 32767 / 4, so its square is 1073676289 / 16, which needs 30 bits: it fits an
  // Extended but not a Single. Singles of this size are 4 apart, so the store drops the .0625.
  const Extended square = power(Extended(Single{8191.75f}), 2);
  EXPECT_TRUE(identical(square, from_double(67104768.0625)));
  Single stored;
  store_single(stored, square);
  EXPECT_EQ(stored.value, 67104768.0f);
}

TEST_F(ArithmeticTest, CompareValuesIsExact) {
  struct Case {
    Extended a, b;
    Comparison expected;
  };
  const Case cases[] = {
      {from_double(1.0), from_double(2.0), Comparison::less},
      {from_double(2.0), from_double(2.0), Comparison::equal},
      {from_double(0.0), from_double(-0.0), Comparison::equal},
      {next_above(from_double(3.0)), from_double(3.0), Comparison::greater},
      {Extended(Single{2.999f}), Extended(3), Comparison::less},
      {from_double(-5.0), from_double(-7.0), Comparison::greater},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_values(c.a, c.b), c.expected) << describe(c.a) << " vs " << describe(c.b);
  }
}

TEST_F(ArithmeticTest, OnlyTheFirstFailureOfAStatementCounts) {
  Single variable{1.0f};
  const Extended quotient = Extended(320) / from_double(0.0);  // 11
  const Extended product = power_of_two(16383) * Extended(4);  // 6
  // The 11 from the division survives both the overflow and this multiplication, and while it is
  // pending the store leaves the variable alone.
  store_single(variable, quotient * product);
  EXPECT_EQ(pending_error, 11);
  EXPECT_EQ(variable.value, 1.0f);
}

TEST_F(ArithmeticTest, AStoreAfterAFailureHasNoEffect) {
  Single variable{1.0f};
  to_int16(from_double(40000.0));
  store_single(variable, Extended(7));
  EXPECT_EQ(variable.value, 1.0f);
  EXPECT_EQ(pending_error, 6);
}

TEST_F(ArithmeticTest, TheStatementCheckReportsThePendingErrorAtItsPosition) {
  Single variable{1.0f};
  EXPECT_NO_THROW(assign(variable, Extended(320) / Extended(Single{144.3f}), 10));
  // The quotient is rounded to 64 bits and then to 24, yet equals the direct float division,
  // because 64 bits are more than the 2 x 24 + 2 that make such double rounding harmless.
  EXPECT_EQ(variable.value, 320.0f / 144.3f);
  try {
    assign(variable, Extended(320) / Extended(Single{0.0f}), 20);
    FAIL() << "no error reported";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 11);
    EXPECT_EQ(error.position, 20);
  }
  // The failed assignment must leave the quotient of the first one in place.
  EXPECT_EQ(variable.value, 320.0f / 144.3f);
}

TEST_F(ArithmeticTest, RaiseErrorReportsAtOnce) {
  try {
    // Unlike record_error, this throws by itself, with no statement check needed; the arguments
    // are the error number, then the position.
    raise_error(5, 33);
    FAIL() << "raise_error returned";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, 5);
    EXPECT_EQ(error.position, 33);
  }
}

TEST_F(ArithmeticTest, StartResetClearsThePendingError) {
  record_error(6);
  // The reset discards the recorded 6, so the check below finds nothing to throw.
  start_reset();
  EXPECT_EQ(pending_error, 0);
  EXPECT_NO_THROW(statement_check(1));
}

}  // namespace
}  // namespace quadcalc
