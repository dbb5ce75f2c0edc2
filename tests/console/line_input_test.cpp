/*
 * Checks how typed text becomes a number, and how the line editor collects that text and echoes it
 * on the screen. The parser tests call parse_number directly and compare the value, the position
 * where reading stopped and the global pending_error. The editor tests queue their keys first and
 * then call read_line or input_number, which work through the queue and write to the global
 * screen. Where a test must look at the screen between keys, an InputSource supplies them one at a
 * time. Queue, source, screen and pending_error outlive a single test, so they are reset around
 * their use.
 */
#include "console/line_input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/keys.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"
#include "support/extended_values.hpp"
#include "support/scripted_keys.hpp"

namespace quadcalc {
namespace {

using testing::describe;
using testing::from_unsigned;
using testing::identical;
using testing::negative_zero;
using testing::quotient;

// end_position is a zero-based index into text, with leading blanks counted: "  7" ends at 3, and
// "14.2 MHz" ends at 4, on the blank.
struct NumberCase {
  std::string text;
  Extended value;
  int end_position;
};

TEST(ParseNumber, ConvertsTheSyntax) {
  // These two lie on either side of the digit limit: 18 digits convert exactly, while 19 give 0,
  // although the end position still moves past all 19.
  const std::string nineteen_ones(19, '1');
  const std::string eighteen_ones(18, '1');
  // A value of 0 does not mean that nothing was read. "1E400" is used up to position 5 and gives
  // 0, while "abc" stops at 0. Radix numbers are taken as 16-bit two's complement, so &H7FFF is
  // 32767, &H8000 is -32768 and &HFFFF is -1. More than 16 significant bits give 0, but leading
  // zeros do not count, so &H0000FFFF is still -1.
  const NumberCase cases[] = {
      // Decimal numbers.
      {"14.2", quotient(142, 10), 4},
      {"14.2 MHz", quotient(142, 10), 4},
      {"  7", Extended(7), 3},
      {"+5", Extended(5), 2},
      {"-5", Extended(-5), 2},
      {".5", quotient(1, 2), 2},
      {"5.", Extended(5), 2},
      {"007", Extended(7), 3},
      {"1e3", Extended(1000), 3},
      {"1D3", Extended(1000), 3},
      {"1d+3", Extended(1000), 4},
      {"2E-2", quotient(2, 100), 4},
      {"1.5e1", Extended(15), 5},
      {"-0", negative_zero(), 2},
      {"-0.0", negative_zero(), 4},
      {"-0E5", negative_zero(), 4},
      {std::string("0.").append(17, '0') + "1", Extended(0), 20},  // 19 mantissa digits
      {std::string("0.").append(16, '0') + "1", Extended(1) / from_unsigned(100000000000000000),
       19},
      {nineteen_ones, Extended(0), 19},
      {eighteen_ones, from_unsigned(111111111111111111), 18},
      {std::string(".").append(20, '5'), Extended(0), 21},
      {"999999999999999999E-18",
       from_unsigned(999999999999999999) / from_unsigned(1000000000000000000), 22},
      // Where the number ends.
      {"12abc", Extended(12), 2},
      {"14,2", Extended(14), 2},
      {"1.5.3", quotient(3, 2), 3},
      {"7 8", Extended(7), 1},
      {"5-3", Extended(5), 1},
      // No number.
      {"", Extended(0), 0},
      {"   ", Extended(0), 3},
      {"abc", Extended(0), 0},
      {".", Extended(0), 1},
      {"-", Extended(0), 1},
      {"- 5", Extended(0), 1},
      {"+-5", Extended(0), 1},
      {"E5", Extended(0), 0},
      // Exponents that make the whole value 0.
      {"1E", Extended(0), 2},
      {"1.5E", Extended(0), 4},
      {"2E+", Extended(0), 3},
      {"1Ex", Extended(0), 2},
      {"-1E", Extended(0), 3},
      {"1E400", Extended(0), 5},
      {"1E325", Extended(0), 5},
      {"1E307", Extended(0), 5},
      {"1E-310", Extended(0), 6},
      {"1.0E-306", Extended(0), 8},  // the point's digit makes the power -307
      {"100E-325", Extended(0), 8},
      {"1E00000000000000000003", Extended(1000), 22},
      // Radix numbers.
      {"&H1F", Extended(31), 4},
      {"&hff", Extended(255), 4},
      {"&777", Extended(511), 4},
      {"&O17", Extended(15), 4},
      {"&q17", Extended(15), 4},
      {"&B101", Extended(5), 5},
      {"&HFFFF", Extended(-1), 6},
      {"&H8000", Extended(-32768), 6},
      {"&H7FFF", Extended(32767), 6},
      {"&177777", Extended(-1), 7},
      {"&19", Extended(1), 2},
      {"&b102", Extended(2), 4},
      {"  &H10 x", Extended(16), 6},
      {"&", Extended(0), 1},
      {"&H", Extended(0), 2},
      {"&HG", Extended(0), 2},
      {"&8", Extended(0), 1},
      {"&H10000", Extended(0), 7},
      {"&H12345", Extended(0), 7},
      {"&B10000000000000001", Extended(0), 19},
      {"&H0000FFFF", Extended(-1), 10},
      {"-&H1", Extended(0), 1},
  };
  for (const NumberCase& c : cases) {
    // Cleared for each case, so an error left by an earlier one cannot be charged to this text.
    // Parsing must leave it at 0 even where the value is forced to 0.
    pending_error = 0;
    const ParsedNumber parsed = parse_number(c.text, 0);
    // A plain == would accept 0 where the table asks for -0, because the two compare equal.
    EXPECT_TRUE(identical(parsed.value, c.value))
        << '"' << c.text << "\" gave " << describe(parsed.value) << ", not " << describe(c.value);
    EXPECT_EQ(parsed.end_position, c.end_position) << '"' << c.text << '"';
    EXPECT_EQ(pending_error, 0) << '"' << c.text << '"';
  }
}

// The end position counts from the start of the whole text, not from the given position: reading
// begins on the blank at 2, takes 12.5 from 3 to 6 and stops at 7.
TEST(ParseNumber, StartsAtTheGivenPosition) {
  const ParsedNumber parsed = parse_number("ab 12.5x", 2);
  EXPECT_TRUE(identical(parsed.value, quotient(25, 2)));
  EXPECT_EQ(parsed.end_position, 7);
}

// Large and small powers of ten are formed from the base-2 exponential; stored as a Single
// they must give the nearest Single to the decimal number.
TEST(ParseNumber, LargeAndSmallPowersGiveTheNearestSingle) {
  struct Case {
    const char* text;
    float nearest;
  };
  // The last rows reach into the denormal range. The smallest Single is 2^-149, about 1.4E-45;
  // 7E-46 is just under half of it and so rounds to 0.
  const Case cases[] = {
      {"14.2", 14.2f},
      {"1E19", 1e19f},
      {"1.5E30", 1.5e30f},
      {"3.4028235E38", 3.4028235e38f},
      {"123456789012345678E20", 123456789012345678e20f},
      {"1E-19", 1e-19f},
      {"2.5E-38", 2.5e-38f},
      {"1E-40", 1e-40f},
      {"1.4E-45", 1.4e-45f},
      {"7E-46", 0.0f},
      {"1E-306", 0.0f},
      {"0.0000001E-30", 1e-37f},
  };
  for (const Case& c : cases) {
    pending_error = 0;
    Single stored;
    store_single(stored, parse_number(c.text, 0).value);
    // Rounding down to 0 or to a denormal is not an error; the overflow in the next test is.
    EXPECT_EQ(pending_error, 0) << c.text;
    // The bits are compared so that a result one unit off in the last place fails, also among the
    // denormals.
    EXPECT_EQ(single_bits(stored), single_bits(Single{c.nearest})) << c.text;
  }
}

// A value beyond the Single range is returned as it is; the store then fails with 6.
TEST(ParseNumber, ValuesBeyondSingleAreReturnedUnchanged) {
  pending_error = 0;
  const Extended value = parse_number("1E306", 0).value;
  EXPECT_EQ(pending_error, 0);
  // 10^306 is about 2^1016.5. MPFR keeps the significand in [0.5, 1), so its exponent here is
  // 1017.
  EXPECT_GT(mpfr_get_exp(value.raw()), 1016);
  Single stored;
  store_single(stored, parse_number("1E39", 0).value);
  EXPECT_EQ(pending_error, 6);
  // Puts the global back, so that the expected error does not reach code that runs later in the
  // same process.
  pending_error = 0;
}

// The form row of the calculator: the cursor at row 5, column 56, the rows below holding
// text that the echo may write over.
class LineEditor : public ::testing::Test {
 protected:
  // Without a source, the editor can read just the keys that a test has queued. The dots in
  // attribute 0x07 make each cell the editor writes stand out, even a blank one, because the
  // attribute is switched to 0x3E after the fill.
  void SetUp() override {
    set_input_source(nullptr);
    clear_key_queue();
    screen = TextScreen{};
    screen.current_attribute = 0x07;
    clear_screen();
    for (int row = 1; row <= TextScreen::rows; ++row) {
      for (int column = 1; column <= TextScreen::columns; ++column) {
        cell_at(row, column) = Cell{'.', 0x07};
      }
    }
    screen.current_attribute = 0x3E;
    screen.cursor_visible = false;
    locate(5, 56, 0);
  }
  // Keys a failed test has not consumed would otherwise be read by whatever uses the global queue
  // next.
  void TearDown() override { clear_key_queue(); }

  static void type(std::string_view text) { testing::push_keys(text); }
  static void press(KeyEvent event) { push_key(event); }

  static void expect_cursor(int row, int column) {
    EXPECT_EQ(screen.cursor_row, row);
    EXPECT_EQ(screen.cursor_column, column);
  }
  static void expect_cell(int row, int column, char character, TextAttribute attribute) {
    EXPECT_EQ(cell_at(row, column), (Cell{static_cast<std::uint8_t>(character), attribute}))
        << "row " << row << ", column " << column;
  }
  static void expect_echo(int row, int column, char character) {
    expect_cell(row, column, character, 0x3E);
  }
  // Compares the attribute too, so a dot echoed by the editor in 0x3E would not pass for the
  // original one.
  static void expect_untouched(int row, int column) { expect_cell(row, column, '.', 0x07); }
};

constexpr KeyEvent enter{13, 0};
constexpr KeyEvent backspace{8, 0};
constexpr KeyEvent escape{27, 0};
constexpr KeyEvent left_arrow{0, scan_code::left};

const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";

TEST_F(LineEditor, TypingWrapsAtColumn80AndErasingFollowsBack) {
  type(alphabet);  // 25 letters fill columns 56 to 80, the 26th starts the next row
  press(backspace);
  press(left_arrow);
  press(enter);
  // The editor starts here, with all the keys already waiting. Backspace and left arrow each
  // remove one letter, which leaves 26 - 2 = 24.
  const InputLine line = read_line();
  EXPECT_EQ(line.text(), alphabet.substr(0, 24));
  expect_untouched(5, 55);
  for (int column = 56; column <= 79; ++column) expect_echo(5, column, alphabet[column - 56]);
  // Erased cells become blanks in the echo's attribute; the dots that stood there before do not
  // come back.
  expect_echo(5, 80, ' ');
  expect_echo(6, 1, ' ');
  expect_untouched(6, 2);
  expect_cursor(5, 80);
}

TEST_F(LineEditor, TheCursorFollowsEachKey) {
  type(alphabet);
  std::vector<std::pair<int, int>> positions;
  // Each step is observed by a source that the editor asks once the queue is empty.
  struct Observer : InputSource {
    std::vector<KeyEvent> script;
    std::size_t next = 0;
    std::vector<std::pair<int, int>>* positions = nullptr;
    // Runs when the queue is empty, that is, after the previous key has had its full effect, so
    // each recorded position belongs to a finished step. The first call comes after the 26
    // letters, at row 6, column 2. Enter ends the line without another call, which is why three
    // positions are expected.
    bool fetch_keys(int) override {
      positions->emplace_back(screen.cursor_row, screen.cursor_column);
      if (next == script.size()) return false;
      push_key(script[next++]);
      return true;
    }
  } observer;
  observer.script = {backspace, backspace, enter};
  observer.positions = &positions;
  set_input_source(&observer);
  read_line();
  // The observer is local and the global source still points to it, so it is taken out before the
  // function returns.
  set_input_source(nullptr);
  EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{6, 2}, {6, 1}, {5, 80}}));
}

TEST_F(LineEditor, EnterAfterExactly25CharactersSkipsARow) {
  type(alphabet.substr(0, 25));
  press(enter);
  // The 25th character fills column 80 and the cursor wraps to row 6, column 1. input_number then
  // ends that line as well, which leaves row 6 empty and the cursor on row 7. read_line, by
  // contrast, leaves the cursor where the text ends.
  input_number();
  expect_cursor(7, 1);
  expect_untouched(6, 1);
}

TEST_F(LineEditor, EnterAloneGivesZeroOnTheNextRow) {
  press(enter);
  EXPECT_TRUE(identical(input_number(), Extended(0)));
  expect_cursor(6, 1);
  expect_untouched(5, 56);
}

// The limit holds for the line's length, not for the screen: the echo has run over four rows by
// then.
TEST_F(LineEditor, TheLineHoldsAt255Characters) {
  const std::string full(255, '9');
  type(full);
  type("x");  // ignored: the line is full
  press(enter);
  const InputLine line = read_line();
  EXPECT_EQ(line.text(), full);
  // 25 + 80 + 80 + 70 characters.
  for (int column = 56; column <= 80; ++column) expect_echo(5, column, '9');
  for (int column = 1; column <= 80; ++column) expect_echo(6, column, '9');
  for (int column = 1; column <= 80; ++column) expect_echo(7, column, '9');
  for (int column = 1; column <= 70; ++column) expect_echo(8, column, '9');
  expect_untouched(8, 71);
  expect_cursor(8, 71);
}

TEST_F(LineEditor, AFullLineStillTakesBackspaceEscAndEnter) {
  type(std::string(255, '1'));
  type("2");
  press(backspace);
  type("34");  // 3 fills the line again, 4 is ignored
  press(enter);
  // 255 characters less one, plus the 3, make 255 again. The echo of 3 must land on row 8, column
  // 70, the cell just freed.
  EXPECT_EQ(read_line().text(), std::string(254, '1') + "3");
  expect_echo(8, 70, '3');
  expect_untouched(8, 71);

  type(std::string(255, '1'));
  press(escape);
  press(enter);
  EXPECT_EQ(read_line().text(), "");
  // The second line started where the first one left the cursor and ran on to row 12,
  // column 5 (10 + 80 + 80 + 80 + 5 characters); Esc took it all back.
  expect_cursor(8, 71);
  expect_echo(8, 71, ' ');
  expect_echo(12, 5, ' ');
  expect_untouched(12, 6);
}

TEST_F(LineEditor, EscErasesTheWholeLine) {
  type("123");
  press(escape);
  press(enter);
  EXPECT_TRUE(identical(input_number(), Extended(0)));
  for (int column = 56; column <= 58; ++column) expect_echo(5, column, ' ');
  expect_untouched(5, 59);
  expect_cursor(6, 1);
}

TEST_F(LineEditor, EscThenTypingStartsAfresh) {
  type("123");
  press(escape);
  type("45");
  press(enter);
  EXPECT_EQ(read_line().text(), "45");
  expect_echo(5, 56, '4');
  expect_echo(5, 57, '5');
  expect_echo(5, 58, ' ');
  expect_cursor(5, 58);
}

TEST_F(LineEditor, ErasingKeysOnAnEmptyLineChangeNothing) {
  // A copy of the whole screen, so that a blank written anywhere by an erasing key shows up in the
  // comparison of the cells.
  const TextScreen before = screen;
  for (const KeyEvent event : {backspace, left_arrow, escape}) press(event);
  press(enter);
  EXPECT_EQ(read_line().text(), "");
  EXPECT_EQ(screen.cells, before.cells);
  expect_cursor(5, 56);

  // Once the line is empty again they must not reach the text before its start either.
  type("1");
  for (const KeyEvent event : {backspace, backspace, left_arrow, escape}) press(event);
  press(enter);
  EXPECT_EQ(read_line().text(), "");
  expect_untouched(5, 55);
  expect_echo(5, 56, ' ');
  expect_cursor(5, 56);
}

TEST_F(LineEditor, OtherKeysLeaveLineAndScreenAsTheyAre) {
  const KeyEvent ignored[] = {
      {0, scan_code::right},
      {0, scan_code::up},
      {0, scan_code::down},
      {0, scan_code::home},
      {0, scan_code::end},
      {0, scan_code::del},
      {0, scan_code::insert},
      {0, scan_code::page_up},
      {0, scan_code::f1},
      {0, scan_code::f10},
      {0, scan_code::ctrl_at},
      {0, scan_code::unknown},
      {9, 0},
      {10, 0},
      {3, 0},
      {1, 0},
      {31, 0},
      {127, 0},
      {128, 0},
      {255, 0},
  };
  // The ignored keys come between 2 and 3, so a stray character, an erasure or a cursor move would
  // show in the text or in where the 3 lands.
  type("12");
  for (const KeyEvent event : ignored) press(event);
  type("3");
  press(enter);
  EXPECT_EQ(read_line().text(), "123");
  expect_echo(5, 56, '1');
  expect_echo(5, 57, '2');
  expect_echo(5, 58, '3');
  expect_untouched(5, 59);
  expect_cursor(5, 59);
}

TEST_F(LineEditor, TheCursorIsShownOnlyWhileEditing) {
  struct Observer : InputSource {
    bool visible_while_waiting = false;
    bool fetch_keys(int) override {
      // Sampled inside the source, because this runs while read_line is waiting for a key. Pushing
      // Enter then lets it return.
      visible_while_waiting = screen.cursor_visible;
      push_key(enter);
      return true;
    }
  } observer;
  set_input_source(&observer);
  read_line();
  EXPECT_TRUE(observer.visible_while_waiting);
  EXPECT_FALSE(screen.cursor_visible);

  // A cursor that was already shown stays shown.
  screen.cursor_visible = true;
  read_line();
  EXPECT_TRUE(screen.cursor_visible);
  set_input_source(nullptr);
}

TEST_F(LineEditor, AnswersTypedAheadAreReadInOrder) {
  // Both answers are queued before the first read. Each input_number must stop at its own Enter
  // and leave the rest, and the first one ends its row, so the 7 is echoed at row 6, column 1.
  type("14.2\r7\r");
  Single frequency;
  Single elements;
  store_single(frequency, input_number());
  store_single(elements, input_number());
  // Exact comparison works here because the store rounds to the nearest Single, the same value as
  // the literal 14.2f.
  EXPECT_EQ(frequency.value, 14.2f);
  EXPECT_EQ(elements.value, 7.0f);
  EXPECT_TRUE(key_queue_empty());
  expect_echo(5, 56, '1');
  expect_echo(5, 59, '2');
  expect_echo(6, 1, '7');
  expect_cursor(7, 1);
}

}  // namespace
}  // namespace quadcalc
