// Running nec2c: decks written into a private temporary directory, the frequencies of each
// sweep split over the processor's cores, and the parts' outputs merged back in order.
//
// nec2c is a program, not a library, so every run is a child process. A session owns the
// temporary directory and the children: it removes the one and ends the others on every way
// out, including Ctrl+C, and it bounds the whole session by one deadline.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nec/output.hpp"

namespace quadcalc {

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
};

struct NecSettings {
  std::string program = "nec2c";  // a path, or a name looked up in PATH
  std::optional<double> timeout_s;
  std::optional<std::string> keep_directory;  // receives every deck and output
  bool show_progress = false;                 // on stderr, once a run takes 0.5 s
  int parallel = 1;                           // processes at once
};

enum class NecFailureKind { not_installed, failed, timed_out };

// What went wrong, said the way the user is told ("quadcalc: " and this).
struct NecFailure : std::runtime_error {
  NecFailure(NecFailureKind failure_kind, const std::string& message)
      : std::runtime_error(message), kind(failure_kind) {}
  NecFailureKind kind;
};

// A signal ended the session; its children are ended and its directory is gone by the time
// this reaches the caller, who then dies of the same signal.
struct NecInterrupted {
  int signal_number;
};

// The temporary directory, the signal handlers (SIGINT, SIGTERM, SIGHUP, SIGQUIT, and SIGCHLD
// to wake the wait) and the deadline of one check. Only one session exists at a time. Closing
// it ends any children, copies the files into the kept directory when asked, removes the
// temporary directory and puts the signal handlers back.
class NecSession {
 public:
  // Throws NecFailure when the directory cannot be made.
  explicit NecSession(NecSettings settings);
  ~NecSession();
  NecSession(const NecSession&) = delete;
  NecSession& operator=(const NecSession&) = delete;

  NecSettings settings;
  std::string directory;
  std::chrono::steady_clock::time_point started;
  int files_written = 0;       // numbers the decks, so that no two share a name
  std::vector<pid_t> running;  // the children not yet reaped
  bool progress_shown = false;
};

// nec2c's own name for its version ("nec2c 1.3"), which also shows that it can be run.
std::string nec2c_version(NecSession& session);

// A finished job: what was asked, with nec2c's output, one entry per frequency in order.
struct NecRun {
  NecJob job;
  NecOutput output;
};

// Called as each job's output is complete, with the job itself, so that a caller knows a run
// by what it is rather than by where it stood; the jobs it returns run too, as soon as cores
// are free. Lets a search that needs one run after another go on while the long sweeps run.
using NecFollowUp = std::function<std::vector<NecJob>(const NecRun& finished)>;

// Runs the jobs at once, each split over the cores by its frequencies, and returns every run,
// the given jobs' then the follow-ups' in the order they were added. Throws NecFailure (nec2c
// reported an error, died, or its output lacks a frequency) or NecInterrupted.
std::vector<NecRun> run_nec_jobs(NecSession& session, std::vector<NecJob> jobs,
                                 const NecFollowUp& follow_up = {});

// The whole deck of a job as one file would hold it: structure, FR, patterns, EN.
std::string job_deck(const NecJob& job, double first_mhz, int frequency_count);

// How many processes the machine runs at once: the processors this process may use.
int available_cores();

}  // namespace quadcalc
