// The check's own file handling: what it makes, copies, replaces and removes, what it leaves
// alone (links, FIFOs, what lies outside), and that every failure says why.

#include "nec/files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quadcalc {
namespace {

namespace fs = std::filesystem;

// Gives a test a scratch directory named by process id, so test processes running at the same time
// do not meet. Tests within one process reuse the same name, which is why TearDown must empty it:
// leftovers would upset the tests that compare a whole directory listing.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("files_test." + std::to_string(getpid()));
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string at(const std::string& name) const { return (root / name).string(); }
  // A failed read comes back as its message in parentheses, so a comparison that fails shows the
  // reason instead of dereferencing an absent text. Reading stops at 1 MiB, so a text to be
  // compared whole must stay below that.
  std::string text_of(const std::string& name) const {
    const auto read = read_file(at(name), 1 << 20);
    return read ? *read : "(" + read.failure().message + ")";
  }
  // The ASSERT leaves this helper alone: the test is marked as failed but goes on after the call.
  void write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(replace_file(at(name), text)) << name;
  }
  // The names in the directory: what a write left behind.
  std::vector<std::string> names_in(const std::string& name) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root / name))
      names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root;
};

TEST_F(Files, MakeDirectoriesMakesTheMissingOnesAndTellsWhatIsInTheWay) {
  // The doubled and the trailing slash must not count as directories with an empty name.
  EXPECT_TRUE(make_directories(at("a/b//c/")));
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
  EXPECT_TRUE(make_directories(at("a/b")));  // already there
  write("plain", "x");
  // The file stands once as the last part of the path and once as a parent. Both must give the
  // same reason, although mkdir itself reports an existing file as EEXIST.
  for (const auto* name : {"plain", "plain/below"}) {
    const auto made = make_directories(at(name));
    ASSERT_FALSE(made) << name;
    EXPECT_EQ(made.failure().message, "cannot make the directory: Not a directory");
    EXPECT_EQ(made.failure().status, status_failure);
  }
}

TEST_F(Files, WrittenTextReadsBackWhole) {
  // 200005 bytes with a NUL near the end: code that took the text for a C string would lose the
  // last five.
  const std::string text = std::string(200000, 'q') + '\0' + "end\n";
  write("big", text);
  EXPECT_EQ(text_of("big"), text);
  write("big", "short");  // over the old one, not into it
  EXPECT_EQ(text_of("big"), "short");
  // A limit below the file's size cuts the text and is no failure: 3 of the 5 bytes come back.
  EXPECT_EQ(*read_file(at("big"), 3), "sho");
  EXPECT_EQ(text_of("missing"), "(cannot read " + at("missing") + ": No such file or directory)");
  const auto written = replace_file(at("missing/file"), "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().message,
            "cannot write " + at("missing/file") + ": No such file or directory");
  // Neither the two writes of "big" nor the failed one may leave a temporary file here.
  EXPECT_EQ(names_in(""), std::vector<std::string>{"big"});
}

TEST_F(Files, NewFilesAreNeverWrittenOverOrThrough) {
  write("old", "mine");
  ASSERT_FALSE(write_new_file(at("old"), "x"));
  EXPECT_EQ(text_of("old"), "mine");
  // The link leads to an existing file, so a write that followed it would show up as a changed
  // "old".
  ASSERT_EQ(symlink(at("old").c_str(), at("link").c_str()), 0);
  ASSERT_FALSE(write_new_file(at("link"), "x"));
  EXPECT_EQ(text_of("old"), "mine");
  ASSERT_TRUE(write_new_file(at("new"), "text"));
  EXPECT_EQ(text_of("new"), "text");
}

// What may be in the way of a written file: each is left as it was and said to be in the way,
// before a run (check_can_replace) as at the write (replace_file); a regular file is replaced
// and keeps its permissions, and so does what a link points at.
TEST_F(Files, HostileDestinations) {
  // The cases get a directory to themselves, apart from "outside", so that counting its names at
  // the end finds stray files.
  fs::create_directories(root / "dir");
  write("outside", "outside");
  fs::permissions(root / "outside", fs::perms(0640));
  // One thing put at the destination: make creates it at the given path, and replaced is the
  // answer expected of both the check and the write.
  struct Case {
    std::string name;
    std::function<void(const std::string& path)> make;
    bool replaced;
  };
  const Case cases[] = {
      {"a link to a file",
       [&](auto& path) { ASSERT_EQ(symlink(at("outside").c_str(), path.c_str()), 0); }, false},
      {"a dangling link",
       [&](auto& path) { ASSERT_EQ(symlink(at("nowhere").c_str(), path.c_str()), 0); }, false},
      {"a FIFO", [](auto& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, false},
      {"a directory", [](auto& path) { fs::create_directory(path); }, false},
      {"a file",
       [](auto& path) {
         ASSERT_TRUE(write_new_file(path, "old"));
         // 0604 is a mode that a new file hardly gets under a usual umask, so finding it
         // afterwards shows that it was carried over from the old file.
         fs::permissions(path, fs::perms(0604));
       },
       true},
      {"nothing", [](auto&) {}, true},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string name = "dir/case" + std::to_string(++number);
    const std::string path = at(name);
    c.make(path);
    // symlink_status looks at the link itself, where status would follow it. It has to be taken
    // before the write; for "nothing" it gives not_found, which skips the permission check below.
    const auto before = fs::symlink_status(path).type();
    // The check must come before the write, since afterwards it would judge the new file. As both
    // act on the same path, a check that disturbed it would also show in the comparisons below.
    const auto checked = check_can_replace(path);
    const auto written = replace_file(path, "new");
    EXPECT_EQ(bool(checked), c.replaced) << c.name;
    EXPECT_EQ(bool(written), c.replaced) << c.name;
    if (c.replaced) {
      EXPECT_EQ(text_of(name), "new") << c.name;
      if (before == fs::file_type::regular) {
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604)) << c.name;
      }
    } else {
      EXPECT_EQ(written.failure().message, "cannot write " + path + ": not a regular file")
          << c.name;
      EXPECT_EQ(checked.failure().message, written.failure().message) << c.name;
      EXPECT_EQ(fs::symlink_status(path).type(), before) << c.name;
    }
    EXPECT_EQ(text_of("outside"), "outside") << c.name;
    EXPECT_EQ(fs::status(root / "outside").permissions(), fs::perms(0640)) << c.name;
    // Writing through the dangling link would create its target.
    EXPECT_FALSE(fs::exists(root / "nowhere")) << c.name;
  }
  // No half-written file of any case is left beside them.
  EXPECT_EQ(names_in("dir").size(), std::size(cases));
}

// A write that the system cuts short (here by the file size limit; on a full disk by ENOSPC)
// says why and leaves the old file whole.
TEST_F(Files, AFailedWriteSaysWhyAndKeepsTheOldFile) {
  write("picture", "the old picture");
  fs::create_directories(root / "kept");
  // Both files are written before the limit drops, as 100000 bytes would not fit under it. The
  // name sorts before "picture", which is small enough to be copied: the empty listing at the end
  // relies on this file being reached first.
  write("from.big", std::string(100000, 'y'));
  struct sigaction ignore {
  }, previous{};
  // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, the "File too
  // large" expected below.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit limit{}, saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  // The soft limit alone is lowered; with the hard limit untouched, an unprivileged process can
  // raise it again.
  limit.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &limit);
  const auto written = replace_file(at("picture"), std::string(100000, 'x'));
  const auto copied = copy_files(root.string(), at("kept"));
  // Limit and handler are restored before the first ASSERT, which could leave the test early and
  // pass the 4096 byte limit on to later tests in this process.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().message, "cannot write " + at("picture") + ": File too large");
  EXPECT_EQ(text_of("picture"), "the old picture");
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.failure().message, "cannot write " + at("kept/from.big") + ": File too large");
  // What came before the failing file is kept, but no fragment of it.
  EXPECT_EQ(names_in("kept"), std::vector<std::string>{});
}

TEST_F(Files, CheckCanReplaceTriesTheDirectory) {
  EXPECT_TRUE(check_can_replace(at("new.svg")));
  EXPECT_TRUE(check_can_write_in(root.string()));
  // Trying the directory must leave no trace, neither the file asked about nor a probe.
  EXPECT_TRUE(names_in("").empty());
  const auto missing = check_can_replace(at("nonexistent/dir/x.svg"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure().message,
            "cannot write " + at("nonexistent/dir/x.svg") + ": No such file or directory");
  const auto in = check_can_write_in(at("nonexistent"));
  ASSERT_FALSE(in);
  EXPECT_EQ(in.failure().message,
            "cannot write in " + at("nonexistent") + ": No such file or directory");
}

TEST_F(Files, CopyFilesTakesOnlyTheFilesAndReplacesOldOnes) {
  ASSERT_TRUE(make_directories(at("from/sub")));
  ASSERT_TRUE(make_directories(at("to")));
  write("from/deck.nec", "new deck");
  // Opening a FIFO that has no writer blocks, so a copy that tried to read this one would hang the
  // test.
  ASSERT_EQ(mkfifo(at("from/fifo").c_str(), 0644), 0);
  ASSERT_EQ(symlink(at("outside").c_str(), at("from/link").c_str()), 0);
  write("outside", "outside");
  // The old text is the longer one: overwriting without truncation would leave its tail behind
  // "new deck".
  write("to/deck.nec", "an older and longer deck");
  EXPECT_TRUE(copy_files(at("from"), at("to")));
  EXPECT_EQ(text_of("to/deck.nec"), "new deck");
  EXPECT_EQ(names_in("to"), std::vector<std::string>{"deck.nec"});
}

TEST_F(Files, ReadLinesCutsLongLines) {
  // The 10000 characters come out as one line of 8, with the rest dropped and not handed on as
  // further lines. The empty line counts, and so does the last one, which has no newline.
  write("lines", "one\n" + std::string(10000, 'x') + "\n\nlast");
  std::vector<std::string> lines;
  ASSERT_TRUE(read_lines(at("lines"), 8, [&](std::string_view line) { lines.emplace_back(line); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "xxxxxxxx", "", "last"}));
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0644), 0);
  // A FIFO is not waited on.
  const auto fifo = read_lines(at("fifo"), 8, [](std::string_view) {});
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.failure().message, "cannot read " + at("fifo") + ": not a regular file");
}

TEST_F(Files, RemoveTreeRemovesALinkNotWhatItPointsAt) {
  // The link's target lies beside the tree, so a removal that followed the link would take "keep"
  // with it.
  ASSERT_TRUE(make_directories(at("outside")));
  write("outside/keep", "mine");
  ASSERT_TRUE(make_directories(at("tree/deeper/still")));
  write("tree/deeper/file", "x");
  ASSERT_EQ(symlink(at("outside").c_str(), at("tree/link").c_str()), 0);
  ASSERT_EQ(mkfifo(at("tree/fifo").c_str(), 0644), 0);
  EXPECT_TRUE(remove_tree(at("tree")));
  EXPECT_FALSE(fs::exists(root / "tree"));
  EXPECT_EQ(text_of("outside/keep"), "mine");
  // A missing tree counts as success, so a removal can be repeated.
  EXPECT_TRUE(remove_tree(at("tree")));  // gone already
}

}  // namespace
}  // namespace quadcalc
