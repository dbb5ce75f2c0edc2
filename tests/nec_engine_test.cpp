// The engine against the real nec2c (Debian package nec2c) and against stand-ins that hang,
// for the timeout and the interruption.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "nec/session.hpp"

namespace quadcalc {
namespace {

namespace fs = std::filesystem;

// Runs jobs through sessions end to end, with the real nec2c or with shell scripts in its place,
// and checks the merged results, the kind and text of failures, the timeout, interrupts and kept
// files. The fixture points TMPDIR at a private directory before a test opens its session.
// Scripts, process ids and kept files lie beside that directory, not in it, so finding it empty
// after a run shows that the session removed its own files. The jobs come from sweep(), which puts
// frequencies and a pattern card onto the structure of a golden deck.
std::string golden_structure() {
  const auto path = fs::path(QUADCALC_TESTS_DIR) / "golden" / "quad_14.2_5.nec";
  std::ifstream file(path);
  // Reading stops at the first FR card, because a job brings its own frequencies and patterns.
  std::string structure, line;
  while (std::getline(file, line) && !line.starts_with("FR")) structure += line + "\n";
  return structure;
}

// The frequencies are 13.916 + i * 0.0142 MHz, so sweep(3) covers 13.916, 13.9302 and 13.9444.
NecJob sweep(int points) {
  NecJob job;
  job.sweep = "sweep";
  job.name = "sweep";
  job.structure = golden_structure();
  job.first_mhz = 13.916;
  job.step_mhz = 0.0142;
  job.frequency_count = points;
  // One theta of 90 degrees and two phis, 0 and 180: the gain in front and behind.
  job.pattern_cards = {"RP 0 1 2 1000 90 0 0 180"};
  return job;
}

// A private TMPDIR, so that what a session leaves behind can be seen.
class NecEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart. The path is taken
    // before TMPDIR changes, since temp_directory_path() reads that variable.
    temporary = fs::temp_directory_path() / ("nec_engine_test." + std::to_string(getpid()));
    fs::create_directories(temporary);
    const char* old = std::getenv("TMPDIR");
    // Copied at once: the setenv below may invalidate the pointer from getenv.
    if (old != nullptr) old_tmpdir = old;
    setenv("TMPDIR", temporary.c_str(), 1);
  }
  void TearDown() override {
    // An unset TMPDIR is restored as unset, not as an empty string.
    if (old_tmpdir) {
      setenv("TMPDIR", old_tmpdir->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(temporary);
  }
  bool temporary_is_empty() const { return fs::is_empty(temporary); }

  // A stand-in for nec2c that records its process id and then hangs.
  std::string hanging_program() {
    const auto script = temporary.parent_path() / ("hang." + std::to_string(getpid()));
    // The stream is a temporary, closed at the end of the statement; a script still open for
    // writing could not be executed. Children append their ids, so parallel ones share the file,
    // and exec lets sleep take over the recorded id instead of becoming a child of the shell.
    std::ofstream(script) << "#!/bin/sh\necho $$ >> " << pids_file().string()
                          << "\nexec sleep 30\n";
    fs::permissions(script, fs::perms::owner_all);
    scripts.push_back(script);
    return script.string();
  }
  fs::path pids_file() const {
    return temporary.parent_path() / ("pids." + std::to_string(getpid()));
  }
  // Gives an empty list when no script has written the file.
  std::vector<pid_t> recorded_pids() const {
    std::ifstream file(pids_file());
    std::vector<pid_t> pids;
    pid_t pid = 0;
    while (file >> pid) pids.push_back(pid);
    return pids;
  }
  // Runs after TearDown. Removing a file that does not exist is no error, so tests without scripts
  // need no special case.
  ~NecEngine() override {
    for (const auto& script : scripts) fs::remove(script);
    fs::remove(pids_file());
  }

  fs::path temporary;
  std::optional<std::string> old_tmpdir;
  std::vector<fs::path> scripts;
};

// The same jobs with one process and with up to four must give equal results. The job of a single
// frequency covers the case that leaves nothing to split.
TEST_F(NecEngine, PartsMergeToTheSingleRun) {
  NecSettings one;
  one.parallel = 1;
  NecSettings many;
  many.parallel = 4;
  const std::vector<NecJob> jobs = {sweep(9), sweep(1)};
  std::vector<NecRun> alone, split;
  {
    // Each session lives in its own block, so both are destroyed before the directory is checked
    // for leftovers.
    NecSession session(one);
    alone = run_nec_jobs(session, jobs);
  }
  {
    NecSession session(many);
    split = run_nec_jobs(session, jobs);
  }
  ASSERT_EQ(alone.size(), 2u);
  ASSERT_EQ(split.size(), 2u);
  for (std::size_t j = 0; j < 2; ++j) {
    ASSERT_EQ(alone[j].output.frequencies.size(),
              static_cast<std::size_t>(jobs[j].frequency_count));
    ASSERT_EQ(split[j].output.frequencies.size(), alone[j].output.frequencies.size());
    for (std::size_t i = 0; i < alone[j].output.frequencies.size(); ++i) {
      const auto& a = alone[j].output.frequencies[i];
      const auto& b = split[j].output.frequencies[i];
      // The deck's frequencies, in order, not the output's five printed digits.
      EXPECT_DOUBLE_EQ(b.frequency_mhz, 13.916 + 0.0142 * static_cast<double>(i));
      // Compared exactly, unlike the check above, which allows a few units in the last place. For
      // i = 8 both runs must hold the same double near 14.0296.
      EXPECT_EQ(a.frequency_mhz, b.frequency_mhz);
      EXPECT_EQ(*a.feed_impedance, *b.feed_impedance) << i;
      ASSERT_EQ(b.patterns.size(), 1u);
      EXPECT_EQ(a.patterns[0][0].gain_dbi, b.patterns[0][0].gain_dbi);
    }
  }
  EXPECT_TRUE(temporary_is_empty());
}

TEST_F(NecEngine, SeveralPatternsAtOneFrequency) {
  NecJob job = sweep(1);
  job.first_mhz = 14.2;
  // The second card asks for thetas 0, 45 and 90 at one phi, hence the three rows expected below.
  job.pattern_cards = {"RP 0 1 2 1000 90 0 0 180", "RP 0 3 1 1000 0 0 45 0"};
  NecSession session(NecSettings{});
  const auto output = run_nec_jobs(session, {job});
  ASSERT_EQ(output[0].output.frequencies[0].patterns.size(), 2u);
  EXPECT_EQ(output[0].output.frequencies[0].patterns[1].size(), 3u);
}

TEST_F(NecEngine, FailuresSayWhatNec2cSaid) {
  struct Case {
    std::string name;
    std::string structure;  // replaces the golden one when not empty
    std::string program;
    NecFailureKind kind;
    std::string message_part;
  };
  std::string bad_source = golden_structure();
  // Replaces the seven characters of "EX 0 5 ", so that the source refers to tag 99, which the
  // expected message names.
  bad_source.replace(bad_source.find("EX 0 5 "), 7, "EX 0 99 ");
  // nec2c takes a comment line of 133 characters and fails on a longer one.
  const std::string long_comment = "CM " + std::string(131, 'x') + "\n" + golden_structure();
  // The long comment appears twice because a case holds just one piece of text to look for, and
  // its message must contain two.
  const Case cases[] = {
      {"input error", bad_source, "nec2c", NecFailureKind::failed,
       "nec2c failed (exit status 255): NO SEGMENT HAS AN ITAG OF 99"},
      {"long comment", long_comment, "nec2c", NecFailureKind::failed, "exit status 252"},
      {"long comment", long_comment, "nec2c", NecFailureKind::failed, "memory allocation"},
      {"missing", "", "/nonexistent/nec2c", NecFailureKind::not_installed,
       "cannot run /nonexistent/nec2c: No such file or directory"},
      {"not a program", "", "/dev/null", NecFailureKind::not_installed, "cannot run /dev/null"},
      {"dies", "", "/bin/false", NecFailureKind::failed, "/bin/false failed (exit status 1)"},
  };
  for (const auto& c : cases) {
    NecSettings settings;
    settings.program = c.program;
    settings.parallel = 2;
    NecJob job = sweep(3);
    if (!c.structure.empty()) job.structure = c.structure;
    try {
      // Built inside the try block: a throw destroys the session before the handler runs, so the
      // check for leftovers comes after its cleanup.
      NecSession session(settings);
      run_nec_jobs(session, {job});
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const NecFailure& failure) {
      EXPECT_EQ(failure.kind, c.kind) << c.name;
      EXPECT_NE(std::string(failure.what()).find(c.message_part), std::string::npos)
          << c.name << ": " << failure.what();
    }
    EXPECT_TRUE(temporary_is_empty()) << c.name;
  }
}

TEST_F(NecEngine, Nec2cNotInPath) {
  const std::string path = std::getenv("PATH");
  // The directory is empty, so a search of PATH finds no nec2c.
  setenv("PATH", temporary.c_str(), 1);
  try {
    NecSession session(NecSettings{});
    nec2c_version(session);
    ADD_FAILURE() << "ran without nec2c";
  } catch (const NecFailure& failure) {
    EXPECT_EQ(failure.kind, NecFailureKind::not_installed);
    EXPECT_STREQ(failure.what(),
                 "nec2c is not installed (apt-get install nec2c), or give --nec2c PATH");
  }
  // Restored before the second session, which shows that the same call then succeeds.
  setenv("PATH", path.c_str(), 1);
  NecSession session(NecSettings{});
  EXPECT_TRUE(nec2c_version(session).starts_with("nec2c "));
}

TEST_F(NecEngine, TimeoutEndsTheChildren) {
  NecSettings settings;
  settings.program = hanging_program();
  // Far below the script's 30 s sleep, so ending within 3 s proves that the session did not wait
  // for the children.
  settings.timeout_s = 0.3;
  settings.parallel = 3;
  const auto started = std::chrono::steady_clock::now();
  try {
    NecSession session(settings);
    run_nec_jobs(session, {sweep(3)});
    ADD_FAILURE() << "no timeout";
  } catch (const NecFailure& failure) {
    EXPECT_EQ(failure.kind, NecFailureKind::timed_out);
    EXPECT_NE(std::string(failure.what()).find("did not finish within 0.3 s"), std::string::npos);
  }
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took, std::chrono::seconds(3));
  const auto pids = recorded_pids();
  EXPECT_EQ(pids.size(), 3u);
  // Signal 0 only asks whether the process exists. It also succeeds for a dead child not yet
  // waited for, so the children must have been reaped, not just killed.
  for (const pid_t pid : pids) EXPECT_NE(kill(pid, 0), 0) << pid << " still runs";
  EXPECT_TRUE(temporary_is_empty());
}

TEST_F(NecEngine, InterruptEndsTheChildrenAndTheFiles) {
  NecSettings settings;
  settings.program = hanging_program();
  settings.parallel = 2;
  std::thread interrupter([] {
    // The delay lets the session install its handler first; with the default action SIGINT would
    // end the test program itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(getpid(), SIGINT);
  });
  int caught = 0;
  try {
    NecSession session(settings);
    run_nec_jobs(session, {sweep(2)});
  } catch (const NecInterrupted& interruption) {
    caught = interruption.signal_number;
  }
  // Joined before the checks, as destroying a thread that is still joinable terminates the
  // program.
  interrupter.join();
  EXPECT_EQ(caught, SIGINT);
  const auto pids = recorded_pids();
  EXPECT_EQ(pids.size(), 2u);
  for (const pid_t pid : pids) EXPECT_NE(kill(pid, 0), 0) << pid << " still runs";
  EXPECT_TRUE(temporary_is_empty());
  // The session's handler is gone again: SIGINT is back to what it was.
  struct sigaction action {};
  // With a null new action, sigaction only reads the current one.
  sigaction(SIGINT, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

TEST_F(NecEngine, ANec2cKilledByCtrlCIsAnInterrupt) {
  // Ctrl+C signals nec2c too; its death may be seen before quadcalc's own signal.
  const auto script = temporary.parent_path() / ("ctrl-c." + std::to_string(getpid()));
  // The shell signals itself; the sleep is reached only if it survives that.
  std::ofstream(script) << "#!/bin/sh\nkill -INT $$\nsleep 5\n";
  fs::permissions(script, fs::perms::owner_all);
  scripts.push_back(script);
  NecSettings settings;
  settings.program = script.string();
  int caught = 0;
  try {
    NecSession session(settings);
    // The test process gets no signal here, so the interrupt can only be derived from how the
    // child died.
    run_nec_jobs(session, {sweep(1)});
  } catch (const NecInterrupted& interruption) {
    caught = interruption.signal_number;
  }
  EXPECT_EQ(caught, SIGINT);
  EXPECT_TRUE(temporary_is_empty());
}

TEST_F(NecEngine, KeptFiles) {
  NecSettings settings;
  settings.parallel = 3;
  const fs::path kept = temporary.parent_path() / ("kept." + std::to_string(getpid()));
  settings.keep_directory = kept.string();
  {
    NecSession session(settings);
    run_nec_jobs(session, {sweep(3)});
  }
  EXPECT_TRUE(fs::exists(kept / "01-sweep.nec"));  // the whole sweep as one deck
  // Three frequencies with three processes make three parts, numbered from 1 after the job's
  // number and name.
  EXPECT_TRUE(fs::exists(kept / "01-sweep.1.in.nec"));
  EXPECT_TRUE(fs::exists(kept / "01-sweep.3.out"));
  std::ifstream whole(kept / "01-sweep.nec");
  const std::string text{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
  // The whole deck asks for all 3 frequencies in one FR card, although the run was split.
  EXPECT_NE(text.find("FR 0 3 0 0 13.916 0.0142\nPT -1 0 0 0\nRP 0 1 2 1000 90 0 0 180\nEN\n"),
            std::string::npos);
  fs::remove_all(kept);
  EXPECT_TRUE(temporary_is_empty());
}

}  // namespace
}  // namespace quadcalc
