#include "nec/session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "nec/cards.hpp"
#include "nec/files.hpp"

extern char** environ;

namespace quadcalc {

namespace {

// The signal handlers only note the signal and wake the wait through this pipe.
std::array<int, 2> wake_pipe = {-1, -1};
volatile std::sig_atomic_t caught_signal = 0;

constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, ending_signals.size()> previous_ending_actions{};
std::array<bool, ending_signals.size()> ending_handled{};
struct sigaction previous_child_action {};

void on_signal(int signal_number) {
  const int saved_errno = errno;
  if (signal_number != SIGCHLD && caught_signal == 0) caught_signal = signal_number;
  const char byte = 0;
  static_cast<void>(!write(wake_pipe[1], &byte, 1));
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < ending_signals.size(); ++i) {
    // A signal the user's shell ignores (nohup) stays ignored.
    sigaction(ending_signals[i], nullptr, &previous_ending_actions[i]);
    ending_handled[i] = previous_ending_actions[i].sa_handler != SIG_IGN;
    if (ending_handled[i]) sigaction(ending_signals[i], &action, nullptr);
  }
  action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &action, &previous_child_action);
}

void restore_handlers() {
  for (std::size_t i = 0; i < ending_signals.size(); ++i)
    if (ending_handled[i]) sigaction(ending_signals[i], &previous_ending_actions[i], nullptr);
  sigaction(SIGCHLD, &previous_child_action, nullptr);
}

void drain_wake_pipe() {
  std::array<char, 64> bytes{};
  while (read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
  }
}

std::string format_mhz(double mhz) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.9g", mhz);
  return text.data();
}

void write_file(const std::string& path, const std::string& text) {
  if (write_file_text(path, text) != 0)
    throw NecFailure(NecFailureKind::failed, "cannot write " + path);
}

// One nec2c process: a run of some of a job's frequencies, or the version query.
struct Part {
  std::size_t job = 0;
  int first_index = 0;  // of the job's frequencies
  int frequency_count = 0;
  double cost = 0.0;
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

constexpr std::string_view frequency_mark = "FREQUENCY :";

void count_frequencies_written(Part& part) {
  if (part.output_fd < 0) {
    part.output_fd = open(part.output.c_str(), O_RDONLY | O_CLOEXEC);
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

void end_children(NecSession& session) {
  for (const pid_t pid : session.running) kill(pid, SIGKILL);
  for (const pid_t pid : session.running) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  session.running.clear();
}

// The program to start, looked up in PATH as a shell would when it is a bare name, or the
// error number of why it cannot be run. It is found before the start because a failed exec
// shows only as the child's status 127 where the spawn cannot report it (under an emulator).
std::pair<std::string, int> program_path(const std::string& program) {
  const auto runnable = [](const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EACCES;
    return access(path.c_str(), X_OK) == 0 ? 0 : errno;
  };
  if (program.find('/') != std::string::npos) return {program, runnable(program)};
  const char* search = std::getenv("PATH");
  const std::string_view path = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
  int error = ENOENT;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string_view folder = path.substr(start, end - start);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    const int found = runnable(candidate);
    if (found == 0) return {candidate, 0};
    if (found != ENOENT && found != ENOTDIR) error = found;
    start = end + 1;
  }
  return {program, error};
}

void start_part(NecSession& session, Part& part) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, part.log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  auto [path, error] = program_path(session.settings.program);
  std::vector<char*> argv;
  argv.push_back(session.settings.program.data());
  for (auto& argument : part.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error == ENOENT && session.settings.program == "nec2c")
    throw NecFailure(NecFailureKind::not_installed,
                     "nec2c is not installed (apt-get install nec2c), or give --nec2c PATH");
  if (error != 0)
    throw NecFailure(NecFailureKind::not_installed,
                     "cannot run " + session.settings.program + ": " + std::strerror(error));
  part.pid = pid;
  session.running.push_back(pid);
}

// Reaps the children that have ended and returns their parts.
std::vector<std::size_t> reap_parts(NecSession& session, std::vector<Part>& parts) {
  std::vector<std::size_t> ended;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto& part = parts[i];
    if (part.pid < 0 || part.finished) continue;
    int status = 0;
    const pid_t done = waitpid(part.pid, &status, WNOHANG);
    if (done != part.pid) continue;
    part.finished = true;
    part.status = status;
    std::erase(session.running, part.pid);
    ended.push_back(i);
  }
  return ended;
}

std::string describe_failure(const NecSession& session, const Part& part) {
  std::string how;
  if (WIFEXITED(part.status)) {
    how = "exit status " + std::to_string(WEXITSTATUS(part.status));
  } else if (WIFSIGNALED(part.status)) {
    how = std::string("killed by ") + strsignal(WTERMSIG(part.status));
  }
  std::string said = nec_error_message(file_text(part.output));
  std::string log = file_text(part.log);
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  std::replace(log.begin(), log.end(), '\n', ' ');
  if (!log.empty()) said += (said.empty() ? "" : "; ") + log;
  std::string message = session.settings.program + " failed (" + how + ")";
  if (!said.empty()) message += ": " + said;
  return message;
}

void show_progress(NecSession& session, const std::vector<NecJob>& jobs, std::vector<Part>& parts) {
  // The sweeps in the order the jobs name them; jobs of one sweep count together.
  std::vector<std::pair<std::string, std::pair<int, int>>> sweeps;
  for (auto& part : parts) {
    if (part.arguments.size() < 2) continue;
    if (!part.finished && part.pid >= 0) count_frequencies_written(part);
    const int done = part.finished ? part.frequency_count
                                   : std::min(part.frequencies_seen, part.frequency_count);
    const auto& sweep = jobs[part.job].sweep;
    auto found = std::find_if(sweeps.begin(), sweeps.end(),
                              [&](const auto& entry) { return entry.first == sweep; });
    if (found == sweeps.end()) found = sweeps.insert(sweeps.end(), {sweep, {0, 0}});
    found->second.first += done;
    found->second.second += part.frequency_count;
  }
  std::string line = "\rquadcalc: nec2c:";
  for (const auto& [sweep, counts] : sweeps)
    line += " " + sweep + " " + std::to_string(counts.first) + "/" + std::to_string(counts.second) +
            ",";
  line.pop_back();
  line += " points\033[K";
  static_cast<void>(!write(STDERR_FILENO, line.data(), line.size()));
  session.progress_shown = true;
}

void erase_progress(NecSession& session) {
  if (!session.progress_shown) return;
  constexpr std::string_view erase = "\r\033[K";
  static_cast<void>(!write(STDERR_FILENO, erase.data(), erase.size()));
  session.progress_shown = false;
}

// Called as a part ends well; it may add parts to run.
using PartEnded = std::function<void(std::size_t part)>;

// Runs the parts, at most settings.parallel at a time, costliest first, until all have ended,
// with the ones that `ended` adds on the way.
void run_parts(NecSession& session, const std::vector<NecJob>& jobs, std::vector<Part>& parts,
               const PartEnded& ended) {
  std::size_t queued = 0;  // parts[queued..] have not been seen yet
  std::vector<std::size_t> pending;
  const auto slots = static_cast<std::size_t>(std::max(1, session.settings.parallel));
  const bool bounded = session.settings.timeout_s.has_value();
  const auto deadline =
      bounded ? session.started + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::duration<double>(*session.settings.timeout_s))
              : std::chrono::steady_clock::time_point::max();
  constexpr auto progress_delay = std::chrono::milliseconds(500);
  constexpr auto progress_interval = std::chrono::milliseconds(100);

  const auto stop = [&] {
    end_children(session);
    erase_progress(session);
    for (auto& part : parts) close_output(part);
  };
  try {
    while (true) {
      if (caught_signal != 0) throw NecInterrupted{caught_signal};
      for (; queued < parts.size(); ++queued) pending.push_back(queued);
      while (!pending.empty() && session.running.size() < slots) {
        const auto costliest = std::max_element(
            pending.begin(), pending.end(),
            [&](std::size_t a, std::size_t b) { return parts[a].cost < parts[b].cost; });
        const std::size_t chosen = *costliest;
        pending.erase(costliest);
        start_part(session, parts[chosen]);
      }
      const auto done = reap_parts(session, parts);
      for (const std::size_t i : done) {
        if (parts[i].status == 0) continue;
        // Ctrl+C reaches nec2c as well as quadcalc, in either order: a child that died of it
        // was interrupted, not failed.
        const int status = parts[i].status;
        if (caught_signal != 0) throw NecInterrupted{caught_signal};
        if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT))
          throw NecInterrupted{WTERMSIG(status)};
        throw NecFailure(NecFailureKind::failed, describe_failure(session, parts[i]));
      }
      for (const std::size_t i : done) {
        close_output(parts[i]);
        if (ended) ended(i);
      }
      if (!done.empty()) continue;
      if (pending.empty() && queued == parts.size() && session.running.empty()) break;
      if (session.running.size() == slots || pending.empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (bounded && now >= deadline) {
          std::array<char, 32> seconds{};
          std::snprintf(seconds.data(), seconds.size(), "%g", *session.settings.timeout_s);
          throw NecFailure(NecFailureKind::timed_out, session.settings.program +
                                                          " did not finish within " +
                                                          seconds.data() + " s (--timeout)");
        }
        auto wait = std::chrono::milliseconds(1000);
        if (session.settings.show_progress) {
          if (now - session.started >= progress_delay) {
            show_progress(session, jobs, parts);
            wait = progress_interval;
          } else {
            wait = std::chrono::duration_cast<std::chrono::milliseconds>(progress_delay -
                                                                         (now - session.started)) +
                   std::chrono::milliseconds(1);
          }
        }
        if (bounded)
          wait =
              std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                 std::chrono::milliseconds(1));
        pollfd wake{wake_pipe[0], POLLIN, 0};
        poll(&wake, 1, static_cast<int>(wait.count()));
        drain_wake_pipe();
      }
    }
  } catch (...) {
    stop();
    throw;
  }
  erase_progress(session);
  for (auto& part : parts) close_output(part);
}

std::string next_file_stem(NecSession& session, const std::string& name) {
  std::array<char, 16> number{};
  std::snprintf(number.data(), number.size(), "%02d-", ++session.files_written);
  return number.data() + name;
}

// How many parts each job is cut into. A core's fair share of the work is the total over the
// cores; the small jobs are not cut, and the cores they fill as they run one after another
// are not counted for the rest, which are cut in proportion to their work. Cutting more
// would only make parts wait for a core.
std::vector<int> share_out(const std::vector<NecJob>& jobs, int cores) {
  const auto work = [](const NecJob& job) { return job.frequency_count * job.point_cost; };
  double total = 0.0;
  for (const auto& job : jobs) total += work(job);
  std::vector<int> parts(jobs.size(), 1);
  if (!(total > 0.0)) return parts;
  const double fair_share = total / cores;
  double small = 0.0, large = 0.0;
  for (const auto& job : jobs) (work(job) < fair_share ? small : large) += work(job);
  const int cores_left = std::max(1, cores - static_cast<int>(std::ceil(small / fair_share)));
  // Whole parts first, then the cores left over to the jobs whose share lost most to rounding.
  std::vector<std::pair<double, std::size_t>> remainders;
  int given = 0;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    if (work(jobs[j]) < fair_share) continue;
    const double share = cores_left * work(jobs[j]) / large;
    parts[j] = std::max(1, static_cast<int>(share));
    given += parts[j];
    remainders.push_back({share - parts[j], j});
  }
  std::sort(remainders.begin(), remainders.end(), std::greater<>());
  for (const auto& [remainder, j] : remainders) {
    if (given >= cores_left) break;
    ++parts[j];
    ++given;
  }
  for (std::size_t j = 0; j < jobs.size(); ++j)
    parts[j] = std::clamp(parts[j], 1, std::max(1, jobs[j].frequency_count));
  return parts;
}

}  // namespace

NecSession::NecSession(NecSettings chosen)
    : settings(std::move(chosen)), started(std::chrono::steady_clock::now()) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/quadcalc-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw NecFailure(NecFailureKind::failed,
                     "cannot make a temporary directory " + pattern + ": " + std::strerror(errno));
  directory = pattern;
  if (pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    remove_tree(directory);
    throw NecFailure(NecFailureKind::failed,
                     std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  caught_signal = 0;
  install_handlers();
}

NecSession::~NecSession() {
  end_children(*this);
  erase_progress(*this);
  if (settings.keep_directory) {
    make_directories(*settings.keep_directory);
    copy_files(directory, *settings.keep_directory);
  }
  remove_tree(directory);
  restore_handlers();
  close(wake_pipe[0]);
  close(wake_pipe[1]);
  wake_pipe = {-1, -1};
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

std::string nec2c_version(NecSession& session) {
  std::vector<Part> parts(1);
  const auto stem = next_file_stem(session, "version");
  parts[0].arguments = {"-v"};
  parts[0].log = session.directory + "/" + stem + ".log";
  parts[0].output = parts[0].log;
  run_parts(session, {}, parts, {});
  std::string text = file_text(parts[0].log);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

namespace {

// Reads the outputs of a job's parts, which are parts[first ..] in order.
NecOutput read_job_output(const NecJob& job, const std::vector<Part>& parts, std::size_t first,
                          std::size_t count) {
  NecOutput merged;
  for (std::size_t p = first; p < first + count; ++p) {
    const auto& part = parts[p];
    auto read = parse_nec_output(file_text(part.output));
    const auto unreadable = [&](const std::string& what) {
      return NecFailure(
          NecFailureKind::failed,
          "cannot read " + part.output.substr(part.output.rfind('/') + 1) + ": " + what);
    };
    if (static_cast<int>(read.frequencies.size()) != part.frequency_count)
      throw unreadable(std::to_string(read.frequencies.size()) + " frequencies, not " +
                       std::to_string(part.frequency_count));
    for (int i = 0; i < part.frequency_count; ++i) {
      auto& result = read.frequencies[static_cast<std::size_t>(i)];
      // The output prints five digits; the deck's own frequency is the exact one.
      const double asked = sample_at(job.first_mhz, job.step_mhz, part.first_index + i);
      if (std::abs(result.frequency_mhz - asked) > 1e-4 * asked)
        throw unreadable("frequency " + format_mhz(result.frequency_mhz) + " MHz, not " +
                         format_mhz(asked));
      result.frequency_mhz = asked;
      if (!result.feed_impedance) throw unreadable("no input impedance at " + format_mhz(asked));
      const bool last = part.first_index + i + 1 == job.frequency_count;
      const std::size_t patterns = job.pattern_cards.empty() ? 0
                                   : last                    ? job.pattern_cards.size()
                                                             : 1;
      if (result.patterns.size() != patterns)
        throw unreadable(std::to_string(result.patterns.size()) + " patterns at " +
                         format_mhz(asked) + " MHz, not " + std::to_string(patterns));
      merged.frequencies.push_back(std::move(result));
    }
  }
  return merged;
}

}  // namespace

std::vector<NecRun> run_nec_jobs(NecSession& session, std::vector<NecJob> jobs,
                                 const NecFollowUp& follow_up) {
  std::vector<Part> parts;
  std::vector<std::size_t> first_part, part_count, parts_left;
  std::vector<NecOutput> outputs;
  const auto add_jobs = [&](std::size_t from) {
    std::vector<NecJob> added(jobs.begin() + static_cast<long>(from), jobs.end());
    const auto shares = share_out(added, std::max(1, session.settings.parallel));
    for (std::size_t j = from; j < jobs.size(); ++j) {
      const auto& job = jobs[j];
      const auto stem = next_file_stem(session, job.name);
      // The whole deck as one run would have it, for the builder to open and run again.
      if (session.settings.keep_directory)
        write_file(session.directory + "/" + stem + ".nec",
                   job_deck(job, job.first_mhz, job.frequency_count));
      const int count = shares[j - from];
      first_part.push_back(parts.size());
      part_count.push_back(static_cast<std::size_t>(count));
      parts_left.push_back(static_cast<std::size_t>(count));
      outputs.emplace_back();
      int first = 0;
      for (int p = 0; p < count; ++p) {
        Part part;
        part.job = j;
        part.first_index = first;
        part.frequency_count = job.frequency_count / count + (p < job.frequency_count % count);
        part.cost = part.frequency_count * job.point_cost;
        first += part.frequency_count;
        const auto part_stem = count == 1 ? stem : stem + "." + std::to_string(p + 1);
        const auto deck_path = session.directory + "/" + part_stem + ".in.nec";
        part.output = session.directory + "/" + part_stem + ".out";
        part.log = session.directory + "/" + part_stem + ".log";
        write_file(deck_path,
                   job_deck(job, sample_at(job.first_mhz, job.step_mhz, part.first_index),
                            part.frequency_count));
        part.arguments = {"-i" + deck_path, "-o" + part.output};
        parts.push_back(std::move(part));
      }
    }
  };
  add_jobs(0);
  const auto ended = [&](std::size_t p) {
    const std::size_t j = parts[p].job;
    if (--parts_left[j] != 0) return;
    outputs[j] = read_job_output(jobs[j], parts, first_part[j], part_count[j]);
    if (!follow_up) return;
    auto next = follow_up({jobs[j], outputs[j]});
    if (next.empty()) return;
    const std::size_t from = jobs.size();
    for (auto& job : next) jobs.push_back(std::move(job));
    add_jobs(from);
  };
  run_parts(session, jobs, parts, ended);
  std::vector<NecRun> runs;
  for (std::size_t j = 0; j < jobs.size(); ++j) runs.push_back({jobs[j], std::move(outputs[j])});
  return runs;
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace quadcalc
