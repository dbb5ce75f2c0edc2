// An engine without nec2c: each job's output made by a function of the job (a recording read
// back, or a few lines of physics), run as the session runs them, follow-ups included. It
// keeps every job it was given, so that a test sees what a search asked for.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "nec/engine.hpp"

namespace quadcalc {

class RecordedEngine : public NecEngine {
 public:
  explicit RecordedEngine(std::function<NecOutput(const NecJob&)> output_of)
      : output_of_(std::move(output_of)) {}

  Outcome<std::string> version() override { return std::string("nec2c (recorded)"); }

  Outcome<std::vector<NecRun>> run(std::vector<NecJob> jobs,
                                   const NecFollowUp& follow_up = {}) override {
    ++batches;
    std::vector<NecRun> runs;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
      jobs_run.push_back(jobs[j]);
      runs.push_back({jobs[j], output_of_(jobs[j])});
      if (follow_up)
        for (NecJob& next : follow_up(runs.back())) jobs.push_back(std::move(next));
    }
    return runs;
  }

  std::vector<NecJob> jobs_run;  // in the order they ran
  int batches = 0;               // calls of run

 private:
  std::function<NecOutput(const NecJob&)> output_of_;
};

}  // namespace quadcalc
