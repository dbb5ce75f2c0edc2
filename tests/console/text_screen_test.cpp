/*
 * Checks the 25-row, 80-column text screen: scrolling, wrapping, control codes, colours, cursor
 * placement and the marks of changed rows. The functions under test work on one global screen, so
 * the fixture rebuilds it before each test, and loops over several cases reset it themselves.
 * Tests set the cursor fields directly, call an operation and then compare cells, cursor and
 * marks. Rows 1 to 24 form the scrolling window, while row 25 keeps its text except when it is
 * written to directly or cleared.
 */
#include "console/text_screen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

// The attribute in force while a test runs. Despite its name, the row markers are stored with 7,
// so cells written or blanked by an operation can be told from them.
constexpr TextAttribute marker_attribute = 0x1E;

// Returns all 80 characters with the trailing blanks, so expected texts have to go through padded
// first.
std::string row_text(int row) {
  std::string text;
  for (int column = 1; column <= TextScreen::columns; ++column) {
    text += static_cast<char>(cell_at(row, column).character);
  }
  return text;
}

std::string padded(std::string text) {
  text.resize(TextScreen::columns, ' ');
  return text;
}

std::string marker(int row) {
  return "row " + std::to_string(row);
}

// Every row carries its own number, so a scroll shows in which rows moved and which stayed.
class TextScreenTest : public ::testing::Test {
 protected:
  // The markers are put into the cells directly, without write_text, so that a fault in writing
  // cannot spoil the starting state. Some tests call this again between cases.
  void SetUp() override {
    screen = TextScreen{};
    for (int row = 1; row <= TextScreen::rows; ++row) {
      const std::string text = marker(row);
      for (std::size_t i = 0; i < text.size(); ++i) {
        cell_at(row, 1 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), 7};
      }
    }
    screen.current_attribute = marker_attribute;
  }

  // Bypasses locate, so these tests depend neither on its range checks nor on its other effects.
  void put_cursor(int row, int column) {
    screen.cursor_row = row;
    screen.cursor_column = column;
  }

  void expect_cursor(int row, int column, const std::string& label) {
    EXPECT_EQ(screen.cursor_row, row) << label;
    EXPECT_EQ(screen.cursor_column, column) << label;
  }

  // After one scroll, row r holds what row r + 1 held; row 24 is blank; row 25 is untouched.
  void expect_scrolled_once(const std::string& label) {
    // Covers rows 1 to 23, which have a row below them inside the window; row 24 is checked
    // separately because it is filled with blanks in the current attribute.
    for (int row = 1; row < TextScreen::scroll_rows; ++row) {
      EXPECT_EQ(row_text(row), padded(marker(row + 1))) << label << ", row " << row;
    }
    EXPECT_EQ(row_text(24), padded("")) << label;
    EXPECT_EQ(cell_at(24, 1).attribute, marker_attribute) << label;
    EXPECT_EQ(row_text(25), padded(marker(25))) << label;
  }

  void expect_not_scrolled(const std::string& label) {
    for (int row = 1; row <= TextScreen::rows; ++row) {
      // Six columns are enough for the longest marker, "row 25", and leave the rest of the row
      // free for text a test has written.
      EXPECT_EQ(row_text(row).substr(0, 6), padded(marker(row)).substr(0, 6))
          << label << ", row " << row;
    }
  }
};

// Takes a plain function pointer, so the lambdas passed in cannot capture anything and must spell
// out their arguments. An error of another type is not caught here and fails the test.
void expect_error(void (*operation)(), int number, int position, const std::string& label) {
  try {
    operation();
    ADD_FAILURE() << label << ": no error raised";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number, number) << label;
    EXPECT_EQ(error.position, position) << label;
  }
}

TEST_F(TextScreenTest, EndLine) {
  struct Case {
    int row;
    int expected_row;
    bool scrolls;
  };
  // Rows 24 and 25 both end on row 24 after one scroll; from row 25 the cursor goes back up into
  // the window, and that row keeps its text.
  const Case cases[] = {
      {1, 2, false}, {12, 13, false}, {23, 24, false}, {24, 24, true}, {25, 24, true}};
  for (const Case& c : cases) {
    SetUp();
    put_cursor(c.row, 40);
    end_line();
    const std::string label = "end_line on row " + std::to_string(c.row);
    expect_cursor(c.expected_row, 1, label);
    if (c.scrolls) {
      expect_scrolled_once(label);
    } else {
      expect_not_scrolled(label);
    }
  }
}

TEST_F(TextScreenTest, LineFeedAndCarriageReturnAreNewLines) {
  // Either code does the whole job of end_line, so writing the pair "\r\n" would move two lines.
  for (const char* code : {"\n", "\r"}) {
    SetUp();
    put_cursor(24, 10);
    write_text(code);
    expect_cursor(24, 1, "code " + std::to_string(code[0]));
    expect_scrolled_once("code " + std::to_string(code[0]));
  }
}

TEST_F(TextScreenTest, TenCharacterItemNearTheRowEnd) {
  // Columns 71 to 80 hold exactly ten characters. The cursor wraps to row 11 at once, so the
  // following end_line goes on to row 12 and leaves row 11 as it was.
  put_cursor(10, 71);
  print_text("ABCDEFGHIJ");
  EXPECT_EQ(row_text(10).substr(70), "ABCDEFGHIJ");
  expect_cursor(11, 1, "after the item from column 71");
  end_line();
  expect_cursor(12, 1, "after its end_line");
  EXPECT_EQ(row_text(11), padded(marker(11)));

  SetUp();
  // One column further on the item no longer fits, so row 10 stays as it is and the item replaces
  // the marker on row 11.
  put_cursor(10, 72);
  print_text("ABCDEFGHIJ");
  EXPECT_EQ(row_text(10), padded(marker(10)));
  EXPECT_EQ(row_text(11), padded("ABCDEFGHIJ"));
  expect_cursor(11, 11, "after the item from column 72");
}

TEST_F(TextScreenTest, EmptyItemAtColumn80ChangesNothing) {
  put_cursor(7, 80);
  screen.changed_rows.reset();
  const TextScreen before = screen;
  print_text("");
  EXPECT_EQ(screen.cells, before.cells);
  expect_cursor(7, 80, "empty item");
  EXPECT_TRUE(screen.changed_rows.none());
}

TEST_F(TextScreenTest, ItemLongerThanARowStartsOnANewRowAndWraps) {
  // Even from column 1 the 100 characters do not fit the row, so the item starts on row 4 and
  // splits there into 80 and 20.
  put_cursor(3, 1);
  const std::string text(100, 'x');
  print_text(text);
  EXPECT_EQ(row_text(3), padded(marker(3)));
  EXPECT_EQ(row_text(4), std::string(80, 'x'));
  EXPECT_EQ(row_text(5).substr(0, 20), std::string(20, 'x'));
  expect_cursor(5, 21, "after 100 characters");
}

// The character is stored before the cursor moves on. That move scrolls rows 1 to 24 and puts the
// cursor on row 24, while the Z stays on row 25.
TEST_F(TextScreenTest, CharacterInColumn80OfRow25) {
  put_cursor(25, 80);
  write_text("Z");
  expect_cursor(24, 1, "after column 80 of row 25");
  EXPECT_EQ(cell_at(25, 80).character, 'Z');
  EXPECT_EQ(cell_at(25, 80).attribute, marker_attribute);
  for (int row = 1; row < TextScreen::scroll_rows; ++row) {
    EXPECT_EQ(row_text(row), padded(marker(row + 1))) << "row " << row;
  }
  EXPECT_EQ(row_text(24), padded(""));
  EXPECT_EQ(row_text(25).substr(0, 6), marker(25));
}

TEST_F(TextScreenTest, Tab) {
  struct Case {
    int column;
    int spaces;
    int expected_row;
    int expected_column;
  };
  // A tab writes blanks up to the next of columns 9, 17 and so on. From column 75 that takes 8 -
  // (74 mod 8) = 6 blanks, which fill the row and wrap the cursor to row 7.
  const Case cases[] = {{1, 8, 6, 9}, {8, 1, 6, 9}, {9, 8, 6, 17}, {73, 8, 7, 1}, {75, 6, 7, 1}};
  for (const Case& c : cases) {
    screen = TextScreen{};
    // cells counts rows from 0, so index 5 is row 6. The x cells show that the tab really writes
    // its blanks and does not just move the cursor.
    screen.cells[5].fill(Cell{'x', 7});
    screen.current_attribute = marker_attribute;
    put_cursor(6, c.column);
    write_text("\t");
    const std::string label = "tab from column " + std::to_string(c.column);
    expect_cursor(c.expected_row, c.expected_column, label);
    for (int column = 1; column <= TextScreen::columns; ++column) {
      const bool written = column >= c.column && column < c.column + c.spaces;
      const Cell expected = written ? Cell{' ', marker_attribute} : Cell{'x', 7};
      EXPECT_EQ(cell_at(6, column), expected) << label << ", column " << column;
    }
  }
}

TEST_F(TextScreenTest, CursorMovementCodes) {
  struct Case {
    char code;
    int row;
    int column;
    int expected_row;
    int expected_column;
  };
  // 11 homes the cursor; 28, 29, 30 and 31 move it right, left, up and down. Right and left wrap
  // between rows. At a limit the cursor stays where it is: 28 at column 80 of rows 24 and 25, 29
  // at row 1, column 1, and 31 on rows 24 and 25. None of them scrolls.
  const Case cases[] = {
      {11, 12, 40, 1, 1},   {28, 5, 10, 5, 11},   {28, 5, 80, 6, 1},    {28, 23, 80, 24, 1},
      {28, 24, 80, 24, 80}, {28, 25, 80, 25, 80}, {29, 5, 10, 5, 9},    {29, 5, 1, 4, 80},
      {29, 25, 1, 24, 80},  {29, 1, 1, 1, 1},     {30, 5, 10, 4, 10},   {30, 1, 10, 1, 10},
      {30, 25, 10, 24, 10}, {31, 5, 10, 6, 10},   {31, 23, 10, 24, 10}, {31, 24, 10, 24, 10},
      {31, 25, 10, 25, 10},
  };
  for (const Case& c : cases) {
    SetUp();
    put_cursor(c.row, c.column);
    const TextScreen before = screen;
    write_text(std::string(1, c.code));
    const std::string label = "code " + std::to_string(c.code) + " at " + std::to_string(c.row) +
                              "," + std::to_string(c.column);
    expect_cursor(c.expected_row, c.expected_column, label);
    EXPECT_EQ(screen.cells, before.cells) << label;
  }
}

TEST_F(TextScreenTest, FormFeedClearsAndHomes) {
  put_cursor(12, 40);
  write_text("\f");
  expect_cursor(1, 1, "form feed");
  for (int row = 1; row <= TextScreen::rows; ++row) {
    EXPECT_EQ(row_text(row), padded("")) << "row " << row;
  }
}

TEST_F(TextScreenTest, EraseSequenceOfTheLineEditor) {
  put_cursor(5, 56);
  write_text("12");
  // Code 29 steps back from column 58 to 57, the blank replaces the 2 and moves the cursor to 58
  // again, and the second 29 returns it to 57.
  write_text("\x1d \x1d");
  EXPECT_EQ(row_text(5).substr(55, 2), "1 ");
  expect_cursor(5, 57, "after erasing one character");
}

TEST_F(TextScreenTest, BellSoundsAndChangesNothingElse) {
  put_cursor(9, 9);
  screen.changed_rows.reset();
  const TextScreen before = screen;
  write_text("\a\a");
  // Each bell is counted in pending_bells and takes no cell, so no row needs redrawing.
  EXPECT_EQ(screen.pending_bells, 2);
  EXPECT_EQ(screen.cells, before.cells);
  expect_cursor(9, 9, "bell");
  EXPECT_TRUE(screen.changed_rows.none());
}

// Codes below 32 outside the table are characters; 8 in particular is not a backspace.
TEST_F(TextScreenTest, OtherLowCodesAreStoredAsCharacters) {
  std::string codes;
  for (int code = 0; code < 32; ++code) {
    // Leaves out the codes that act: the bell, 9 to 13 and the cursor moves 28 to 31. Code 0 stays
    // in, and the string holds it because it is appended as a single character.
    if (code == 7 || (code >= 9 && code <= 13) || code >= 28) continue;
    codes += static_cast<char>(code);
  }
  codes += "\x7f\xb0\xff";
  put_cursor(3, 1);
  write_text(codes);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(cell_at(3, 1 + static_cast<int>(i)).character, static_cast<std::uint8_t>(codes[i]))
        << "position " << i;
  }
  // 22 low codes and the three added above make 25 characters, so the test stays within one row.
  expect_cursor(3, 1 + static_cast<int>(codes.size()), "after the codes");
}

// The attribute has the foreground in its low four bits, the background in the next three and
// blink in the top one. A foreground from 16 up sets blink: 20 is 4 plus blink, 0x84. The
// background wraps at 8, so 11 counts as 3. An omitted argument leaves its part unchanged.
TEST_F(TextScreenTest, SetColorSequences) {
  struct Step {
    std::optional<int> foreground;
    std::optional<int> background;
    TextAttribute expected;
  };
  const Step calculator_colours[] = {{std::nullopt, 3, 0x37},
                                     {1, std::nullopt, 0x31},
                                     {14, std::nullopt, 0x3E},
                                     {0, std::nullopt, 0x30},
                                     {4, std::nullopt, 0x34}};
  const Step blink_and_wrap[] = {{20, std::nullopt, 0x84},
                                 {4, std::nullopt, 0x04},
                                 {std::nullopt, 11, 0x34},
                                 {31, 15, 0xFF},
                                 {16, 8, 0x80}};
  for (const auto& steps :
       {std::span<const Step>(calculator_colours), std::span<const Step>(blink_and_wrap)}) {
    // The reset comes once per sequence and not per step, because each step builds on the
    // attribute left by the one before.
    screen = TextScreen{};
    for (const Step& step : steps) {
      set_color(step.foreground, step.background, 0);
      EXPECT_EQ(screen.current_attribute, step.expected)
          << "foreground " << step.foreground.value_or(-99) << ", background "
          << step.background.value_or(-99);
    }
  }
}

TEST_F(TextScreenTest, SetColorChangesNoCell) {
  const TextScreen before = screen;
  screen.changed_rows.reset();
  set_color(14, 3, 0);
  EXPECT_EQ(screen.cells, before.cells);
  EXPECT_TRUE(screen.changed_rows.none());
}

TEST_F(TextScreenTest, SetColorRefusesValuesOutOfRange) {
  screen.current_attribute = 0x37;
  // Each call has its own position as the last argument, so the error is shown to carry the
  // position of that call.
  expect_error([] { set_color(32, std::nullopt, 210); }, 5, 210, "foreground 32");
  expect_error([] { set_color(-1, std::nullopt, 211); }, 5, 211, "foreground -1");
  EXPECT_EQ(screen.current_attribute, 0x37);
  expect_error([] { set_color(std::nullopt, 16, 212); }, 5, 212, "background 16");
  expect_error([] { set_color(std::nullopt, -1, 213); }, 5, 213, "background -1");
  EXPECT_EQ(screen.current_attribute, 0x37);
  // The foreground is handled first, so it has taken effect when the background fails.
  expect_error([] { set_color(20, 16, 214); }, 5, 214, "foreground 20, background 16");
  // Foreground 20 turns 0x37 into 0xB4: blink and colour 4 are new, and background 3 is kept.
  EXPECT_EQ(screen.current_attribute, 0xB4);
}

TEST_F(TextScreenTest, Locate) {
  locate(25, 10, 0);
  expect_cursor(25, 10, "locate (25, 10)");
  locate(1, 80, 0);
  expect_cursor(1, 80, "locate (1, 80)");
  // An omitted row or column keeps its current value, so the cursor stays on row 1 here and in
  // column 5 in the next call.
  locate(std::nullopt, 5, 0);
  expect_cursor(1, 5, "locate (, 5)");
  locate(7, std::nullopt, 0);
  expect_cursor(7, 5, "locate (7, )");

  expect_error([] { locate(26, 10, 300); }, 5, 300, "locate (26, 10)");
  expect_error([] { locate(0, 10, 301); }, 5, 301, "locate (0, 10)");
  expect_error([] { locate(5, 0, 302); }, 5, 302, "locate (5, 0)");
  expect_error([] { locate(5, 81, 303); }, 5, 303, "locate (5, 81)");
  // Both are checked before the cursor moves.
  expect_error([] { locate(3, 81, 304); }, 5, 304, "locate (3, 81)");
  // A bad row with a good column must leave the cursor in place too, just like the good row with a
  // bad column above.
  expect_error([] { locate(-4, 3, 305); }, 5, 305, "locate (-4, 3)");
  expect_cursor(7, 5, "after the refused calls");
}

TEST_F(TextScreenTest, ClearScreenBlanksAll25RowsInTheCurrentAttribute) {
  put_cursor(25, 80);
  screen.cursor_visible = true;
  screen.current_attribute = 0x3E;
  clear_screen();
  for (int row = 1; row <= TextScreen::rows; ++row) {
    for (int column = 1; column <= TextScreen::columns; ++column) {
      // Stops at the first wrong cell, since a failed clear could otherwise report 2000 of them.
      ASSERT_EQ(cell_at(row, column), (Cell{' ', 0x3E})) << row << "," << column;
    }
  }
  expect_cursor(1, 1, "clear_screen");
  EXPECT_TRUE(screen.cursor_visible);
}

// An empty first row, texts and empty rows up to row 24, each closed by end_line: the last
// end_line scrolls once, so the texts end on rows 1 to 23.
TEST_F(TextScreenTest, IntroductionScreenScrollsOnce) {
  set_color(7, 0, 0);
  clear_screen();
  for (int row = 1; row <= 24; ++row) {
    // Rows 1, 4, 7 and so on get no text, just the end_line, so empty lines take part in the
    // scroll as well.
    if (row % 3 != 1) print_text("intro text " + std::to_string(row));
    end_line();
  }
  for (int row = 1; row <= 23; ++row) {
    // After the single scroll, row 1 shows what was written on row 2, and so on down to row 23.
    const int written_on = row + 1;
    const std::string expected =
        written_on % 3 != 1 ? "intro text " + std::to_string(written_on) : "";
    EXPECT_EQ(row_text(row), padded(expected)) << "row " << row;
  }
  EXPECT_EQ(row_text(24), padded(""));
  EXPECT_EQ(row_text(25), padded(""));
  expect_cursor(24, 1, "after the introduction");
}

TEST_F(TextScreenTest, ChangeMarks) {
  screen.changed_rows.reset();
  put_cursor(4, 1);
  write_text("a");
  // to_string puts the highest bit first and row r is bit r - 1, so row 4 is the fourth character
  // from the right, after 21 zeros for rows 25 to 5.
  EXPECT_EQ(screen.changed_rows.to_string(), std::string(21, '0') + "1000");

  screen.changed_rows.reset();
  locate(24, 1, 0);
  // Moving the cursor marks no row, so the marks found after end_line come from the scroll alone.
  EXPECT_TRUE(screen.changed_rows.none());
  end_line();
  // A scroll redraws the window, never row 25.
  EXPECT_EQ(screen.changed_rows.to_string(), std::string("0").append(24, '1'));

  set_cursor_visible(true);
  EXPECT_TRUE(screen.cursor_visible);
  set_cursor_visible(false);
  EXPECT_FALSE(screen.cursor_visible);
}

TEST_F(TextScreenTest, InitAndRestore) {
  put_cursor(12, 34);
  screen.current_attribute = 0x3E;
  screen.cursor_visible = true;
  screen.changed_rows.reset();
  const TextScreen before = screen;

  init_screen();
  EXPECT_EQ(screen.current_attribute, 7);
  EXPECT_FALSE(screen.cursor_visible);
  EXPECT_EQ(screen.cells, before.cells);
  expect_cursor(12, 34, "init_screen");
  // The cells are unchanged, yet each row is marked, so that whatever draws from these marks
  // starts with the whole screen.
  EXPECT_TRUE(screen.changed_rows.all());

  screen.current_attribute = 0x31;
  // Shows the cursor again but does not undo init_screen's attribute: 0x31, set after it, stays in
  // force.
  restore_screen();
  EXPECT_TRUE(screen.cursor_visible);
  EXPECT_EQ(screen.current_attribute, 0x31);
  EXPECT_EQ(screen.cells, before.cells);
  expect_cursor(12, 34, "restore_screen");
}

}  // namespace
}  // namespace quadcalc
