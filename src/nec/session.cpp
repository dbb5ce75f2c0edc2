#include "nec/session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "nec/cards.hpp"
#include "nec/files.hpp"
#include "nec/nec2c_process.hpp"
#include "nec/run_directory.hpp"
#include "nec/session_signals.hpp"

namespace quadcalc {

namespace {

std::string format_number(const char* format, double value) {
  std::array<char, 64> text{};
  const int size = std::snprintf(text.data(), text.size(), format, value);
  return std::string(text.data(), static_cast<std::size_t>(std::clamp(size, 0, 63)));
}

std::string format_mhz(double mhz) {
  return format_number("%.9g", mhz);
}

// The longest bound that a clock reading can hold; a longer one is no bound.
constexpr double longest_bound_s = 1e9;

// nec2c's lines are at most a few hundred bytes; a longer one is cut there.
constexpr std::size_t output_line_limit = 4096;
// What of nec2c's stdout and stderr is told, and of its version.
constexpr std::size_t log_limit = 4096;
constexpr std::size_t version_limit = 100;

std::string megabytes(double bytes) {
  return format_number("%.0f", std::ceil(bytes / (1024.0 * 1024.0))) + " MB";
}

}  // namespace

// One nec2c process: a run of some of a job's frequencies, or the version query. Its files
// are named relative to the session's directory, in which it runs.
struct NecSession::Part {
  std::size_t job = 0;
  int first_index = 0;  // of the job's frequencies
  int frequency_count = 0;
  double cost = 0.0;
  double memory = 0.0;                 // bytes, as nec2c_memory_bytes estimates them
  std::vector<std::string> arguments;  // after the program's name
  std::string output;                  // nec2c's output file
  std::string log;                     // its stdout and stderr
  pid_t pid = -1;
  int status = 0;
  bool finished = false;
  // How far its output has been read for the progress line, and the frequencies seen so far.
  int output_fd = -1;
  int frequencies_seen = 0;
  std::string unread_tail;
};

namespace {

using Part = NecSession::Part;

constexpr std::string_view frequency_mark = "FREQUENCY :";

void count_frequencies_written(const std::string& path, Part& part) {
  if (part.output_fd < 0) {
    part.output_fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (part.output_fd < 0) return;
  }
  std::array<char, 65536> bytes{};
  while (true) {
    const auto count = read(part.output_fd, bytes.data(), bytes.size());
    if (count <= 0) break;
    std::string text =
        part.unread_tail + std::string(bytes.data(), static_cast<std::size_t>(count));
    for (auto at = text.find(frequency_mark); at != std::string::npos;
         at = text.find(frequency_mark, at + frequency_mark.size()))
      ++part.frequencies_seen;
    // A mark may straddle two reads: keep what could be its start.
    const auto keep = std::min(text.size(), frequency_mark.size() - 1);
    part.unread_tail = text.substr(text.size() - keep);
  }
}

void close_output(Part& part) {
  if (part.output_fd >= 0) close(part.output_fd);
  part.output_fd = -1;
}

}  // namespace

NecSession::NecSession(NecSettings chosen)
    : settings_(std::move(chosen)), started_(std::chrono::steady_clock::now()) {
  deadline_ = settings_.timeout_s < longest_bound_s
                  ? started_ + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::duration<double>(settings_.timeout_s))
                  : std::chrono::steady_clock::time_point::max();
}

Outcome<std::unique_ptr<NecSession>> NecSession::open(NecSettings settings) {
  std::unique_ptr<NecSession> session(new NecSession(std::move(settings)));
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  remove_abandoned_directories(base);
  session->owner_lock_ = make_locked_directory(base, session->directory_);
  if (session->owner_lock_ < 0) {
    session->ended_ = true;
    return Failure{status_failure,
                   "cannot make a temporary directory in " + base + ": " + std::strerror(errno)};
  }
  if (pipe2(session->wake_pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0)
    return Failure{status_failure, std::string("cannot make a pipe: ") + std::strerror(errno)};
  if (const auto& kept = session->settings_.keep_directory) {
    // Tried before any run, so that a directory that takes no files costs no nec2c time.
    if (auto writable = check_can_write_in(*kept); !writable) return writable.failure();
  }
  take_session_signals(session->signals_, session->wake_pipe_[1]);
  return session;
}

NecSession::~NecSession() {
  static_cast<void>(end());
}

// The one way a session ends, whichever way out it takes.
Checked NecSession::end() {
  if (ended_) return Done{};
  ended_ = true;
  end_children();
  erase_progress();
  Checked kept = Done{};
  if (settings_.keep_directory && !directory_.empty())
    kept = copy_files(directory_, *settings_.keep_directory);
  // The session's pipe goes first, so that a run at its limit of open files still has the few
  // the removal needs. The lock goes last: another run's clean-up takes an unlocked directory
  // for a dead run's and would remove it under this one. A signal from here on is only noted.
  stop_waking();
  for (int& fd : wake_pipe_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  Checked removed = directory_.empty() ? Checked(Done{}) : remove_tree(directory_);
  if (owner_lock_ >= 0) ::close(owner_lock_);
  owner_lock_ = -1;
  signals_.give_back();
  return !kept ? kept : removed;
}

Checked NecSession::close() {
  auto ended = end();
  // The handlers are gone: a signal from here on ends the process at once.
  if (caught_signal() != 0) throw NecInterrupted{caught_signal()};
  return ended;
}

Checked NecSession::keep_file(const std::string& name, std::string_view text) {
  if (!settings_.keep_directory) return Done{};
  return write_new_file(in_directory(name), text);
}

void NecSession::end_children() {
  for (const pid_t pid : running_) kill(-pid, SIGKILL);
  for (const pid_t pid : running_) {
    forget_group(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  running_.clear();
  memory_in_use_ = 0.0;
}

std::optional<Failure> NecSession::start(Part& part) {
  auto [path, error] = program_path(settings_.program);
  if (error == ENOENT && settings_.program == "nec2c")
    return Failure{status_nec2c_missing, "nec2c is not installed (apt-get install nec2c)"};
  const auto cannot_run = [&](int why) {
    return Failure{status_nec2c_missing,
                   "cannot run " + settings_.program + ": " + std::strerror(why)};
  };
  if (error != 0) return cannot_run(error);
  std::vector<char*> argv;
  argv.push_back(settings_.program.data());
  for (auto& argument : part.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::array<int, 2> report{};
  if (pipe2(report.data(), O_CLOEXEC) != 0) return cannot_run(errno);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0)
    become_part(parent, directory_.c_str(), part.log.c_str(), path.c_str(), argv.data(), report[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return cannot_run(errno);
  }
  // Here too, so that the group exists before the session may end it.
  setpgid(pid, pid);
  running_.push_back(pid);
  note_group(pid);
  memory_in_use_ += part.memory;
  part.pid = pid;
  // Closed by a successful exec; the error number of a failed one.
  int exec_error = 0;
  ssize_t count = 0;
  while ((count = read(report[0], &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (count == static_cast<ssize_t>(sizeof exec_error)) return cannot_run(exec_error);
  return std::nullopt;
}

// Reaps the children that have ended and returns their parts. What a child left running in
// its group is ended before the child is reaped, while the group's number is still its own.
std::vector<std::size_t> NecSession::reap(std::vector<Part>& parts) {
  std::vector<std::size_t> ended;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto& part = parts[i];
    if (part.pid < 0 || part.finished) continue;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(part.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != part.pid)
      continue;
    kill(-part.pid, SIGKILL);
    forget_group(part.pid);
    int status = 0;
    while (waitpid(part.pid, &status, 0) < 0 && errno == EINTR) {
    }
    part.finished = true;
    part.status = status;
    std::erase(running_, part.pid);
    memory_in_use_ = std::max(0.0, memory_in_use_ - part.memory);
    ended.push_back(i);
  }
  return ended;
}

Failure NecSession::describe_failure(const Part& part) const {
  std::string how;
  if (WIFEXITED(part.status)) {
    how = "exit status " + std::to_string(WEXITSTATUS(part.status));
  } else if (WIFSIGNALED(part.status)) {
    how = std::string("killed by ") + strsignal(WTERMSIG(part.status));
  }
  NecErrorReader complaint;
  static_cast<void>(read_lines(in_directory(part.output), output_line_limit,
                               [&](std::string_view line) { complaint.read_line(line); }));
  std::string said = complaint.message();
  const auto logged = read_file(in_directory(part.log), log_limit);
  std::string log = logged ? *logged : std::string();
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  std::replace(log.begin(), log.end(), '\n', ' ');
  if (!log.empty()) said += (said.empty() ? "" : "; ") + log;
  std::string message = settings_.program + " failed (" + how + ")";
  if (!said.empty()) message += ": " + said;
  return {status_nec2c_failed, message};
}

void NecSession::show_progress(const std::vector<NecJob>& jobs, std::vector<Part>& parts) {
  // The sweeps in the order the jobs name them; jobs of one sweep count together.
  std::vector<SweepProgress> sweeps;
  for (auto& part : parts) {
    if (part.arguments.size() < 2) continue;
    if (!part.finished && part.pid >= 0) count_frequencies_written(in_directory(part.output), part);
    const int done = part.finished ? part.frequency_count
                                   : std::min(part.frequencies_seen, part.frequency_count);
    const auto& sweep = jobs[part.job].sweep;
    auto found = std::find_if(sweeps.begin(), sweeps.end(),
                              [&](const auto& entry) { return entry.sweep == sweep; });
    if (found == sweeps.end()) found = sweeps.insert(sweeps.end(), {sweep, 0, 0});
    found->done += done;
    found->total += part.frequency_count;
  }
  winsize size{};
  const int columns =
      ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  const std::string line = progress_line(sweeps, columns);
  static_cast<void>(!write(STDERR_FILENO, line.data(), line.size()));
  remember_progress_line(line);
  progress_shown_ = true;
}

void NecSession::erase_progress() {
  if (!progress_shown_) return;
  constexpr std::string_view erase = "\r\033[K";
  static_cast<void>(!write(STDERR_FILENO, erase.data(), erase.size()));
  remember_progress_line({});
  progress_shown_ = false;
}

// Starts pending parts, costliest first, while a core is free and the memory holds them.
std::optional<Failure> NecSession::start_pending(std::vector<std::size_t>& pending,
                                                 std::vector<Part>& parts) {
  const auto slots = static_cast<std::size_t>(std::max(1, settings_.parallel));
  while (!pending.empty() && running_.size() < slots) {
    const auto costliest = std::max_element(
        pending.begin(), pending.end(),
        [&](std::size_t a, std::size_t b) { return parts[a].cost < parts[b].cost; });
    if (!running_.empty() && memory_in_use_ + parts[*costliest].memory > together_limit_) break;
    const std::size_t chosen = *costliest;
    pending.erase(costliest);
    if (auto failed = start(parts[chosen])) return failed;
  }
  return std::nullopt;
}

// The failure of the first part that did not end well, if any.
std::optional<Failure> NecSession::failure_among(const std::vector<Part>& parts,
                                                 const std::vector<std::size_t>& done) const {
  for (const std::size_t i : done) {
    const int status = parts[i].status;
    if (status == 0) continue;
    // A child that died of Ctrl+C (sent to it alone, or before quadcalc saw its own) was
    // interrupted, not failed.
    if (caught_signal() != 0) throw NecInterrupted{caught_signal()};
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT))
      throw NecInterrupted{WTERMSIG(status)};
    return describe_failure(parts[i]);
  }
  return std::nullopt;
}

// Waits until a child ends, a signal comes, the progress line is due or the deadline passes;
// fails once it has passed.
std::optional<Failure> NecSession::wait_for_children(const std::vector<NecJob>& jobs,
                                                     std::vector<Part>& parts) {
  constexpr auto progress_delay = std::chrono::milliseconds(500);
  constexpr auto progress_interval = std::chrono::milliseconds(100);
  // steady_clock is CLOCK_MONOTONIC, which the stop handler measures by.
  const auto now = std::chrono::steady_clock::now() - std::chrono::nanoseconds(stopped_ns());
  if (now >= deadline_)
    return Failure{status_timed_out, settings_.program + " did not finish within " +
                                         format_number("%g", settings_.timeout_s) + " s"};
  auto wait = std::chrono::milliseconds(1000);
  if (settings_.show_progress) {
    if (now - started_ >= progress_delay) {
      show_progress(jobs, parts);
      wait = progress_interval;
    } else {
      wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(progress_delay - (now - started_)) +
          std::chrono::milliseconds(1);
    }
  }
  wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now) +
                            std::chrono::milliseconds(1));
  pollfd wakened{wake_pipe_[0], POLLIN, 0};
  poll(&wakened, 1, static_cast<int>(wait.count()));
  drain(wake_pipe_[0]);
  return std::nullopt;
}

// Runs the parts until all have ended, with the ones that `ended` adds on the way.
std::optional<Failure> NecSession::drive_parts(const std::vector<NecJob>& jobs,
                                               std::vector<Part>& parts, const PartEnded& ended) {
  std::size_t queued = 0;  // parts[queued..] have not been seen yet
  std::vector<std::size_t> pending;
  while (true) {
    if (caught_signal() != 0) throw NecInterrupted{caught_signal()};
    for (; queued < parts.size(); ++queued) pending.push_back(queued);
    if (auto failed = start_pending(pending, parts)) return failed;
    const auto done = reap(parts);
    if (auto failed = failure_among(parts, done)) return failed;
    for (const std::size_t i : done) {
      close_output(parts[i]);
      if (!ended) continue;
      if (auto failed = ended(i)) return failed;
    }
    if (!done.empty()) continue;
    if (pending.empty() && queued == parts.size() && running_.empty()) return std::nullopt;
    if (auto failed = wait_for_children(jobs, parts)) return failed;
  }
}

// Runs the parts, at most settings.parallel at a time and no more than fit in memory, and
// ends what is left of them on every way out.
std::optional<Failure> NecSession::run_parts(const std::vector<NecJob>& jobs,
                                             std::vector<Part>& parts, const PartEnded& ended) {
  const auto stop = [&] {
    end_children();
    erase_progress();
    for (auto& part : parts) close_output(part);
  };
  std::optional<Failure> failed;
  try {
    failed = drive_parts(jobs, parts, ended);
  } catch (...) {
    stop();
    throw;
  }
  stop();
  return failed;
}

std::string NecSession::next_file_stem(const std::string& name) {
  std::array<char, 16> number{};
  std::snprintf(number.data(), number.size(), "%02d-", ++files_written_);
  return number.data() + name;
}

std::string job_deck(const NecJob& job, double first_mhz, int frequency_count) {
  std::string deck = job.structure;
  deck += "FR 0 " + std::to_string(frequency_count) + " 0 0 " + format_mhz(first_mhz) + " " +
          format_mhz(job.step_mhz) + "\n";
  // The currents of every segment at every frequency would be most of the output.
  deck += "PT -1 0 0 0\n";
  for (const auto& card : job.pattern_cards) deck += card + "\n";
  // Without a pattern card nothing would run: nec2c computes at RP or XQ, not at EN.
  if (job.pattern_cards.empty()) deck += "XQ 0\n";
  deck += "EN\n";
  return deck;
}

Outcome<std::string> NecSession::version() {
  std::vector<Part> parts(1);
  const auto stem = next_file_stem("version");
  parts[0].arguments = {"-v"};
  parts[0].log = stem + ".log";
  parts[0].output = parts[0].log;
  memory_limit_ = together_limit_ = std::numeric_limits<double>::infinity();
  if (auto failed = run_parts({}, parts, {})) return *failed;
  // Its first line, in printable characters, as long as a name and a version can be.
  const auto said = read_file(in_directory(parts[0].log), log_limit);
  if (!said) return Failure{status_nec2c_failed, said.failure().message};
  std::string text;
  for (const char c : said->substr(0, said->find('\n')))
    if (static_cast<unsigned char>(c) >= ' ' && c != '\x7f' && text.size() < version_limit)
      text += c;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Reads the outputs of a job's parts, which are parts[first ..] in order.
Outcome<NecOutput> NecSession::read_job_output(const NecJob& job, const std::vector<Part>& parts,
                                               std::size_t first, std::size_t count) const {
  NecOutput merged;
  for (std::size_t p = first; p < first + count; ++p) {
    const auto& part = parts[p];
    const auto unreadable = [&](const std::string& what) {
      // nec2c stops writing at a full disk without saying so: the output is only short.
      struct statvfs space {};
      if (statvfs(directory_.c_str(), &space) == 0 && space.f_bavail == 0)
        return Failure{status_nec2c_failed, "cannot read " + part.output + ": " +
                                                std::strerror(ENOSPC) + " (" + what + ")"};
      return Failure{status_nec2c_failed, "cannot read " + part.output + ": " + what};
    };
    NecOutputReader reader;
    const auto read = read_lines(in_directory(part.output), output_line_limit,
                                 [&](std::string_view line) { reader.read_line(line); });
    if (!read) {
      struct stat info {};
      if (lstat(in_directory(part.output).c_str(), &info) != 0)
        return unreadable("nec2c wrote no such file");
      return unreadable(read.failure().message);
    }
    auto& frequencies = reader.output().frequencies;
    if (static_cast<int>(frequencies.size()) != part.frequency_count)
      return unreadable(std::to_string(frequencies.size()) + " frequencies, not " +
                        std::to_string(part.frequency_count));
    for (int i = 0; i < part.frequency_count; ++i) {
      auto& result = frequencies[static_cast<std::size_t>(i)];
      // The output prints five digits; the deck's own frequency is the exact one.
      const double asked = sample_at(job.first_mhz, job.step_mhz, part.first_index + i);
      if (std::abs(result.frequency_mhz - asked) > 1e-4 * asked)
        return unreadable("frequency " + format_mhz(result.frequency_mhz) + " MHz, not " +
                          format_mhz(asked));
      result.frequency_mhz = asked;
      if (!result.feed_impedance) return unreadable("no input impedance at " + format_mhz(asked));
      const bool last = part.first_index + i + 1 == job.frequency_count;
      const std::size_t patterns = job.pattern_cards.empty() ? 0
                                   : last                    ? job.pattern_cards.size()
                                                             : 1;
      if (result.patterns.size() != patterns)
        return unreadable(std::to_string(result.patterns.size()) + " patterns at " +
                          format_mhz(asked) + " MHz, not " + std::to_string(patterns));
      merged.frequencies.push_back(std::move(result));
    }
  }
  return merged;
}

// The jobs of one run and their parts: where each job's parts start, how many it has and how
// many are still to end, and its output once they all have.
struct NecSession::Batch {
  std::vector<NecJob> jobs;
  std::vector<Part> parts;
  std::vector<std::size_t> first_part, part_count, parts_left;
  std::vector<NecOutput> outputs;
};

// Cuts a job into parts and writes their decks (and the whole deck, to be kept).
std::optional<Failure> NecSession::add_job(Batch& batch, std::size_t j, int count) {
  const auto& job = batch.jobs[j];
  const auto stem = next_file_stem(job.name);
  // The whole deck as one run would have it, for the builder to open and run again.
  if (auto kept = keep_file(stem + ".nec", job_deck(job, job.first_mhz, job.frequency_count));
      !kept)
    return kept.failure();
  batch.first_part.push_back(batch.parts.size());
  batch.part_count.push_back(static_cast<std::size_t>(count));
  batch.parts_left.push_back(static_cast<std::size_t>(count));
  batch.outputs.emplace_back();
  int first = 0;
  for (int p = 0; p < count; ++p) {
    Part part;
    part.job = j;
    part.first_index = first;
    part.frequency_count = job.frequency_count / count + (p < job.frequency_count % count);
    part.cost = part.frequency_count * job.point_cost;
    part.memory = nec2c_memory_bytes(structure_segments(job.structure));
    first += part.frequency_count;
    const auto part_stem = count == 1 ? stem : stem + "." + std::to_string(p + 1);
    const auto deck = part_stem + ".in.nec";
    part.output = part_stem + ".out";
    part.log = part_stem + ".log";
    if (auto written =
            write_new_file(in_directory(deck),
                           job_deck(job, sample_at(job.first_mhz, job.step_mhz, part.first_index),
                                    part.frequency_count));
        !written)
      return written.failure();
    // Short names inside the directory: nec2c refuses long file names.
    part.arguments = {"-i" + deck, "-o" + part.output};
    batch.parts.push_back(std::move(part));
  }
  return std::nullopt;
}

// Adds the jobs from `from` on, shared out over the cores, once each is known to fit in memory.
std::optional<Failure> NecSession::add_jobs(Batch& batch, std::size_t from) {
  for (std::size_t j = from; j < batch.jobs.size(); ++j) {
    const long long segments = structure_segments(batch.jobs[j].structure);
    const double memory = nec2c_memory_bytes(segments);
    if (memory > memory_limit_)
      return Failure{status_failure, "the model needs about " + megabytes(memory) +
                                         " of memory in " + settings_.program + " (" +
                                         std::to_string(segments) + " segments), more than the " +
                                         megabytes(memory_limit_) + " available"};
  }
  std::vector<NecJob> added(batch.jobs.begin() + static_cast<long>(from), batch.jobs.end());
  const auto shares = share_out(added, std::max(1, settings_.parallel));
  for (std::size_t j = from; j < batch.jobs.size(); ++j)
    if (auto failed = add_job(batch, j, shares[j - from])) return failed;
  return std::nullopt;
}

Outcome<std::vector<NecRun>> NecSession::run(std::vector<NecJob> jobs,
                                             const NecFollowUp& follow_up) {
  memory_limit_ = settings_.memory_bytes ? *settings_.memory_bytes : available_memory();
  together_limit_ =
      settings_.memory_bytes ? memory_limit_ : std::min(memory_limit_, nec_together_bytes);
  Batch batch;
  batch.jobs = std::move(jobs);
  if (auto failed = add_jobs(batch, 0)) return *failed;
  const auto ended = [&](std::size_t p) -> std::optional<Failure> {
    const std::size_t j = batch.parts[p].job;
    if (--batch.parts_left[j] != 0) return std::nullopt;
    auto read =
        read_job_output(batch.jobs[j], batch.parts, batch.first_part[j], batch.part_count[j]);
    if (!read) return read.failure();
    batch.outputs[j] = std::move(*read);
    if (!follow_up) return std::nullopt;
    auto next = follow_up({batch.jobs[j], batch.outputs[j]});
    const std::size_t from = batch.jobs.size();
    for (auto& job : next) batch.jobs.push_back(std::move(job));
    return add_jobs(batch, from);
  };
  if (const auto ran = run_parts(batch.jobs, batch.parts, ended)) return *ran;
  std::vector<NecRun> runs;
  for (std::size_t j = 0; j < batch.jobs.size(); ++j)
    runs.push_back({batch.jobs[j], std::move(batch.outputs[j])});
  return runs;
}

}  // namespace quadcalc
