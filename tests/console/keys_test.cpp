#include "console/keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/run_control.hpp"
#include "support/scripted_keys.hpp"

namespace quadcalc {
namespace {

using namespace std::string_literals;

using testing::extended_key;
using testing::key;
using testing::ScriptedKeys;

class KeyQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_key_queue();
    set_input_source(&source);
  }
  void TearDown() override {
    set_input_source(nullptr);
    clear_key_queue();
  }
  // No key comes unless a test scripts it, and until it says so one can always come.
  ScriptedKeys source{{}, ScriptedKeys::End::never};
};

TEST_F(KeyQueue, PollKeyGivesTheKeyString) {
  struct Case {
    KeyEvent event;
    std::string key_string;
  };
  const Case cases[] = {
      {key('Y'), "Y"},
      {key('y'), "y"},
      {key('n'), "n"},
      {KeyEvent{13, 0}, "\r"},
      {KeyEvent{27, 0}, "\x1b"},
      {KeyEvent{3, 0}, "\x03"},
      {KeyEvent{0xFF, 0}, "\xff"},
      // The scan code of a character key is not part of its string.
      {KeyEvent{'y', 21}, "y"},
      {extended_key(scan_code::f1), "\0\x3b"s},
      {extended_key(scan_code::left), "\0\x4b"s},
      {extended_key(scan_code::unknown), "\0\0"s},
  };
  for (const Case& c : cases) {
    push_key(c.event);
    EXPECT_EQ(poll_key(), c.key_string)
        << int{c.event.character_code} << ", " << int{c.event.scan_code};
  }
}

TEST_F(KeyQueue, PollKeyWithNoKeyGivesTheEmptyStringEveryTime) {
  // Each call asks the source, which comes back without a key.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(poll_key(), "");
  EXPECT_EQ(source.timeouts.size(), 3u);
}

TEST_F(KeyQueue, KeysTypedAheadComeOutInOrderBeforeLaterKeys) {
  push_key(key('a'));
  push_key(extended_key(scan_code::up));
  push_key(key('b'));
  source.batches = {{key('c'), key('d')}};
  EXPECT_EQ(poll_key(), "a");
  EXPECT_EQ(wait_key(), extended_key(scan_code::up));
  EXPECT_EQ(poll_key(), "b");
  // The source is asked only once the queue is empty.
  EXPECT_TRUE(source.timeouts.empty());
  EXPECT_EQ(poll_key(), "c");
  EXPECT_EQ(poll_key(), "d");
  EXPECT_EQ(poll_key(), "");
}

TEST_F(KeyQueue, WaitKeyWaitsForTheNextKey) {
  source.batches = {{}, {}, {key('7')}};
  EXPECT_EQ(wait_key(), key('7'));
  EXPECT_EQ(source.timeouts, (std::vector<int>{-1, -1, -1}));
}

TEST_F(KeyQueue, KeysOfTheLastBatchAreStillRead) {
  source.batches = {{key('n'), key('\r')}};
  source.end = ScriptedKeys::End::with_last_batch;
  EXPECT_EQ(poll_key(), "n");
  EXPECT_EQ(wait_key(), key('\r'));
}

// When no key can ever come, waiting for one would never end: the run ends instead, as the
// program's own end does, with status 0.
TEST_F(KeyQueue, TheRunEndsWhenNoKeyCanCome) {
  source.end = ScriptedKeys::End::with_last_batch;
  try {
    poll_key();
    FAIL() << "poll_key returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  EXPECT_THROW(wait_key(), ProgramEnd);
}

TEST_F(KeyQueue, WithoutASourceOnlyQueuedKeysExist) {
  set_input_source(nullptr);
  push_key(key('x'));
  EXPECT_EQ(poll_key(), "x");
  EXPECT_THROW(poll_key(), ProgramEnd);
  push_key(key('z'));
  EXPECT_EQ(wait_key(), key('z'));
  EXPECT_THROW(wait_key(), ProgramEnd);
}

}  // namespace
}  // namespace quadcalc
