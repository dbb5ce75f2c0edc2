// The check's own file handling: what it makes, copies and removes, and what it leaves alone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "nec/files.hpp"

namespace quadcalc {
namespace {

namespace fs = std::filesystem;

// Runs the file helpers on real files in a scratch directory under the system's temporary path.
// SetUp makes that directory before each test and TearDown removes it with all it holds, so the
// tests leave each other no files. Paths reach the helpers as strings from at(), while
// std::filesystem mostly checks the results.
class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once out of each other's directory.
    root = fs::temp_directory_path() / ("files_test." + std::to_string(getpid()));
    fs::create_directories(root);
  }
  void TearDown() override { fs::remove_all(root); }
  std::string at(const std::string& name) const { return (root / name).string(); }

  fs::path root;
};

TEST_F(Files, MakeDirectoriesMakesTheMissingOnesAndTellsWhatIsInTheWay) {
  EXPECT_EQ(make_directories(at("a/b//c/")), 0);
  EXPECT_TRUE(fs::is_directory(root / "a" / "b" / "c"));
  EXPECT_EQ(make_directories(at("a/b")), 0);  // already there
  ASSERT_EQ(write_file_text(at("plain"), "x"), 0);
  EXPECT_EQ(make_directories(at("plain")), ENOTDIR);
  EXPECT_EQ(make_directories(at("plain/below")), ENOTDIR);
}

TEST_F(Files, WrittenTextReadsBackWhole) {
  // Adding '\0' as a char appends a real NUL, so the text is 200005 bytes and a read that stopped
  // there would lose "end\n".
  const std::string text = std::string(200000, 'q') + '\0' + "end\n";
  ASSERT_EQ(write_file_text(at("big"), text), 0);
  EXPECT_EQ(file_text(at("big")), text);
  ASSERT_EQ(write_file_text(at("big"), "short"), 0);  // over the old one, not into it
  EXPECT_EQ(file_text(at("big")), "short");
  EXPECT_EQ(file_text(at("missing")), "");
  EXPECT_EQ(write_file_text(at("missing/file"), "x"), ENOENT);
}

TEST_F(Files, CopyFilesTakesOnlyTheFilesAndReplacesOldOnes) {
  make_directories(at("from/sub"));
  make_directories(at("to"));
  write_file_text(at("from/deck.nec"), "new deck");
  // 24 characters against the new 8, so a copy that did not truncate would leave a tail.
  write_file_text(at("to/deck.nec"), "an older and longer deck");
  copy_files(at("from"), at("to"));
  EXPECT_EQ(file_text(at("to/deck.nec")), "new deck");
  EXPECT_FALSE(fs::exists(root / "to" / "sub"));
}

TEST_F(Files, RemoveTreeRemovesALinkNotWhatItPointsAt) {
  make_directories(at("outside"));
  write_file_text(at("outside/keep"), "mine");
  make_directories(at("tree/deeper"));
  write_file_text(at("tree/deeper/file"), "x");
  // Without the link the checks below would pass and prove nothing.
  ASSERT_EQ(symlink(at("outside").c_str(), at("tree/link").c_str()), 0);
  remove_tree(at("tree"));
  EXPECT_FALSE(fs::exists(root / "tree"));
  EXPECT_EQ(file_text(at("outside/keep")), "mine");
}

}  // namespace
}  // namespace quadcalc
