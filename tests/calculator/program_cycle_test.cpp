/*
 * Runs whole calculator sessions on scripted keystrokes and compares the screens, the cursor and
 * the unread keys with what is expected. A test installs a ScriptedKeys source or fills the key
 * queue before it calls run_calculator_session. When the session has to wait for a key, the source
 * keeps a copy of the screen and hands over its next batch; a wait with no batch left ends the
 * run. The number of kept screens therefore shows how often the program waited, and the global
 * screen, queue and variables show how it finished.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/calculator_session.hpp"

namespace quadcalc::testing {
namespace {

using CycleTest = CalculatorSession;

// In a text attribute the low four bits are the foreground and the bits above them the background:
// 0x3E is yellow (14) on cyan (3).
constexpr TextAttribute light_grey_on_black = 0x07;
constexpr TextAttribute yellow_on_cyan = 0x3E;
constexpr std::uint8_t control_c = 3;
constexpr std::uint8_t escape = 27;
// This is a scan code, passed through extended_key, whereas the two constants above are character
// codes.
constexpr std::uint8_t left_arrow = 75;

// The empty first row has scrolled away by the time the introduction waits for a key.
const ExpectedScreen introduction = {
    .text = {"      This program is not ment to be giving the perfect solution in",
             "      any way. It is only ment to be a guideance of starting a pro-",
             "      ject building your own quad-antenna.",
             "",
             "      This calculations is ment to work in all bands from 2 m. and up.",
             "      The calculations used in this program is :",
             "",
             "      Reflector  = 320/f.MHz.",
             "      Driver     = 305/f.MHz.",
             "      Director 1 = 296/f.Mhz.",
             "      Director X = The last director x 0,9975",
             "",
             "      Spacing between the reflector and driver is (300 : f.Mhz.) x 0,2",
             "      All spacing to, and inbetween directors is (300 : f.Mhz.) x 0,25",
             "",
             "      For making it easier to find the center-to-corner-spacing, this",
             "      program will give this measurement for each element.",
             "      I hope you will enjoy this program, and that you will become a",
             "      much more happy person because of it!",
             "",
             "      Any adjustments to the calculations is very welcome.",
             "",
             "      Hit any key to start the program - ZORVEK, Quilbarto."},
    .colours = {},
    .fill = light_grey_on_black,
};

// The worked example as the prompt waits below it.
const ExpectedScreen worked_example_at_prompt = {
    .text = {"", "                         Quad Calculation by ZORVEK", "", "",
             "         Element          Loop      Center to Corner       Space on boom", "",
             "         Reflector    =  222 cm.        39 cm.              42 cm.",
             "         Driver       =  208 cm.        37 cm.              52 cm.",
             "         Director 1   =  205 cm.        36 cm.              52 cm.",
             "         Director 2   =  204 cm.        36 cm.              52 cm.",
             "         Director 3   =  203 cm.        36 cm.",
             "                                              Boomlength =  198 cm.", "", "",
             "                         New Calculation (Y/N) :"},
    .colours = {"", "                         bbbbbbbbbbbbbbbbbbbbbbbbbb", "", "",
                "         kkkkkkk          kkkk      kkkkkkkkkkkkkkkk       kkkkkkkkkkkkk", "", "",
                "", "", "", "", "", "", "", "rrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr"},
    .fill = yellow_on_cyan,
};

bool shows_form(const TextScreen& shown) {
  // Row 5 is matched by its beginning only, because a typed frequency may already follow the
  // colon. Row 7 has to match exactly, so a form with an element count typed in does not pass.
  return row_text(shown, 2) == "                         Quad Calculation by ZORVEK" &&
         row_text(shown, 5).starts_with("                         Type the frequensy in MHz   :") &&
         row_text(shown, 7) == "                         Type the number of elements :";
}

TEST_F(CycleTest, IntroductionWaitsForAKeyWithoutACursor) {
  ScriptedKeys keyboard;
  set_input_source(&keyboard);
  EXPECT_EQ(run_calculator_session(), 0);

  // The script is empty, so the introduction's wait is the only one. ASSERT leaves the test on a
  // wrong count, before the index below could reach past the end of the vector.
  ASSERT_EQ(keyboard.screens_at_waits.size(), 1u);
  const TextScreen& waiting = keyboard.screens_at_waits[0];
  expect_screen(waiting, introduction);
  EXPECT_FALSE(waiting.cursor_visible);
  // The last line of the introduction is on row 23, counted from 1, and the cursor has moved on to
  // the start of the next row.
  EXPECT_EQ(waiting.cursor_row, 24);
  EXPECT_EQ(waiting.cursor_column, 1);
  EXPECT_EQ(waiting.current_attribute, light_grey_on_black);
}

TEST_F(CycleTest, AnyKeyStartsThePassAndAKeyTypedAheadNeedsNoWait) {
  for (const KeyEvent first_key : {KeyEvent{'x', 0}, KeyEvent{enter, 0}, KeyEvent{' ', 0},
                                   extended_key(function_key_1), KeyEvent{control_c, 0}}) {
    SCOPED_TRACE(static_cast<int>(first_key.character_code));
    // gtest sets the fixture up once per test, but this body runs five sessions, so the state has
    // to be reset by hand between them.
    reset();
    push_key(first_key);
    ScriptedKeys keyboard;
    set_input_source(&keyboard);
    EXPECT_EQ(run_calculator_session(), 0);
    // The queued key has already passed the introduction, so the only wait is the one in the form.
    // A second screen here would mean that the key was not accepted.
    ASSERT_EQ(keyboard.screens_at_waits.size(), 1u);
    EXPECT_TRUE(shows_form(keyboard.screens_at_waits[0]));
  }
}

TEST_F(CycleTest, PromptWaitsInRedBelowTheTableWithoutACursor) {
  // The x passes the introduction; 144.3 and 5, each closed by Enter, fill the form. The second
  // wait is then the prompt.
  ScriptedKeys keyboard({keys("x144.3\r5\r")});
  set_input_source(&keyboard);
  EXPECT_EQ(run_calculator_session(), 0);

  ASSERT_EQ(keyboard.screens_at_waits.size(), 2u);
  const TextScreen& waiting = keyboard.screens_at_waits[1];
  expect_screen(waiting, worked_example_at_prompt);
  EXPECT_FALSE(waiting.cursor_visible);
  EXPECT_EQ(waiting.cursor_row, 16);
  EXPECT_EQ(waiting.cursor_column, 1);
}

// One answer at the prompt; new_pass selects which set of expectations the test applies.
struct AnswerCase {
  const char* label;
  char answer;
  bool new_pass;
};

// Test output names a case by its label, not by its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.label;
}

class Answers : public CalculatorSession, public ::testing::WithParamInterface<AnswerCase> {};

// Y and y go straight to the form, without the introduction; N and n end at once, leaving the
// table on the screen and whatever was typed after the answer unread.
TEST_P(Answers, StartANewPassOrEndTheProgram) {
  const AnswerCase& answer_case = GetParam();
  // The y behind the answer shows who reads next: after Y it appears in the frequency field, after
  // N it stays in the queue.
  ScriptedKeys keyboard({keys("x144.3\r5\r"), keys(std::string{answer_case.answer, 'y'})});
  set_input_source(&keyboard);
  EXPECT_EQ(run_calculator_session(), 0);

  if (answer_case.new_pass) {
    // The waits are the introduction, the prompt and the form. An introduction shown again would
    // fail the form check on the third screen.
    ASSERT_EQ(keyboard.screens_at_waits.size(), 3u);
    const TextScreen& next = keyboard.screens_at_waits[2];
    EXPECT_TRUE(shows_form(next));
    EXPECT_EQ(row_text(next, 5), "                         Type the frequensy in MHz   : y");
  } else {
    EXPECT_EQ(keyboard.screens_at_waits.size(), 2u);
    expect_screen(screen, worked_example_at_prompt);
    EXPECT_FALSE(key_queue_empty());
    // The cursor is hidden while the prompt waits, so the program has to switch it on again before
    // it ends.
    EXPECT_TRUE(screen.cursor_visible);
    EXPECT_EQ(screen.cursor_row, 16);
    EXPECT_EQ(screen.cursor_column, 1);
  }
}

// LabelName supplies the case names, which gtest requires to be unique and made of letters, digits
// and underscores; new labels must keep to that.
INSTANTIATE_TEST_SUITE_P(Cycle, Answers,
                         ::testing::Values(AnswerCase{"CapitalY", 'Y', true},
                                           AnswerCase{"SmallY", 'y', true},
                                           AnswerCase{"CapitalN", 'N', false},
                                           AnswerCase{"SmallN", 'n', false}),
                         LabelName());

// Every other key is read and discarded, and nothing of it is shown.
TEST_F(CycleTest, OtherKeysAtThePromptAreIgnored) {
  const std::vector<KeyEvent> ignored = {
      KeyEvent{enter, 0}, KeyEvent{' ', 0}, KeyEvent{escape, 0}, KeyEvent{control_c, 0},
      KeyEvent{'j', 0}, KeyEvent{'0', 0}, extended_key(function_key_1), extended_key(left_arrow),
      // An extended key whose scan code is the code of Y is still no Y.
      extended_key('Y')};
  // The ignored keys form a batch of their own, so the third wait comes only after the prompt has
  // consumed them all, and its screen would show any echo.
  ScriptedKeys keyboard({keys("x144.3\r5\r"), ignored, keys("n")});
  set_input_source(&keyboard);
  EXPECT_EQ(run_calculator_session(), 0);

  ASSERT_EQ(keyboard.screens_at_waits.size(), 3u);
  expect_screen(keyboard.screens_at_waits[2], worked_example_at_prompt);
  EXPECT_FALSE(keyboard.screens_at_waits[2].cursor_visible);
  expect_screen(screen, worked_example_at_prompt);
  EXPECT_TRUE(key_queue_empty());
}

// Keys typed before the program has drawn anything are read in order by whichever reader
// comes next: the key wait, the form, the prompt and the form again.
TEST_F(CycleTest, TypeAheadOfWholePassesNeedsNoWait) {
  // No script is needed: x passes the introduction, 144.3 and 5 make the first table, y asks for
  // another pass, 432 and 6 make the second, and n ends the run.
  push_keys("x144.3\r5\ry432\r6\rn");
  EXPECT_EQ(run_calculator_session(), 0);

  EXPECT_TRUE(key_queue_empty());
  // The boom is rounded from the unrounded spacings: 300 / 432 x 0.2 is 0.1389 m and four times
  // 300 / 432 x 0.25 is 0.6944 m, together 0.8333 m or 83 cm. The printed spacings, 14 + 4 x 17,
  // would add up to 82.
  const std::vector<std::string> rows_from_7 = {
      "         Reflector    =  74 cm.         13 cm.              14 cm.",
      "         Driver       =  69 cm.         12 cm.              17 cm.",
      "         Director 1   =  69 cm.         12 cm.              17 cm.",
      "         Director 2   =  69 cm.         12 cm.              17 cm.",
      "         Director 3   =  69 cm.         12 cm.              17 cm.",
      "         Director 4   =  69 cm.         12 cm.",
      "                                              Boomlength =  83 cm.",
      "",
      "",
      "                         New Calculation (Y/N) :",
      ""};
  for (int row = 7; row < 7 + static_cast<int>(rows_from_7.size()); ++row) {
    EXPECT_EQ(row_text(screen, row), rows_from_7[static_cast<std::size_t>(row - 7)])
        << "row " << row;
  }
}

// The start reset empties the variables that an earlier run in the same process left.
TEST_F(CycleTest, EachRunStartsFromTheReset) {
  variables.element_count = Single{7.0f};
  ScriptedKeys keyboard;
  set_input_source(&keyboard);
  EXPECT_EQ(run_calculator_session(), 0);
  // The run ends at the introduction, before the form can store a count, so the zero can only come
  // from the reset. Comparing bits also rules out a negative zero, which would compare equal as a
  // float.
  EXPECT_EQ(single_bits(variables.element_count), 0u);
}

}  // namespace
}  // namespace quadcalc::testing
