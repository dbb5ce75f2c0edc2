// The figures of a check of many cases, printed at its end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/arithmetic_cases.hpp"

namespace quadcalc::testing {

// The figures of one check, printed at its end: the cases compared, how many disagreed, and
// how many of them failed with an error, rounded a tie or gave a subnormal result. The first
// few disagreements are test failures with their details.
struct Tally {
  const char* check;  // "differential" or "reference"
  std::string name;
  long cases = 0;
  long mismatches = 0;
  long errors = 0;
  long ties = 0;
  long subnormal_results = 0;

  void note(Rounding rounding) {
    if (rounding.tie) ++ties;
    if (rounding.subnormal) ++subnormal_results;
  }
  template <typename Detail>
  void count(bool matched, int error, const Detail& detail) {
    ++cases;
    if (error != 0) ++errors;
    if (!matched) {
      ++mismatches;
      if (mismatches <= 5) ADD_FAILURE() << name << ": " << detail();
    }
  }
  Tally(const char* check_name, std::string operation)
      : check(check_name), name(std::move(operation)) {}
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;
  ~Tally() {
    std::printf(
        "%s %s: %ld cases compared, %ld mismatches (%ld with an error, %ld ties, %ld "
        "subnormal results)\n",
        check, name.c_str(), cases, mismatches, errors, ties, subnormal_results);
  }
};

}  // namespace quadcalc::testing
