// The design check without nec2c: nec2c's recorded outputs of `quadcalc check 14.2 5`
// (tests/nec_output/check-14.2-5, made by tests/nec_output/make-check-fixtures), read back by
// the jobs' names, which name the recorded files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "design/check.hpp"
#include "nec/cards.hpp"
#include "support/recorded_engine.hpp"

namespace quadcalc {

inline std::string fixture(const std::string& name) {
  const auto path =
      std::filesystem::path(QUADCALC_TESTS_DIR) / "nec_output" / "check-14.2-5" / name;
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// nec2c's recorded output for each job, with the frequencies as the job asked for them (the
// output prints five digits), as the session reads them.
inline NecOutput recorded_output(const NecJob& job) {
  NecOutput output = parse_nec_output(fixture(job.name + ".out"));
  EXPECT_EQ(static_cast<int>(output.frequencies.size()), job.frequency_count) << job.name;
  for (std::size_t i = 0; i < output.frequencies.size(); ++i)
    output.frequencies[i].frequency_mhz =
        sample_at(job.first_mhz, job.step_mhz, static_cast<int>(i));
  return output;
}

}  // namespace quadcalc
