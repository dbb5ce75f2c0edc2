/*
 * Runs one pass of the calculator, or a whole session, on scripted keys and compares the text
 * screen it leaves with screens written out by hand. Keys are queued with push_keys before the
 * run, except where the form is checked: the table replaces it, so a scripted keyboard keeps a
 * copy of the screen at each wait for input. The expected values follow the arithmetic of the
 * runtime types, so a change in rounding, range limits or error numbers shows up here as a changed
 * row. The parameterised groups share one body each and keep their cases as data, from short
 * tables through scrolling ones to runs that end in an error report.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/calculator_session.hpp"

namespace quadcalc::testing {
namespace {

using PassTest = CalculatorSession;

// An attribute byte holds the text colour in its low four bits and the background above them: 0x31
// is colour 1 on background 3, and 0x3E is colour 14 on the same background.
constexpr TextAttribute blue_on_cyan = 0x31;
constexpr TextAttribute yellow_on_cyan = 0x3E;
constexpr TextAttribute light_grey_on_black = 0x07;

// The screens are judged while the pass waits for keys, because after it ends the table stands
// where the form was.
TEST_F(PassTest, FormAsksForTheFrequencyThenTheElementCountWithAVisibleCursor) {
  // Each batch is handed over at one wait, so the split decides what the snapshots show. The
  // frequency 144.3 is cut after 14 to catch a half-typed answer, and the batch with the first
  // Enter leads to the question for the count.
  ScriptedKeys keyboard({keys("14"), keys("4.3\r"), keys("5\r")});
  // The pass reads through this pointer, so the local keyboard has to outlive run_one_pass.
  set_input_source(&keyboard);
  EXPECT_EQ(run_one_pass(), 0);

  // An assertion that stops the test, because the lines below index the snapshots 0 to 2.
  ASSERT_EQ(keyboard.screens_at_waits.size(), 3u);
  // The lists start at screen row 1, so the title is on row 2 and the questions are on rows 5 and
  // 7. A colour string has one letter per cell, a blank stands for the fill, and an empty string
  // is a row wholly in the fill, as the title's is here.
  const ExpectedScreen form = {
      .text = {"", "                         Quad Calculation by ZORVEK", "", "",
               "                         Type the frequensy in MHz   :", "",
               "                         Type the number of elements :"},
      .colours = {"", "", "", "", "                         yyyyyyyyyyyyyyyyyyyyyyyyyyyyy", "",
                  "                         yyyyyyyyyyyyyyyyyyyyyyyyyyyyy"},
      .fill = blue_on_cyan,
  };
  const TextScreen& before_typing = keyboard.screens_at_waits[0];
  expect_screen(before_typing, form);
  EXPECT_TRUE(before_typing.cursor_visible);
  EXPECT_EQ(before_typing.cursor_row, 5);
  // The label takes 25 blanks and 29 characters, which ends it in column 54; one blank column
  // follows, and the answer starts in column 56.
  EXPECT_EQ(before_typing.cursor_column, 56);
  EXPECT_EQ(before_typing.current_attribute, yellow_on_cyan);

  // The echo is yellow and the cursor follows it.
  const TextScreen& while_typing = keyboard.screens_at_waits[1];
  EXPECT_EQ(row_text(while_typing, 5), "                         Type the frequensy in MHz   : 14");
  // The two letters at the end are the typed 14. The blank before them is column 55, which keeps
  // the fill colour, although the blanks inside the label are yellow like its words.
  EXPECT_EQ(row_colours(while_typing, 5, blue_on_cyan),
            std::string(25, ' ') + std::string(29, 'y') + " yy");
  EXPECT_TRUE(while_typing.cursor_visible);
  EXPECT_EQ(while_typing.cursor_row, 5);
  EXPECT_EQ(while_typing.cursor_column, 58);

  // The second batch went on from the 14 already typed, so row 5 now shows the joined 144.3. Enter
  // leaves no mark on row 6, and the cursor waits in the same answer column two rows down.
  const TextScreen& count_asked = keyboard.screens_at_waits[2];
  EXPECT_EQ(row_text(count_asked, 5),
            "                         Type the frequensy in MHz   : 144.3");
  EXPECT_EQ(row_text(count_asked, 6), "");
  EXPECT_TRUE(count_asked.cursor_visible);
  EXPECT_EQ(count_asked.cursor_row, 7);
  EXPECT_EQ(count_asked.cursor_column, 56);
}

// The worked example, with the centre-to-corner values of the real distance, loop x sqrt(2) / 8.
TEST_F(PassTest, WorkedExampleFillsTheTableRowByRowAndColumnByColumn) {
  push_keys("144.3\r5\r");
  EXPECT_EQ(run_one_pass(), 0);

  // From the printed loops, 222 x 1.41421 / 8 = 39.2 gives 39 and 208 gives 36.8, thus 37. The
  // last director has no spacing, as nothing follows it, and the boom length is 42 + 3 x 52 = 198.
  // In the heading colours the gaps between the four headings keep the fill, while the blanks
  // inside a heading have its colour.
  expect_screen(
      screen,
      {
          .text = {"", "                         Quad Calculation by ZORVEK", "", "",
                   "         Element          Loop      Center to Corner       Space on boom", "",
                   "         Reflector    =  222 cm.        39 cm.              42 cm.",
                   "         Driver       =  208 cm.        37 cm.              52 cm.",
                   "         Director 1   =  205 cm.        36 cm.              52 cm.",
                   "         Director 2   =  204 cm.        36 cm.              52 cm.",
                   "         Director 3   =  203 cm.        36 cm.",
                   "                                              Boomlength =  198 cm."},
          .colours = {"", "                         bbbbbbbbbbbbbbbbbbbbbbbbbb", "", "",
                      "         kkkkkkk          kkkk      kkkkkkkkkkkkkkkk       kkkkkkkkkkkkk"},
          .fill = yellow_on_cyan,
      });
  // The pass hands the cycle the row three below the boom length, in yellow on cyan.
  EXPECT_EQ(screen.cursor_row, 15);
  EXPECT_EQ(screen.cursor_column, 1);
  // The attribute is state that outlives the pass: whatever is printed next without setting a
  // colour takes this one.
  EXPECT_EQ(screen.current_attribute, yellow_on_cyan);
}

// One typed script and the table it must give. The label also serves the test name, for which
// gtest accepts only letters, digits and underscores, without repeats in a suite.
struct TableCase {
  const char* label;
  // Both answers, each ended by Enter as \r. A string without the second \r would leave the pass
  // waiting for more input.
  const char* typed;
  // The first entry is screen row 7, and a blank row needs an entry of its own. With two elements,
  // row 9 is empty and the boom length stands on row 10, the same row as with three.
  std::vector<std::string> rows_from_7;  // up to the boom-length line
};

// Test output names a case by its label, not by its bytes.
void PrintTo(const TableCase& c, std::ostream* os) {
  *os << c.label;
}

// Joins the session fixture to the case value, so that each case runs as a test of its own and
// GetParam() returns its script.
class TableRows : public CalculatorSession, public ::testing::WithParamInterface<TableCase> {};

// Every row below the boom-length line stays empty, and the pass ends three rows below it.
TEST_P(TableRows, ShowTheElementsAndTheBoomLength) {
  const TableCase& table = GetParam();
  push_keys(table.typed);
  EXPECT_EQ(run_one_pass(), 0);

  // The last entry is always the boom-length line, so the size of the list gives its row: 4
  // entries put it on row 10, and the 13 entries for twelve elements put it on row 19.
  const int boom_row = 6 + static_cast<int>(table.rows_from_7.size());
  for (int row = 7; row <= boom_row; ++row) {
    EXPECT_EQ(row_text(screen, row), table.rows_from_7[static_cast<std::size_t>(row - 7)])
        << "row " << row;
  }
  for (int row = boom_row + 1; row <= TextScreen::rows; ++row) {
    EXPECT_EQ(row_text(screen, row), "") << "row " << row;
  }
  EXPECT_EQ(screen.cursor_row, boom_row + 3);
  EXPECT_EQ(screen.cursor_column, 1);
}

// Director n appears once the count reaches n + 2: 2.99 gives none, and 4.5 gives two. The boom
// length is not the sum of the printed spacings: at 432 MHz with six elements they add up to 14 +
// 4 x 17 = 82, but the line says 83. Director 10 has a longer label, which moves its loop one
// column right while the corner value stays in column 41. The two lowest frequencies give 32767
// and -32768, the ends of the 16-bit range that to_int16 accepts.
INSTANTIATE_TEST_SUITE_P(
    Pass, TableRows,
    ::testing::Values(
        TableCase{"TwoElementsHaveNoDirector",
                  "144.3\r2\r",
                  {"         Reflector    =  222 cm.        39 cm.              42 cm.",
                   "         Driver       =  208 cm.        37 cm.", "",
                   "                                              Boomlength =  42 cm."}},
        TableCase{"JustBelowThreeHasNoDirector",
                  "144.3\r2.99\r",
                  {"         Reflector    =  222 cm.        39 cm.              42 cm.",
                   "         Driver       =  208 cm.        37 cm.", "",
                   "                                              Boomlength =  42 cm."}},
        TableCase{"NegativeCountHasNoDirector",
                  "144.3\r-5\r",
                  {"         Reflector    =  222 cm.        39 cm.              42 cm.",
                   "         Driver       =  208 cm.        37 cm.", "",
                   "                                              Boomlength =  42 cm."}},
        TableCase{"ThreeElementsPutTheFirstSpacingOnTheDriverRow",
                  "144.3\r3\r",
                  {"         Reflector    =  222 cm.        39 cm.              42 cm.",
                   "         Driver       =  208 cm.        37 cm.              52 cm.",
                   "         Director 1   =  205 cm.        36 cm.",
                   "                                              Boomlength =  94 cm."}},
        TableCase{"FractionalCountIsNotRounded",
                  "144.3\r4.5\r",
                  {"         Reflector    =  222 cm.        39 cm.              42 cm.",
                   "         Driver       =  208 cm.        37 cm.              52 cm.",
                   "         Director 1   =  205 cm.        36 cm.              52 cm.",
                   "         Director 2   =  204 cm.        36 cm.",
                   "                                              Boomlength =  146 cm."}},
        TableCase{"FourDigitLoops",
                  "14.15\r3\r",
                  {"         Reflector    =  2261 cm.       400 cm.             424 cm.",
                   "         Driver       =  2120 cm.       375 cm.             530 cm.",
                   "         Director 1   =  2092 cm.       370 cm.",
                   "                                              Boomlength =  954 cm."}},
        TableCase{"DirectorsStopShrinkingAtTheirRounding",
                  "432\r6\r",
                  {"         Reflector    =  74 cm.         13 cm.              14 cm.",
                   "         Driver       =  69 cm.         12 cm.              17 cm.",
                   "         Director 1   =  69 cm.         12 cm.              17 cm.",
                   "         Director 2   =  69 cm.         12 cm.              17 cm.",
                   "         Director 3   =  69 cm.         12 cm.              17 cm.",
                   "         Director 4   =  69 cm.         12 cm.",
                   "                                              Boomlength =  83 cm."}},
        TableCase{"TwoDigitDirectorNumberShiftsItsRow",
                  "432\r12\r",
                  {"         Reflector    =  74 cm.         13 cm.              14 cm.",
                   "         Driver       =  69 cm.         12 cm.              17 cm.",
                   "         Director 1   =  69 cm.         12 cm.              17 cm.",
                   "         Director 2   =  69 cm.         12 cm.              17 cm.",
                   "         Director 3   =  69 cm.         12 cm.              17 cm.",
                   "         Director 4   =  69 cm.         12 cm.              17 cm.",
                   "         Director 5   =  69 cm.         12 cm.              17 cm.",
                   "         Director 6   =  69 cm.         12 cm.              17 cm.",
                   "         Director 7   =  69 cm.         12 cm.              17 cm.",
                   "         Director 8   =  69 cm.         12 cm.              17 cm.",
                   "         Director 9   =  69 cm.         12 cm.              17 cm.",
                   "         Director 10   =  69 cm.        12 cm.",
                   "                                              Boomlength =  188 cm."}},
        TableCase{"NegativeFrequencyGivesNegativeLoopsAndPositiveCorners",
                  "-144.3\r5\r",
                  {"         Reflector    = -222 cm.        39 cm.             -42 cm.",
                   "         Driver       = -208 cm.        37 cm.             -52 cm.",
                   "         Director 1   = -205 cm.        36 cm.             -52 cm.",
                   "         Director 2   = -204 cm.        36 cm.             -52 cm.",
                   "         Director 3   = -203 cm.        36 cm.",
                   "                                              Boomlength = -198 cm."}},
        TableCase{"LowestFrequencyThatFitsTheLoop",
                  "0.9765774\r2\r",
                  {"         Reflector    =  32767 cm.      5792 cm.            6144 cm.",
                   "         Driver       =  30720 cm.      5431 cm.", "",
                   "                                              Boomlength =  6144 cm."}},
        TableCase{"LowestNegativeFrequencyThatFitsTheLoop",
                  "-0.9765476\r2\r",
                  {"         Reflector    = -32768 cm.      5793 cm.           -6144 cm.",
                   "         Driver       = -30720 cm.      5431 cm.", "",
                   "                                              Boomlength = -6144 cm."}}),
    LabelName());

// With twelve directors or more the end of the pass scrolls the table up; from director 16 on
// the rows placed with locate meet the scrolling itself, and row 25 never scrolls.
struct LongTableCase {
  const char* label;
  // These scripts run a whole session and begin with one key more than those for a single pass,
  // the x. None of them answers the closing question.
  const char* typed;
  // Screen row r is entry r - 1. A list that is too short still compiles and leaves empty views at
  // the end, which then demand blank rows; one that is too long does not compile.
  std::array<std::string_view, TextScreen::rows> text;
};

// Test output names a case by its label, not by its bytes.
void PrintTo(const LongTableCase& c, std::ostream* os) {
  *os << c.label;
}

class LongTables : public CalculatorSession, public ::testing::WithParamInterface<LongTableCase> {};

// Compares the full 25 rows, since scrolling moves everything above row 25 and a row lost or
// doubled anywhere shifts the rest.
TEST_P(LongTables, ScrollAsTheScreenDoes) {
  push_keys(GetParam().typed);
  EXPECT_EQ(run_calculator_session(), 0);
  for (int row = 1; row <= TextScreen::rows; ++row) {
    EXPECT_EQ(row_text(screen, row), GetParam().text[static_cast<std::size_t>(row - 1)])
        << "row " << row;
  }
  // However far the table has scrolled, the question ends up on row 23 and the cursor below it, at
  // the start of row 24.
  EXPECT_EQ(screen.cursor_row, 24);
  EXPECT_EQ(screen.cursor_column, 1);
}

// Before any scrolling, director n belongs on row 8 + n, so director 12 starts on row 20 and
// director 17 on row 25. The cases end 1, 4, 7 and 10 rows higher: with twelve directors the title
// moves from row 2 to row 1, and with fifteen the headings move from row 5 to row 1. With sixteen,
// director 16 goes from row 24 to row 17, and its corner value follows on row 18. When changing a
// case, count its rows again, blank ones included.
INSTANTIATE_TEST_SUITE_P(
    Pass, LongTables,
    ::testing::Values(
        LongTableCase{"TwelveDirectorsScrollOnce",
                      "x432\r14\r",
                      {"                         Quad Calculation by ZORVEK",
                       "",
                       "",
                       "         Element          Loop      Center to Corner       Space on boom",
                       "",
                       "         Reflector    =  74 cm.         13 cm.              14 cm.",
                       "         Driver       =  69 cm.         12 cm.              17 cm.",
                       "         Director 1   =  69 cm.         12 cm.              17 cm.",
                       "         Director 2   =  69 cm.         12 cm.              17 cm.",
                       "         Director 3   =  69 cm.         12 cm.              17 cm.",
                       "         Director 4   =  69 cm.         12 cm.              17 cm.",
                       "         Director 5   =  69 cm.         12 cm.              17 cm.",
                       "         Director 6   =  69 cm.         12 cm.              17 cm.",
                       "         Director 7   =  69 cm.         12 cm.              17 cm.",
                       "         Director 8   =  69 cm.         12 cm.              17 cm.",
                       "         Director 9   =  69 cm.         12 cm.              17 cm.",
                       "         Director 10   =  69 cm.        12 cm.              17 cm.",
                       "         Director 11   =  69 cm.        12 cm.              17 cm.",
                       "         Director 12   =  69 cm.        12 cm.",
                       "                                              Boomlength =  222 cm.",
                       "",
                       "",
                       "                         New Calculation (Y/N) :",
                       "",
                       ""}},
        LongTableCase{"FifteenDirectorsScrollTheTitleAway",
                      "x432\r17\r",
                      {"         Element          Loop      Center to Corner       Space on boom",
                       "",
                       "         Reflector    =  74 cm.         13 cm.              14 cm.",
                       "         Driver       =  69 cm.         12 cm.              17 cm.",
                       "         Director 1   =  69 cm.         12 cm.              17 cm.",
                       "         Director 2   =  69 cm.         12 cm.              17 cm.",
                       "         Director 3   =  69 cm.         12 cm.              17 cm.",
                       "         Director 4   =  69 cm.         12 cm.              17 cm.",
                       "         Director 5   =  69 cm.         12 cm.              17 cm.",
                       "         Director 6   =  69 cm.         12 cm.              17 cm.",
                       "         Director 7   =  69 cm.         12 cm.              17 cm.",
                       "         Director 8   =  69 cm.         12 cm.              17 cm.",
                       "         Director 9   =  69 cm.         12 cm.              17 cm.",
                       "         Director 10   =  69 cm.        12 cm.              17 cm.",
                       "         Director 11   =  69 cm.        12 cm.              17 cm.",
                       "         Director 12   =  69 cm.        12 cm.              17 cm.",
                       "         Director 13   =  69 cm.        12 cm.              17 cm.",
                       "         Director 14   =  69 cm.        12 cm.              17 cm.",
                       "         Director 15   =  69 cm.        12 cm.",
                       "                                              Boomlength =  274 cm.",
                       "",
                       "",
                       "                         New Calculation (Y/N) :",
                       "",
                       ""}},
        // Director 16's label line scrolls as it ends, so its corner value and the spacing in
        // front of it land together on the next row.
        LongTableCase{"SixteenDirectorsSplitTheLastRow",
                      "x432\r18\r",
                      {"         Driver       =  69 cm.         12 cm.              17 cm.",
                       "         Director 1   =  69 cm.         12 cm.              17 cm.",
                       "         Director 2   =  69 cm.         12 cm.              17 cm.",
                       "         Director 3   =  69 cm.         12 cm.              17 cm.",
                       "         Director 4   =  69 cm.         12 cm.              17 cm.",
                       "         Director 5   =  69 cm.         12 cm.              17 cm.",
                       "         Director 6   =  69 cm.         12 cm.              17 cm.",
                       "         Director 7   =  69 cm.         12 cm.              17 cm.",
                       "         Director 8   =  69 cm.         12 cm.              17 cm.",
                       "         Director 9   =  69 cm.         12 cm.              17 cm.",
                       "         Director 10   =  69 cm.        12 cm.              17 cm.",
                       "         Director 11   =  69 cm.        12 cm.              17 cm.",
                       "         Director 12   =  69 cm.        12 cm.              17 cm.",
                       "         Director 13   =  69 cm.        12 cm.              17 cm.",
                       "         Director 14   =  69 cm.        12 cm.              17 cm.",
                       "         Director 15   =  69 cm.        12 cm.",
                       "         Director 16   =  69 cm.",
                       "                                        12 cm.              17 cm.",
                       "",
                       "                                              Boomlength =  292 cm.",
                       "",
                       "",
                       "                         New Calculation (Y/N) :",
                       "",
                       ""}},
        // Director 17 goes on row 25, which stays while everything above it scrolls.
        LongTableCase{"SeventeenDirectorsKeepTheLastOnRow25",
                      "x432\r19\r",
                      {"         Director 3   =  69 cm.         12 cm.              17 cm.",
                       "         Director 4   =  69 cm.         12 cm.              17 cm.",
                       "         Director 5   =  69 cm.         12 cm.              17 cm.",
                       "         Director 6   =  69 cm.         12 cm.              17 cm.",
                       "         Director 7   =  69 cm.         12 cm.              17 cm.",
                       "         Director 8   =  69 cm.         12 cm.              17 cm.",
                       "         Director 9   =  69 cm.         12 cm.              17 cm.",
                       "         Director 10   =  69 cm.        12 cm.              17 cm.",
                       "         Director 11   =  69 cm.        12 cm.              17 cm.",
                       "         Director 12   =  69 cm.        12 cm.              17 cm.",
                       "         Director 13   =  69 cm.        12 cm.              17 cm.",
                       "         Director 14   =  69 cm.        12 cm.              17 cm.",
                       "         Director 15   =  69 cm.        12 cm.",
                       "         Director 16   =  69 cm.",
                       "                                        12 cm.              17 cm.",
                       "",
                       "",
                       "                                                            17 cm.",
                       "",
                       "                                              Boomlength =  309 cm.",
                       "",
                       "",
                       "                         New Calculation (Y/N) :",
                       "",
                       "         Director 17   =  69 cm.        12 cm."}}),
    LabelName());

// Director 18 would stand on row 26: the locate refuses it before anything of it is shown.
TEST_F(PassTest, TwentyElementsEndWithError5BeforeDirector18) {
  // 20 is the first whole count that needs director 18. 1E30 must end in the same place, which
  // shows that the row limit ends the run and not the size of the count.
  for (const char* count : {"20", "1E30"}) {
    SCOPED_TRACE(count);
    // Both counts run inside one test, so the state left by the first run has to be cleared before
    // the second.
    reset();
    push_keys(std::string("432\r") + count + "\r");
    EXPECT_EQ(run_one_pass(), 0);
    // The spacing in front of director 17 stands alone on a row that scrolls, while the director
    // itself is on row 25, which does not.
    EXPECT_EQ(row_text(screen, 22),
              "                                                            17 cm.");
    EXPECT_EQ(row_text(screen, 23), "");
    EXPECT_EQ(row_text(screen, 24), "Error 5  at pgm-ctr: 162");
    // The row that scrolls in for the report is blank in the report's own colours.
    EXPECT_EQ(row_colours(screen, 24, yellow_on_cyan), std::string(TextScreen::columns, 'w'));
    EXPECT_EQ(row_text(screen, 25), "         Director 17   =  69 cm.        12 cm.");
    EXPECT_EQ(screen.cursor_row, 24);
    // The report has 24 visible characters and a blank after them, so the cursor stops in column
    // 26. The text comparison above cannot show that blank.
    EXPECT_EQ(screen.cursor_column, 26);
    EXPECT_TRUE(screen.cursor_visible);
  }
}

// One script that makes a statement fail, and the report expected for it. The number after pgm-ctr
// tells which statement failed, so two cases with the same error number can still be told apart.
struct ErrorCase {
  const char* label;
  const char* typed;
  int report_row;
  // Keep the blank at the end: the length of this text gives both the coloured stretch and the
  // cursor column.
  std::string_view report;
  // The report overwrites a row without clearing it. Error 6 at 108 takes 25 columns, exactly the
  // blanks in front of the label on row 7, so the whole label remains behind it.
  std::string_view rest_of_row;  // what the report does not reach
};

// Test output names a case by its label, not by its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.label;
}

class ErrorReports : public CalculatorSession, public ::testing::WithParamInterface<ErrorCase> {};

// The report starts on the row below the cursor, in light grey on black, and leaves the
// cursor after its last space; the program still ends with status 0.
TEST_P(ErrorReports, StandBelowTheCursorOfTheFailedStatement) {
  const ErrorCase& error = GetParam();
  push_keys(error.typed);
  EXPECT_EQ(run_one_pass(), 0);

  // The expected row is cut after its last visible character, because row_text gives a row without
  // the blanks at its end.
  const std::string row = std::string(error.report) + std::string(error.rest_of_row);
  EXPECT_EQ(row_text(screen, error.report_row), row.substr(0, row.find_last_not_of(' ') + 1));
  // A failure while the form is up leaves blue on cyan, and a later one yellow on cyan, so the
  // fill is taken from the blank top left cell.
  const TextAttribute fill = cell_at(1, 1).attribute;
  // Only the report's own cells are compared, since a label left behind it keeps its colour.
  EXPECT_EQ(row_colours(screen, error.report_row, fill).substr(0, error.report.size()),
            std::string(error.report.size(), 'w'));
  EXPECT_EQ(screen.cursor_row, error.report_row);
  EXPECT_EQ(screen.cursor_column, static_cast<int>(error.report.size()) + 1);
  EXPECT_TRUE(screen.cursor_visible);
  for (int below = error.report_row + 1; below <= TextScreen::rows; ++below) {
    EXPECT_EQ(row_text(screen, below), "") << "row " << below;
  }
  // A case types only what the run reads before it fails: FrequencyBeyondSingle has one answer,
  // while the cases that fail at 119 or later have both.
  EXPECT_TRUE(key_queue_empty());
}

// 1E39 is above the largest Single, about 3.4 x 10^38, so storing the answer itself fails. A zero
// frequency, of either sign, reports 11 and not 6: the division records 11 before its infinite
// result is examined, and the first number recorded is kept. 1E-37 is a valid Single, but the
// quotient is too large for one, hence 6 at 119. At 0.5 the quotient fits a Single and fails only
// at 124, as a whole number beyond 16 bits. -0.9765475 lies just past the last negative frequency
// that TableRows accepts.
INSTANTIATE_TEST_SUITE_P(
    Pass, ErrorReports,
    ::testing::Values(
        ErrorCase{"FrequencyBeyondSingle", "1E39\r", 7, "Error 6  at pgm-ctr: 108 ",
                  "Type the number of elements :"},
        ErrorCase{"ElementCountBeyondSingle", "144.3\r1E39\r", 9, "Error 6  at pgm-ctr: 110 ", ""},
        ErrorCase{"FrequencyZero", "0\r5\r", 7, "Error 11  at pgm-ctr: 119 ", ""},
        ErrorCase{"FrequencyNegativeZero", "-0\r5\r", 7, "Error 11  at pgm-ctr: 119 ", ""},
        ErrorCase{"FrequencyNotANumberReadsAsZero", "abc\r5\r", 7, "Error 11  at pgm-ctr: 119 ",
                  ""},
        ErrorCase{"ReflectorQuotientBeyondSingle", "1E-37\r5\r", 7, "Error 6  at pgm-ctr: 119 ",
                  ""},
        ErrorCase{"ReflectorBeyondWholeCentimetres", "0.5\r5\r", 7, "Error 6  at pgm-ctr: 124 ",
                  ""},
        ErrorCase{"NegativeReflectorBeyondWholeCentimetres", "-0.9765475\r5\r", 7,
                  "Error 6  at pgm-ctr: 124 ", ""}),
    LabelName());

// An error in the reflector's statements leaves only the title and the headings of the table.
TEST_F(PassTest, ArithmeticErrorLeavesTheHeadingsAboveTheReport) {
  // The count is typed as well, because the division by the frequency comes only after both
  // answers and the headings.
  push_keys("0\r5\r");
  EXPECT_EQ(run_one_pass(), 0);
  expect_screen(
      screen,
      {
          .text = {"", "                         Quad Calculation by ZORVEK", "", "",
                   "         Element          Loop      Center to Corner       Space on boom", "",
                   "Error 11  at pgm-ctr: 119"},
          .colours = {"", "                         bbbbbbbbbbbbbbbbbbbbbbbbbb", "", "",
                      "         kkkkkkk          kkkk      kkkkkkkkkkkkkkkk       kkkkkkkkkkkkk",
                      "", "wwwwwwwwwwwwwwwwwwwwwwwwww"},
          .fill = yellow_on_cyan,
      });
  // The report's colours stay current after the run, although the cells around it still have the
  // table's fill.
  EXPECT_EQ(screen.current_attribute, light_grey_on_black);
}

}  // namespace
}  // namespace quadcalc::testing
