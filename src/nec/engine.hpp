// What design code runs its models on: an engine that takes jobs (a structure, frequencies,
// pattern cards) and hands each one back with its output. The nec2c session is one engine; a
// recorded engine in the tests is another, so that a search can be tested without nec2c.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <vector>

#include "nec/outcome.hpp"
#include "nec/output.hpp"

namespace quadcalc {

// What a job is for, in whatever type its client chose: the run comes back with it, so that a
// client knows a finished run by it and never by the job's name or its place in a list.
using JobTag = std::any;

// One sweep to run: the structure's cards (everything before the frequency card), the
// frequencies as nec2c's linear FR card has them, and the cards that compute at each one.
struct NecJob {
  std::string sweep;      // names the sweep in the progress line; jobs may share it
  std::string name;       // names the job's files: no spaces or slashes
  std::string structure;  // CM .. EX, each card ending in a newline
  double first_mhz = 0.0;
  double step_mhz = 0.0;
  int frequency_count = 1;
  // Radiation-pattern cards. nec2c runs only the first one at every frequency of a sweep and
  // the others only at its last, so a job with several runs at one frequency.
  std::vector<std::string> pattern_cards;
  // The relative cost of one frequency (the segments squared serves), to share out the cores.
  double point_cost = 1.0;
  // What the job is for, in the client's own type; it comes back with the job's output.
  JobTag tag;
};

// A finished job: what was asked, with nec2c's output, one entry per frequency in order.
struct NecRun {
  NecJob job;
  NecOutput output;
};

// Called as each job's output is complete, with the job itself, so that a caller knows a run
// by what it is rather than by where it stood; the jobs it returns run too, as soon as cores
// are free. Lets a search that needs one run after another go on while the long sweeps run.
using NecFollowUp = std::function<std::vector<NecJob>(const NecRun& finished)>;

// The tag of a finished run as the client's type; null when the run carries another.
template <typename Tag>
const Tag* tag_of(const NecRun& run) {
  return std::any_cast<Tag>(&run.job.tag);
}

class NecEngine {
 public:
  virtual ~NecEngine() = default;
  // The engine's name for itself and its version ("nec2c 1.3"), which shows it can run.
  virtual Outcome<std::string> version() = 0;
  // Runs the jobs and every follow-up, and returns each run with its job: the given jobs' then
  // the follow-ups' in the order they were added. A failure is the engine's, with its status.
  virtual Outcome<std::vector<NecRun>> run(std::vector<NecJob> jobs,
                                           const NecFollowUp& follow_up = {}) = 0;
};

}  // namespace quadcalc
