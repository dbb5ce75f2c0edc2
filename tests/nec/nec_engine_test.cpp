// The engine against the real nec2c (Debian package nec2c) and against stand-ins that hang,
// fork, die or write nothing: the failures, the timeout, every signal that ends a process,
// the kept files, the memory bound and the progress line.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "nec/session.hpp"
#include "support/eventually.hpp"

namespace quadcalc {
namespace {

namespace fs = std::filesystem;

std::string golden_structure() {
  const auto path = fs::path(QUADCALC_TESTS_DIR) / "golden" / "quad_14.2_5.nec";
  std::ifstream file(path);
  std::string structure, line;
  while (std::getline(file, line) && !line.starts_with("FR")) structure += line + "\n";
  return structure;
}

NecJob sweep(int points) {
  NecJob job;
  job.sweep = "sweep";
  job.name = "sweep";
  job.structure = golden_structure();
  job.first_mhz = 13.916;
  job.step_mhz = 0.0142;
  job.frequency_count = points;
  job.pattern_cards = {"RP 0 1 2 1000 90 0 0 180"};
  return job;
}

std::unique_ptr<NecSession> opened(const NecSettings& settings) {
  auto session = NecSession::open(settings);
  EXPECT_TRUE(session) << (session ? "" : session.failure().message);
  return session ? std::move(*session) : nullptr;
}

// Runs the jobs in a session of their own and closes it: the run's outcome, or the close's
// failure.
Outcome<std::vector<NecRun>> run_alone(const NecSettings& settings, std::vector<NecJob> jobs) {
  auto session = NecSession::open(settings);
  if (!session) return session.failure();
  auto runs = (*session)->run(std::move(jobs));
  if (!runs) return runs;
  if (auto closed = (*session)->close(); !closed) return closed.failure();
  return runs;
}

// Whether the process exists and is not a zombie waiting for init to reap it.
bool runs_still(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto name_end = line.rfind(')');
  return name_end != std::string::npos && line.substr(name_end + 2, 1) != "Z";
}

// A private TMPDIR, so that what a session leaves behind can be seen.
class NecEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    temporary = fs::temp_directory_path() / ("nec_engine_test." + std::to_string(getpid()));
    fs::create_directories(temporary);
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir = old;
    setenv("TMPDIR", temporary.c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir) {
      setenv("TMPDIR", old_tmpdir->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(temporary);
    for (const auto& script : scripts) fs::remove(script);
    fs::remove(pids_file());
  }
  bool temporary_is_empty() const { return fs::is_empty(temporary); }

  // A stand-in for nec2c with this body, which may record pids in the file $PIDS.
  std::string program(const std::string& name, const std::string& body) {
    const auto script = temporary.parent_path() / (name + "." + std::to_string(getpid()) + ".sh");
    std::ofstream(script) << "#!/bin/sh\nPIDS=" << pids_file().string() << "\n" << body << "\n";
    fs::permissions(script, fs::perms::owner_all);
    scripts.push_back(script);
    return script.string();
  }
  // Records its process id and then hangs.
  std::string hanging_program() { return program("hang", "echo $$ >> $PIDS\nexec sleep 30"); }
  // Hangs in a child of its own, which it does not wait for on a signal.
  std::string forking_program() {
    return program("fork", "sleep 30 &\necho $! >> $PIDS\necho $$ >> $PIDS\nwait");
  }
  fs::path pids_file() const {
    return temporary.parent_path() / ("pids." + std::to_string(getpid()));
  }
  std::vector<pid_t> recorded_pids() const {
    std::ifstream file(pids_file());
    std::vector<pid_t> pids;
    pid_t pid = 0;
    while (file >> pid) pids.push_back(pid);
    return pids;
  }
  void expect_all_ended(const std::string& what) {
    // A killed child's own children are reaped by init, a moment later.
    eventually([&] {
      const auto pids = recorded_pids();
      return std::none_of(pids.begin(), pids.end(), runs_still);
    });
    for (const pid_t pid : recorded_pids()) EXPECT_FALSE(runs_still(pid)) << what << ": " << pid;
    EXPECT_TRUE(temporary_is_empty()) << what;
  }

  fs::path temporary;
  std::optional<std::string> old_tmpdir;
  std::vector<fs::path> scripts;
};

TEST_F(NecEngine, PartsMergeToTheSingleRun) {
  NecSettings one;
  one.parallel = 1;
  NecSettings many;
  many.parallel = 4;
  const std::vector<NecJob> jobs = {sweep(9), sweep(1)};
  const auto alone = run_alone(one, jobs);
  const auto split = run_alone(many, jobs);
  ASSERT_TRUE(alone);
  ASSERT_TRUE(split);
  ASSERT_EQ(alone->size(), 2u);
  ASSERT_EQ(split->size(), 2u);
  for (std::size_t j = 0; j < 2; ++j) {
    const auto& a_run = (*alone)[j].output.frequencies;
    const auto& b_run = (*split)[j].output.frequencies;
    ASSERT_EQ(a_run.size(), static_cast<std::size_t>(jobs[j].frequency_count));
    ASSERT_EQ(b_run.size(), a_run.size());
    for (std::size_t i = 0; i < a_run.size(); ++i) {
      // The deck's frequencies, in order, not the output's five printed digits.
      EXPECT_DOUBLE_EQ(b_run[i].frequency_mhz, 13.916 + 0.0142 * static_cast<double>(i));
      EXPECT_EQ(a_run[i].frequency_mhz, b_run[i].frequency_mhz);
      EXPECT_EQ(*a_run[i].feed_impedance, *b_run[i].feed_impedance) << i;
      ASSERT_EQ(b_run[i].patterns.size(), 1u);
      EXPECT_EQ(a_run[i].patterns[0][0].gain_dbi, b_run[i].patterns[0][0].gain_dbi);
    }
  }
  EXPECT_TRUE(temporary_is_empty());
}

TEST_F(NecEngine, SeveralPatternsAtOneFrequency) {
  NecJob job = sweep(1);
  job.first_mhz = 14.2;
  job.pattern_cards = {"RP 0 1 2 1000 90 0 0 180", "RP 0 3 1 1000 0 0 45 0"};
  const auto runs = run_alone(NecSettings{}, {job});
  ASSERT_TRUE(runs);
  ASSERT_EQ((*runs)[0].output.frequencies[0].patterns.size(), 2u);
  EXPECT_EQ((*runs)[0].output.frequencies[0].patterns[1].size(), 3u);
}

TEST_F(NecEngine, FailuresSayWhatNec2cSaid) {
  struct Case {
    std::string name;
    std::string structure;  // replaces the golden one when not empty
    std::string program;
    int status;
    std::string message_part;
  };
  std::string bad_source = golden_structure();
  bad_source.replace(bad_source.find("EX 0 5 "), 7, "EX 0 99 ");
  // nec2c takes a comment line of 133 characters and fails on a longer one.
  const std::string long_comment = "CM " + std::string(131, 'x') + "\n" + golden_structure();
  const Case cases[] = {
      {"input error", bad_source, "nec2c", status_nec2c_failed,
       "nec2c failed (exit status 255): NO SEGMENT HAS AN ITAG OF 99"},
      {"long comment", long_comment, "nec2c", status_nec2c_failed, "exit status 252"},
      {"long comment", long_comment, "nec2c", status_nec2c_failed, "memory allocation"},
      {"missing", "", "/nonexistent/nec2c", status_nec2c_missing,
       "cannot run /nonexistent/nec2c: No such file or directory"},
      {"not a program", "", "/dev/null", status_nec2c_missing, "cannot run /dev/null"},
      {"dies", "", "/bin/false", status_nec2c_failed, "/bin/false failed (exit status 1)"},
      {"writes nothing", "", program("silent", "exit 0"), status_nec2c_failed,
       ".out: nec2c wrote no such file"},
      {"too large", "GW 1 100000 0 0 0 0 0 1 0.001\nGE 0\nEX 0 1 1 0 1 0\n", hanging_program(),
       status_failure, "(100000 segments), more than the "},
  };
  for (const auto& c : cases) {
    NecSettings settings;
    settings.program = c.program;
    settings.parallel = 2;
    // A machine's memory, whatever this one has.
    settings.memory_bytes = 8e9;
    NecJob job = sweep(3);
    if (!c.structure.empty()) job.structure = c.structure;
    const auto runs = run_alone(settings, {job});
    ASSERT_FALSE(runs) << c.name;
    EXPECT_EQ(runs.failure().status, c.status) << c.name;
    EXPECT_NE(runs.failure().message.find(c.message_part), std::string::npos)
        << c.name << ": " << runs.failure().message;
    EXPECT_TRUE(temporary_is_empty()) << c.name;
  }
  // The model too large for the memory was refused before any nec2c started.
  EXPECT_TRUE(recorded_pids().empty());
}

TEST_F(NecEngine, Nec2cNotInPath) {
  const std::string path = std::getenv("PATH");
  setenv("PATH", temporary.c_str(), 1);
  {
    auto session = opened(NecSettings{});
    const auto version = session->version();
    ASSERT_FALSE(version);
    EXPECT_EQ(version.failure().status, status_nec2c_missing);
    EXPECT_EQ(version.failure().message, "nec2c is not installed (apt-get install nec2c)")
        << "the engine names no option of the command line";
  }
  setenv("PATH", path.c_str(), 1);
  auto session = opened(NecSettings{});
  const auto version = session->version();
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, "nec2c 1.3");
}

TEST_F(NecEngine, TheVersionIsOneShortLineOfText) {
  NecSettings settings;
  settings.program =
      program("chatty",
              "printf 'nec2c\\0331.3\\a  \\nand more\\n'; head -c 50000000 /dev/zero | tr '\\0' x");
  auto session = opened(settings);
  const auto version = session->version();
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, "nec2c1.3");
}

// The whole group of each child ends, not only the child: a stand-in that runs nec2c without
// exec would leave it running.
TEST_F(NecEngine, TimeoutEndsTheChildrenAndTheirGroups) {
  for (const auto& [name, stand_in] :
       {std::pair{"exec", hanging_program()}, std::pair{"fork", forking_program()}}) {
    fs::remove(pids_file());
    NecSettings settings;
    settings.program = stand_in;
    // Long enough for a busy machine to start every stand-in before it ends them; the
    // stand-ins themselves would hang for 30 s.
    settings.timeout_s = 1;
    settings.parallel = 3;
    const auto started = std::chrono::steady_clock::now();
    const auto runs = run_alone(settings, {sweep(3)});
    ASSERT_FALSE(runs) << name;
    EXPECT_EQ(runs.failure().status, status_timed_out) << name;
    EXPECT_NE(runs.failure().message.find("did not finish within 1 s"), std::string::npos)
        << runs.failure().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(recorded_pids().size(), std::string(name) == "fork" ? 6u : 3u) << name;
    expect_all_ended(name);
  }
}

TEST_F(NecEngine, AnEndlessTimeoutIsNoBound) {
  for (const double seconds : {1e9, 9.3e9, 1e30, 1.7e308}) {
    NecSettings settings;
    settings.timeout_s = seconds;
    const auto runs = run_alone(settings, {sweep(1)});
    EXPECT_TRUE(runs) << seconds << ": " << (runs ? "" : runs.failure().message);
  }
  EXPECT_EQ(NecSettings{}.timeout_s, nec_default_timeout_s);
}

// Every signal whose default action ends the process ends the session as Ctrl+C does: its
// children and its files, and then the handler is what it was. The real-time ones are the
// lowest two: qemu-user keeps the highest for itself, so a cross-built run cannot send them.
TEST_F(NecEngine, EveryEndingSignalEndsTheChildrenAndTheFiles) {
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO, SIGRTMIN, SIGRTMIN + 1}) {
    fs::remove(pids_file());
    NecSettings settings;
    settings.program = forking_program();
    settings.parallel = 2;
    struct sigaction before {};
    sigaction(number, nullptr, &before);
    std::thread interrupter([&] {
      eventually([&] { return recorded_pids().size() >= 4; });
      kill(getpid(), number);
    });
    int caught = 0;
    try {
      auto session = opened(settings);
      static_cast<void>(session->run({sweep(2)}));
    } catch (const NecInterrupted& interruption) {
      caught = interruption.signal_number;
    }
    interrupter.join();
    EXPECT_EQ(caught, number) << strsignal(number);
    EXPECT_EQ(recorded_pids().size(), 4u) << strsignal(number);
    expect_all_ended(strsignal(number));
    struct sigaction after {};
    sigaction(number, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << strsignal(number);
  }
}

TEST_F(NecEngine, ASignalIgnoredAtTheStartStaysIgnored) {
  signal(SIGUSR1, SIG_IGN);
  {
    auto session = opened(NecSettings{});
    kill(getpid(), SIGUSR1);
    EXPECT_TRUE(session->run({sweep(1)}));
    EXPECT_TRUE(session->close());
  }
  struct sigaction after {};
  sigaction(SIGUSR1, nullptr, &after);
  signal(SIGUSR1, SIG_DFL);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// A signal after the last run, before the session ends, is an interruption all the same.
TEST_F(NecEngine, ASignalAfterTheLastRunIsAnInterruption) {
  auto session = opened(NecSettings{});
  ASSERT_TRUE(session->run({sweep(1)}));
  kill(getpid(), SIGTERM);
  int caught = 0;
  try {
    static_cast<void>(session->close());
  } catch (const NecInterrupted& interruption) {
    caught = interruption.signal_number;
  }
  EXPECT_EQ(caught, SIGTERM);
  EXPECT_TRUE(temporary_is_empty());
}

TEST_F(NecEngine, ANec2cKilledByCtrlCIsAnInterrupt) {
  // A Ctrl+C may reach nec2c alone (sent to its group), or be seen there before quadcalc's own.
  NecSettings settings;
  settings.program = program("ctrl-c", "kill -INT $$\nsleep 5");
  int caught = 0;
  try {
    auto session = opened(settings);
    static_cast<void>(session->run({sweep(1)}));
  } catch (const NecInterrupted& interruption) {
    caught = interruption.signal_number;
  }
  EXPECT_EQ(caught, SIGINT);
  EXPECT_TRUE(temporary_is_empty());
}

// nec2c refuses input file names longer than about 40 characters: it runs in the directory.
TEST_F(NecEngine, AnyTemporaryDirectoryWillDo) {
  const fs::path deep = temporary / std::string(200, 'd');
  fs::create_directories(deep);
  setenv("TMPDIR", deep.c_str(), 1);
  const auto runs = run_alone(NecSettings{}, {sweep(2)});
  EXPECT_TRUE(runs) << (runs ? "" : runs.failure().message);
  EXPECT_TRUE(fs::is_empty(deep));
  setenv("TMPDIR", (temporary / "missing").c_str(), 1);
  const auto session = NecSession::open(NecSettings{});
  ASSERT_FALSE(session);
  EXPECT_EQ(session.failure().status, status_failure);
  EXPECT_NE(session.failure().message.find("cannot make a temporary directory"), std::string::npos);
}

TEST_F(NecEngine, KeptFiles) {
  NecSettings settings;
  settings.parallel = 3;
  const fs::path kept = temporary.parent_path() / ("kept." + std::to_string(getpid()));
  fs::create_directories(kept);
  settings.keep_directory = kept.string();
  {
    auto session = opened(settings);
    ASSERT_TRUE(session->keep_file("whole.nec", "the deck"));
    ASSERT_TRUE(session->run({sweep(3)}));
    ASSERT_TRUE(session->close());
  }
  EXPECT_TRUE(fs::exists(kept / "whole.nec"));
  EXPECT_TRUE(fs::exists(kept / "01-sweep.nec"));  // the whole sweep as one deck
  EXPECT_TRUE(fs::exists(kept / "01-sweep.1.in.nec"));
  EXPECT_TRUE(fs::exists(kept / "01-sweep.3.out"));
  std::ifstream whole(kept / "01-sweep.nec");
  const std::string text{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("FR 0 3 0 0 13.916 0.0142\nPT -1 0 0 0\nRP 0 1 2 1000 90 0 0 180\nEN\n"),
            std::string::npos);
  EXPECT_TRUE(temporary_is_empty());

  // A name taken by a FIFO keeps nothing of that name, and the session says so.
  fs::remove_all(kept);
  fs::create_directories(kept);
  ASSERT_EQ(mkfifo((kept / "01-sweep.nec").c_str(), 0644), 0);
  {
    auto session = opened(settings);
    ASSERT_TRUE(session->run({sweep(1)}));
    const auto closed = session->close();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.failure().status, status_failure);
    EXPECT_EQ(closed.failure().message,
              "cannot write " + (kept / "01-sweep.nec").string() + ": not a regular file");
  }
  EXPECT_TRUE(temporary_is_empty());
  // A kept directory that takes no files fails before any run.
  fs::remove_all(kept);
  const auto session = NecSession::open(settings);
  ASSERT_FALSE(session);
  EXPECT_EQ(session.failure().message,
            "cannot write in " + kept.string() + ": No such file or directory");
  EXPECT_TRUE(temporary_is_empty());
}

// Copies that would not fit in memory together wait for each other: in what the settings
// allow, or without a setting in nec_together_bytes. The large model is the golden quad
// repeated nine times by a GR card (1980 segments, 67 MB a copy), which the stand-in drops
// before it runs nec2c on the quad itself.
TEST_F(NecEngine, NoMoreCopiesAtOnceThanFitInMemory) {
  const auto log = temporary.parent_path() / ("overlap." + std::to_string(getpid()));
  const std::string stand_in =
      program("timed", "echo \"+ $(date +%s.%N)\" >> " + log.string() + "\nsleep 0.3\n" +
                           "sed '/^GR/d' \"${1#-i}\" > small.$$.nec\nnec2c -ismall.$$.nec \"$2\"\n" +
                           "echo \"- $(date +%s.%N)\" >> " + log.string());
  std::string repeated = golden_structure();
  repeated.insert(repeated.find("GE"), "GR 0 9\n");
  struct Case {
    int expected;
    bool large;
    bool limited;  // memory_bytes set to two and a half of the small model's copies
  };
  for (const Case& c : {Case{4, false, false}, Case{2, false, true}, Case{2, true, false}}) {
    fs::remove(log);
    NecSettings settings;
    settings.program = stand_in;
    settings.parallel = 4;
    const double each = nec2c_memory_bytes(structure_segments(golden_structure()));
    if (c.limited) settings.memory_bytes = 2.5 * each;
    NecJob job = sweep(8);
    if (c.large) job.structure = repeated;
    ASSERT_TRUE(run_alone(settings, {job})) << c.expected;
    // The most that ran at once, from the starts and ends in time order.
    std::ifstream file(log);
    std::vector<std::pair<double, int>> events;
    std::string sign;
    double at = 0.0;
    while (file >> sign >> at) events.push_back({at, sign == "+" ? 1 : -1});
    std::sort(events.begin(), events.end());
    int running = 0, most = 0;
    for (const auto& [time, change] : events) most = std::max(most, running += change);
    EXPECT_EQ(events.size(), 8u);
    EXPECT_EQ(most, c.expected) << (c.large ? "large" : c.limited ? "limited" : "small");
  }
  fs::remove(log);
}

TEST(NecMemory, SegmentsOfAStructure) {
  const std::pair<std::string, long long> cases[] = {
      {golden_structure(), 220},
      {"GW 1 11 0 0 0 0 0 1 0.001\nGA 2 7 1 0 90 0.001\nGH 3 5 1 2 1 1 1 1 0.001\n", 23},
      {"GW 1 10 0 0 0 0 0 1 0.001\nGR 1 4\n", 40},
      {"GW 1,10,0,0,0,0,0,1,0.001\nGX 2 110\n", 40},
      {"GW 1 10 0 0 0 0 0 1 0.001\nGM 0 2 0 0 0 1 0 0\n", 30},
      {"GW 1 1e300 0 0 0 0 0 1 0.001\n", 1000000000000},
      {"GW 1 -5 0 0 0 0 0 1 0.001\nGW\nEX 0 1 1 0 1 0\n", 0},
  };
  for (const auto& [structure, segments] : cases)
    EXPECT_EQ(structure_segments(structure), segments) << structure;
  // nec2c's matrix of complex doubles, as measured: 163 MB at 3200 segments.
  EXPECT_NEAR(nec2c_memory_bytes(3200) / 1e6, 168, 2);
}

TEST(NecProgress, TheLineFitsTheTerminal) {
  const std::vector<SweepProgress> sweeps = {{"sweep", 12, 41},
                                             {"search", 21, 21},
                                             {"pattern", 1, 2},
                                             {"driver", 2, 3},
                                             {"loops", 40, 105}};
  const std::pair<int, std::string> cases[] = {
      {200,
       "quadcalc: nec2c: sweep 12/41, search 21/21, pattern 1/2, driver 2/3, loops 40/105 points"},
      {89,
       "quadcalc: nec2c: sweep 12/41, search 21/21, pattern 1/2, driver 2/3, loops 40/105 points"},
      {88, "nec2c: sweep 12/41, search 21/21, pattern 1/2, driver 2/3, loops 40/105"},
      {80, "nec2c: sweep 12/41, search 21/21, pattern 1/2, driver 2/3, loops 40/105"},
      {72, "nec2c: sweep 12/41, search 21/21, pattern 1/2, driver 2/3, loops 40/105"},
      {71, "nec2c: 76/172 points"},
      {40, "nec2c: 76/172 points"},
      {15, "nec2c 76/172"},
      {8, "nec2c 7"},
      {1, ""},
      {0, ""},
  };
  for (const auto& [columns, text] : cases) {
    EXPECT_EQ(progress_line(sweeps, columns), "\r" + text + "\033[K") << columns;
    EXPECT_LT(static_cast<int>(text.size()), std::max(columns, 1)) << columns;
  }
}

}  // namespace
}  // namespace quadcalc
