// The arithmetic and the table step against the reference file, on every processor: each case
// of the file computed again and compared bit for bit, error numbers included. The file was
// worked out by the x87 FPU (scripts/make-reference); on x86-64 the FPU checks it once more,
// so that the file cannot drift from the oracle.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "support/reference_file.hpp"
#include "support/tally.hpp"
#include "support/x87.hpp"

namespace quadcalc {
namespace {

using namespace testing;

class ReferenceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream file(QUADCALC_REFERENCE_FILE);
    ASSERT_TRUE(file) << "cannot read " << QUADCALC_REFERENCE_FILE;
    read_ = read_reference(file);
    ASSERT_EQ(read_.bad_line, 0) << QUADCALC_REFERENCE_FILE << ":" << read_.bad_line
                                 << ": not a case";
  }
  void SetUp() override { start_reset(); }
  void TearDown() override { pending_error = 0; }
  static const Reference& reference() { return read_.reference; }

 private:
  static inline ReadReference read_;
};

// The file holds exactly what scripts/make-reference draws: a file cut short, or grown by
// lines of its own, passes nothing. The counts change only when the drawing of the cases does.
TEST_F(ReferenceTest, HoldsWhatTheGeneratorDraws) {
  struct Expected {
    Operation operation;
    std::size_t cases;
  };
  constexpr Expected expected[] = {
      {Operation::add, 2050},          {Operation::subtract, 2050},
      {Operation::multiply, 2032},     {Operation::divide, 2004},
      {Operation::power, 2090},        {Operation::square_root, 2000},
      {Operation::round_whole, 2000},  {Operation::to_int16, 2000},
      {Operation::store_single, 2000}, {Operation::compare_values, 2000},
  };
  static_assert(std::size(expected) == all_operations.size());
  for (const Expected& row : expected) {
    EXPECT_EQ(static_cast<std::size_t>(std::count_if(
                  reference().operations.begin(), reference().operations.end(),
                  [&](const auto& entry) { return entry.first.operation == row.operation; })),
              row.cases)
        << operation_name(row.operation);
  }
  EXPECT_EQ(reference().tables.size(), 4000u);
}

TEST_F(ReferenceTest, Operations) {
  std::vector<std::unique_ptr<Tally>> tallies;
  for (const Operation operation : all_operations)
    tallies.push_back(
        std::make_unique<Tally>("reference", operation_name(operation), reach_of(operation)));
  for (const auto& entry : reference().operations) {
    const OperationCase& c = entry.first;
    const Outcome& expected = entry.second;
    Tally& tally = *tallies[static_cast<std::size_t>(c.operation)];
    tally.note(rounding_of(c));
    const Outcome got = model_outcome(c);
    tally.count(got == expected, expected.error, [&] {
      return describe(c) + " gave " + describe(got) + ", the file " + describe(expected);
    });
  }
  for (std::unique_ptr<Tally>& tally : tallies) tally.reset();  // the figures in order
}

TEST_F(ReferenceTest, Tables) {
  Tally tally{"reference", "dimension tables", {.overflows = true, .errors = true}};
  for (const auto& entry : reference().tables) {
    const TableCase& c = entry.first;
    const TableResult& expected = entry.second;
    const TableResult got = model_table(c);
    tally.count(got == expected, expected.stop ? expected.stop->error_number : 0, [&] {
      return describe(c) + ": " + describe(got) + "; the file " + describe(expected);
    });
  }
}

#if defined(__x86_64__)

TEST_F(ReferenceTest, AgreesWithTheX87) {
  const FpuMode mode;
  Tally operations{"reference against the x87", "operations", {}};
  for (const auto& entry : reference().operations) {
    const OperationCase& c = entry.first;
    const Outcome& expected = entry.second;
    const Outcome fpu = fpu_outcome(c);
    operations.count(fpu == expected, expected.error, [&] {
      return describe(c) + ": the FPU " + describe(fpu) + ", the file " + describe(expected);
    });
  }
  Tally tables{"reference against the x87", "dimension tables", {}};
  for (const auto& entry : reference().tables) {
    const TableCase& c = entry.first;
    const TableResult& expected = entry.second;
    const TableResult fpu = fpu_table(c);
    tables.count(fpu == expected, expected.stop ? expected.stop->error_number : 0, [&] {
      return describe(c) + ": the FPU " + describe(fpu) + "; the file " + describe(expected);
    });
  }
}

#endif

}  // namespace
}  // namespace quadcalc
