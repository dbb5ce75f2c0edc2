// The figures of a check of many cases, printed at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/arithmetic_cases.hpp"

namespace quadcalc::testing {

// The regions that a check's cases must reach: a generator that stopped producing ties,
// subnormal results or failures would otherwise leave them untested without a word.
struct Reach {
  bool ties = false;
  bool subnormal_results = false;
  bool overflows = false;  // error 6
  bool errors = false;     // any error
};

// What the operand source reaches for each operation. A quotient is rarely a tie, so a
// division need not meet one.
inline Reach reach_of(Operation operation) {
  switch (operation) {
    case Operation::add:
    case Operation::subtract:
    case Operation::multiply:
    case Operation::power:
    case Operation::store_single:
      return {.ties = true, .subnormal_results = true, .overflows = true};
    case Operation::divide:
      return {.subnormal_results = true, .overflows = true};
    case Operation::square_root:
      return {.errors = true};
    case Operation::round_whole:
      return {.ties = true};
    case Operation::to_int16:
      return {.ties = true, .overflows = true};
    case Operation::compare_values:
      return {};
  }
  return {};
}

// The figures of one check, printed at its end: the cases compared, how many disagreed, and
// how many of them failed with an error (an overflow among them), rounded a tie or gave a
// subnormal result. The first few disagreements are test failures with their details, and so
// is a region of the reach that no case met.
struct Tally {
  const char* check;  // "differential" or "reference"
  std::string name;
  Reach reach;
  long cases = 0;
  long mismatches = 0;
  long errors = 0;
  long overflows = 0;
  long ties = 0;
  long subnormal_results = 0;

  Tally(const char* check_name, std::string operation, Reach regions)
      : check(check_name), name(std::move(operation)), reach(regions) {}
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  void note(Rounding rounding) {
    if (rounding.tie) ++ties;
    if (rounding.subnormal) ++subnormal_results;
  }
  template <typename Detail>
  void count(bool matched, int error, const Detail& detail) {
    ++cases;
    if (error != 0) ++errors;
    if (error == 6) ++overflows;
    if (!matched) {
      ++mismatches;
      if (mismatches <= 5) ADD_FAILURE() << name << ": " << detail();
    }
  }
  ~Tally() {
    std::printf(
        "%s %s: %ld cases compared, %ld mismatches; the cases held %ld errors (%ld overflows), "
        "%ld ties and %ld subnormal results\n",
        check, name.c_str(), cases, mismatches, errors, overflows, ties, subnormal_results);
    if (reach.ties) {
      EXPECT_GT(ties, 0) << name << ": no case was a tie";
    }
    if (reach.subnormal_results) {
      EXPECT_GT(subnormal_results, 0) << name << ": no case had a subnormal result";
    }
    if (reach.overflows) {
      EXPECT_GT(overflows, 0) << name << ": no case overflowed";
    }
    if (reach.errors) {
      EXPECT_GT(errors, 0) << name << ": no case failed";
    }
  }
};

}  // namespace quadcalc::testing
