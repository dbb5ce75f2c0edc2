// Running nec2c: decks written into a private temporary directory, the frequencies of each
// sweep split over the processor's cores, and the parts' outputs merged back in order.
//
// nec2c is a program, not a library, so every run is a child process, in a process group of
// its own that ends with the session. A session owns the temporary directory and the
// children: it removes the one and ends the others on every way out, including any signal
// that would end the process, and it bounds the whole session by one deadline.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nec/engine.hpp"
#include "nec/job_cost.hpp"
#include "nec/outcome.hpp"
#include "nec/output.hpp"
#include "nec/progress_line.hpp"
#include "runtime/signals.hpp"

namespace quadcalc {

// The bound of a whole session unless the caller sets another: ten minutes, where the check
// of a large quad over Sommerfeld ground takes well under one.
inline constexpr double nec_default_timeout_s = 600.0;

// What the nec2c processes of a session take together unless told otherwise, so that a long
// search keeps its whole process tree within 200 MB on any machine: a twelfth of this is a
// 19-element quad's model, and more copies of it would run little faster on a laptop's cores.
inline constexpr double nec_together_bytes = 176.0 * 1024 * 1024;

struct NecSettings {
  std::string program = "nec2c";  // a path, or a name looked up in PATH
  double timeout_s = nec_default_timeout_s;
  std::optional<std::string> keep_directory;  // receives every deck and output
  bool show_progress = false;                 // on stderr, once a run takes 0.5 s
  int parallel = 1;                           // processes at once
  // What the nec2c processes may take together. When unset: one alone may take the machine's
  // MemAvailable, and several at once wait for each other beyond nec_together_bytes.
  std::optional<double> memory_bytes;
};

// A signal that would end the process came during the session. Its children are ended and its
// directory is gone by the time this reaches the caller, who then dies of the same signal.
struct NecInterrupted {
  int signal_number;
};

// The temporary directory, the children, the signal handlers and the deadline of one session.
// Only one session is open at a time. From open to close, every signal whose default action
// ends the process only ends the session (the children, the files) and is then reported by
// throwing NecInterrupted from the call that sees it; a stop (Ctrl+Z) stops the children too.
class NecSession : public NecEngine {
 public:
  // Makes the temporary directory (in TMPDIR) and takes over the signals; checks that the
  // kept directory, when there is one, takes files.
  static Outcome<std::unique_ptr<NecSession>> open(NecSettings settings);
  // Ends the session as close does, saying nothing: the caller is failing already.
  ~NecSession();
  NecSession(const NecSession&) = delete;
  NecSession& operator=(const NecSession&) = delete;

  // nec2c's own name for its version ("nec2c 1.3"), which also shows that it can be run.
  Outcome<std::string> version() override;

  // Runs the jobs at once, each split over the cores by its frequencies, and returns every run,
  // the given jobs' then the follow-ups' in the order they were added. Fails when nec2c cannot
  // be run (status 3), reports an error, dies, or leaves its output or a frequency out (4),
  // when the deadline passes (5), or when a job would not fit in memory (1), which is known
  // before that job starts.
  Outcome<std::vector<NecRun>> run(std::vector<NecJob> jobs,
                                   const NecFollowUp& follow_up = {}) override;

  // A file of the caller's among the kept ones; nothing is written without a kept directory.
  Checked keep_file(const std::string& name, std::string_view text);

  // Ends the children, copies the files into the kept directory, removes the temporary one and
  // puts the signals back. Fails when a kept file cannot be written; throws NecInterrupted
  // when a signal came since the session opened.
  Checked close();

  // One nec2c process of a run, known only inside the session.
  struct Part;

 private:
  // Called as a part ends well; it may add parts to run, or fail the run.
  using PartEnded = std::function<std::optional<Failure>(std::size_t part)>;
  explicit NecSession(NecSettings settings);
  Checked end();
  std::optional<Failure> start(Part& part);
  std::vector<std::size_t> reap(std::vector<Part>& parts);
  void end_children();
  std::optional<Failure> run_parts(const std::vector<NecJob>& jobs, std::vector<Part>& parts,
                                   const PartEnded& ended);
  struct Batch;
  std::optional<Failure> add_jobs(Batch& batch, std::size_t from);
  std::optional<Failure> add_job(Batch& batch, std::size_t j, int count);
  std::optional<Failure> drive_parts(const std::vector<NecJob>& jobs, std::vector<Part>& parts,
                                     const PartEnded& ended);
  std::optional<Failure> start_pending(std::vector<std::size_t>& pending, std::vector<Part>& parts);
  std::optional<Failure> failure_among(const std::vector<Part>& parts,
                                       const std::vector<std::size_t>& done) const;
  std::optional<Failure> wait_for_children(const std::vector<NecJob>& jobs,
                                           std::vector<Part>& parts);
  Failure describe_failure(const Part& part) const;
  Outcome<NecOutput> read_job_output(const NecJob& job, const std::vector<Part>& parts,
                                     std::size_t first, std::size_t count) const;
  void show_progress(const std::vector<NecJob>& jobs, std::vector<Part>& parts);
  void erase_progress();
  std::string next_file_stem(const std::string& name);
  std::string in_directory(const std::string& name) const { return directory_ + "/" + name; }

  NecSettings settings_;
  std::string directory_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point deadline_;
  SignalTakeover signals_;
  std::array<int, 2> wake_pipe_ = {-1, -1};
  int owner_lock_ = -1;          // held while the run lives; see remove_abandoned_directories
  int files_written_ = 0;        // numbers the decks, so that no two share a name
  std::vector<pid_t> running_;   // the children not yet reaped, each its group's leader
  double memory_in_use_ = 0.0;   // the running children's estimate, in bytes
  double memory_limit_ = 0.0;    // what one of them may take
  double together_limit_ = 0.0;  // what they may take together
  bool progress_shown_ = false;
  bool ended_ = false;
};

// The whole deck of a job as one file would hold it: structure, FR, patterns, EN.
std::string job_deck(const NecJob& job, double first_mhz, int frequency_count);

}  // namespace quadcalc
