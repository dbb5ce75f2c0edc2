// Every operation of the arithmetic, and the tables of the real pass, against the x87 FPU.
//
// The test computes each case a second time with the CPU's own 80-bit long double arithmetic
// (precision control 64 bits, round to nearest, every exception masked and read back from the
// status flags) and compares the results bit for bit, failures included.
#include <gtest/gtest.h>

#include "support/tally.hpp"
#include "support/x87.hpp"

#if defined(__x86_64__)

namespace quadcalc {
namespace {

using namespace testing;

constexpr int operand_cases = 1'000'000;

class DifferentialTest : public ::testing::Test {
 protected:
  void SetUp() override { start_reset(); }
  void TearDown() override { pending_error = 0; }
  FpuMode mode_;
  OperandSource source_{0x5157'4144'2026};
};

void compare_operation(OperandSource& source, Operation operation) {
  Tally tally{"differential", operation_name(operation), reach_of(operation)};
  for (int i = 0; i < operand_cases; ++i) {
    const OperationCase c = source.next_case(operation);
    tally.note(rounding_of(c));
    const Outcome got = model_outcome(c);
    const Outcome expected = fpu_outcome(c);
    tally.count(got == expected, got.error, [&] {
      return describe(c) + " gave " + describe(got) + ", the FPU " + describe(expected);
    });
  }
}

TEST_F(DifferentialTest, Add) {
  compare_operation(source_, Operation::add);
}
TEST_F(DifferentialTest, Subtract) {
  compare_operation(source_, Operation::subtract);
}
TEST_F(DifferentialTest, Multiply) {
  compare_operation(source_, Operation::multiply);
}
TEST_F(DifferentialTest, Divide) {
  compare_operation(source_, Operation::divide);
}
TEST_F(DifferentialTest, Power) {
  compare_operation(source_, Operation::power);
}
TEST_F(DifferentialTest, SquareRoot) {
  compare_operation(source_, Operation::square_root);
}
TEST_F(DifferentialTest, RoundWhole) {
  compare_operation(source_, Operation::round_whole);
}
TEST_F(DifferentialTest, ToInt16) {
  compare_operation(source_, Operation::to_int16);
}
TEST_F(DifferentialTest, StoreSingle) {
  compare_operation(source_, Operation::store_single);
}
TEST_F(DifferentialTest, CompareValues) {
  compare_operation(source_, Operation::compare_values);
}

// The real table step, run in-process, against the FPU.
void compare_table(Tally& tally, TableCase c) {
  const TableResult got = model_table(c);
  const TableResult expected = fpu_table(c);
  tally.count(got == expected, got.stop ? got.stop->error_number : 0, [&] {
    return describe(c) + ": " + describe(got) + "; the FPU " + describe(expected) +
           (got.stored == expected.stored ? "" : "; the stored Singles differ");
  });
}

TEST_F(DifferentialTest, DimensionTables) {
  Tally tally{"differential", "dimension tables", {}};
  TableCaseSource source(20261222);
  for (int i = 0; i < 100'000; ++i) compare_table(tally, source.any());
}

TEST_F(DifferentialTest, DimensionTablesOfSmallFrequencies) {
  Tally tally{"differential", "dimension tables below 1 MHz", {.overflows = true, .errors = true}};
  TableCaseSource source(1222);
  for (int i = 0; i < 20'000; ++i) compare_table(tally, source.below_one_megahertz(i));
}

}  // namespace
}  // namespace quadcalc

#else

TEST(DifferentialTest, AgainstTheX87) {
  GTEST_SKIP() << "the differential test compares with the x87 FPU and runs on x86-64 only";
}

#endif
