// The renderer's bytes are applied to the tests' emulated terminal, which refuses anything a
// VT100-like terminal would not understand.
#include "host/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/code_page_437.hpp"
#include "host/terminal.hpp"
#include "support/calculator_session.hpp"
#include "support/emulated_terminal.hpp"

namespace {

// The largest block that one allocation may take while an AllocationCeiling is in force, or 0.
std::size_t allocation_ceiling = 0;

}  // namespace

// Every allocation of the test program passes here, so that a test can refuse large ones
// instead of letting the machine run out of memory. (Not inlined: the compiler would then see
// free() meet a pointer from operator new.)
[[gnu::noinline]] void* operator new(std::size_t size) {
  // A block of exactly the ceiling is still allowed. Array allocations are covered too, since the
  // standard library's operator new[] calls this function. A refused request looks to the caller
  // like memory running out.
  if (allocation_ceiling != 0 && size > allocation_ceiling) throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for a failure, while operator new has to
  // return a real pointer even for size 0. Hence the one byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// Has to match the malloc() above. A null pointer is fine, as free() ignores it.
[[gnu::noinline]] void operator delete(void* block) noexcept {
  std::free(block);
}
// The compiler may call this form where it knows the size. free() needs only the pointer, so both
// forms do the same.
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace quadcalc {
namespace {

// While it lives, an allocation of more than `bytes` throws std::bad_alloc.
class AllocationCeiling {
 public:
  // The ceiling is one global value, and the destructor sets it to 0 rather than to what it was
  // before. Only one object may live at a time: the end of an inner one would lift the outer one's
  // ceiling as well.
  explicit AllocationCeiling(std::size_t bytes) { allocation_ceiling = bytes; }
  ~AllocationCeiling() { allocation_ceiling = 0; }
  // Not copyable, because the end of a copy would lift the ceiling while the original still lives.
  AllocationCeiling(const AllocationCeiling&) = delete;
  AllocationCeiling& operator=(const AllocationCeiling&) = delete;
};

using testing::ansi;
using testing::Colours;
using testing::EmulatedTerminal;
using testing::expected_colours;
using testing::rgb;

// The final bytes of the control sequences in the bytes, in order: "HmX" for a jump, a colour
// change and an erase of characters.
std::string sequence_finals(std::string_view bytes) {
  std::string finals;
  // Written as i + 1 < size() because size() - 1 would wrap round for an empty view. Text between
  // sequences is passed over byte by byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != 0x1b || bytes[i + 1] != '[') continue;
    i += 2;
    // Steps over the parameters, so that i stops at the first byte that is none of them: the H of
    // "\x1b[12;40H". Thus "\x1b[0;34;46m\x1b[2J" gives "mJ". Any other kind of byte would be taken
    // for the final one.
    while (i < bytes.size() &&
           (bytes[i] == '?' || bytes[i] == ';' || (bytes[i] >= '0' && bytes[i] <= '9')))
      ++i;
    // A sequence cut off by the end of the bytes adds nothing.
    if (i < bytes.size()) finals += bytes[i];
  }
  return finals;
}

// Holds the three parties of each test: the model that is changed, the renderer that turns the
// changes into bytes, and the emulated terminal that carries the bytes out. A test alters the
// model, calls flush() and compares the terminal with the model. GoogleTest builds a new fixture
// for each test, so no drawn state is carried over.
class RendererTest : public ::testing::Test {
 protected:
  RendererTest() {
    // A sequence that the emulator refuses fails the test even if the test has no check of its own
    // for it.
    terminal.on_fault = [](const std::string& what) { ADD_FAILURE() << what; };
  }

  // Writes straight into the model's cells and marks the row, as the screen's operations do.
  void put(int row, int column, std::string_view text, TextAttribute attribute) {
    // Rows and columns count from 1, the cells from 0. There is no wrapping and no bounds check,
    // so the text has to end by the last column. The characters are stored as code page 437 bytes,
    // not as UTF-8.
    for (const char c : text) {
      model.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
          Cell{static_cast<std::uint8_t>(c), attribute};
      ++column;
    }
    model.changed_rows.set(static_cast<std::size_t>(row - 1));
  }

  // Each step right or down changes both letter and attribute, so a picture shifted by one row or
  // column cannot pass for the right one. Row 1, column 1 is 'C' with attribute 17. The remainder
  // by 128 keeps the top bit, blinking, clear.
  void fill_with_pattern() {
    for (int row = 1; row <= TextScreen::rows; ++row)
      for (int column = 1; column <= TextScreen::columns; ++column)
        model.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
            Cell{static_cast<std::uint8_t>('A' + (row + column) % 26),
                 static_cast<TextAttribute>((row * 16 + column) % 128)};
    model.changed_rows.set();
  }

  // Both sides have to learn the size together, since the renderer chooses its viewport and its
  // erases by it and the emulator carries them out.
  void use_terminal(int height, int width) {
    resize_renderer(renderer, height, width);
    terminal.resize(height, width);
  }

  // The bytes are applied at once, so the emulator stays in step with what the renderer believes
  // it has drawn. They are also returned, for tests that judge their content or number.
  std::string flush() {
    const std::string bytes = render_frame(renderer, model);
    terminal.apply(bytes);
    return bytes;
  }

  // The terminal shows the model from (top_row, left_column) on.
  void expect_shows_model(int top_row = 1, int left_column = 1) {
    // A failed ASSERT leaves only this function, and the test goes on. A caller with a loop has to
    // ask HasFatalFailure(), as play_session() does. The colour depth is passed because the
    // colours expected for an attribute depend on it.
    ASSERT_EQ(
        testing::first_difference(terminal, model, top_row, left_column, renderer.colour_depth),
        "");
  }

  TextScreen model;
  Renderer renderer;
  // Erasing paints the pen's background and ECH is known, unless a test says otherwise.
  EmulatedTerminal terminal{{true, true}, 25, 80};
};

TEST_F(RendererTest, FirstFrameDrawsTheWholeModelWithTheCursorHidden) {
  fill_with_pattern();
  const std::string bytes = flush();
  expect_shows_model();
  EXPECT_FALSE(terminal.cursor_visible);
  // Drawing a frame uses up the marks; the model is changed by render_frame, not only read.
  EXPECT_TRUE(model.changed_rows.none());
  // Looks at the bytes as well as the final state, so a cursor shown and hidden again within the
  // frame would fail.
  EXPECT_EQ(bytes.find("\x1b[?25h"), std::string::npos);
}

TEST_F(RendererTest, AnUnchangedModelSendsNothing) {
  fill_with_pattern();
  flush();
  EXPECT_EQ(flush(), "");
  model.changed_rows.set(3);  // marked, yet the same cells
  // A mark only says that a row may have changed. The renderer has to compare the cells with what
  // it last drew, or this frame would send the row again.
  EXPECT_EQ(flush(), "");
}

// The low four bits of an attribute are the foreground, the next three the background, the top one
// blinking. The PC palette and ANSI swap red and blue: 0x9C has foreground 12, light red, which is
// ANSI 9, and background 1, blue, which is ANSI 4.
TEST_F(RendererTest, ColoursOfEveryKindOfAttribute) {
  struct Case {
    TextAttribute attribute;
    ColourDepth depth;
    Colours expected;
  };
  const Case cases[] = {
      {0x07, ColourDepth::ansi16, {ansi(7), ansi(0), false}},
      {0x3E, ColourDepth::ansi16, {ansi(11), ansi(6), false}},  // yellow on cyan
      {0x31, ColourDepth::ansi16, {ansi(4), ansi(6), false}},
      {0x34, ColourDepth::ansi16, {ansi(1), ansi(6), false}},
      {0x30, ColourDepth::ansi16, {ansi(0), ansi(6), false}},
      {0x66, ColourDepth::ansi16, {ansi(3), ansi(3), false}},  // brown
      {0x9C, ColourDepth::ansi16, {ansi(9), ansi(4), true}},   // blinking light red on blue
      {0x78, ColourDepth::ansi16, {ansi(8), ansi(7), false}},
      {0x3E, ColourDepth::truecolor, {rgb(0xFFFF55), rgb(0x00AAAA), false}},
      {0x06, ColourDepth::truecolor, {rgb(0xAA5500), rgb(0x000000), false}},
      {0xF9, ColourDepth::truecolor, {rgb(0x5555FF), rgb(0xAAAAAA), true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "attribute " << int{c.attribute});
    // A new renderer carries no pen or cells over from the case before, so each case starts with a
    // first frame.
    renderer = Renderer{};
    renderer.colour_depth = c.depth;
    terminal.resize(25, 80);
    put(3, 10, "Q", c.attribute);
    flush();
    EXPECT_EQ(terminal.at(3, 10).colours, c.expected);
    // After 0x9C this has to switch blinking off and change both colours; after 0x06 only the
    // foreground differs.
    put(3, 10, "Q", 0x07);  // and back, through a change of only some parts
    flush();
    EXPECT_EQ(terminal.at(3, 10).colours, expected_colours(0x07, c.depth));
  }
}

TEST_F(RendererTest, ColourDepthFromTheEnvironment) {
  // These names hide the functions rgb() and ansi() inside this test, which keeps the table short.
  constexpr ColourDepth rgb = ColourDepth::truecolor;
  constexpr ColourDepth ansi = ColourDepth::ansi16;
  const struct {
    const char* term;
    const char* tmux;
    const char* sty;
    const char* colorterm;
    ColourDepth depth;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, "truecolor", rgb},
      {"xterm-kitty", nullptr, nullptr, "24bit", rgb},
      {"xterm-256color", nullptr, nullptr, nullptr, ansi},
      {"xterm-256color", nullptr, nullptr, "", ansi},
      {"xterm-256color", nullptr, nullptr, "yes", ansi},
      {nullptr, nullptr, nullptr, "truecolor", rgb},
      // GNU screen, started from a terminal that takes RGB colours.
      {"screen", nullptr, "1234.pts-0.host", "truecolor", ansi},
      {"screen.xterm-256color", nullptr, "1234.pts-0.host", "truecolor", ansi},
      {"xterm-256color", nullptr, "1234.pts-0.host", "truecolor", ansi},
      {"screen-256color", nullptr, nullptr, "truecolor", ansi},
      {"screen-256color", nullptr, "", "truecolor", ansi},
      // tmux names itself screen in TERM too, and converts RGB colours itself.
      {"screen-256color", "/tmp/tmux-0/default,1,0", nullptr, "truecolor", rgb},
      {"tmux-256color", "/tmp/tmux-0/default,1,0", nullptr, "truecolor", rgb},
      {"screen", "/tmp/tmux-0/default,1,0", nullptr, nullptr, ansi},
      // GNU screen inside tmux, or tmux inside GNU screen.
      {"screen", "/tmp/tmux-0/default,1,0", "1234.pts-0.host", "truecolor", ansi},
  };
  // The cases fix an order of the variables. A STY that is not empty rules RGB out whatever else
  // is set. A TERM that begins with "screen" does so too, unless TMUX is set. After that COLORTERM
  // decides, and only "truecolor" and "24bit" count.
  for (const auto& c : cases) {
    EXPECT_EQ(colour_depth_from(c.term, c.tmux, c.sty, c.colorterm), c.depth)
        << (c.term ? c.term : "-") << ", TMUX " << (c.tmux ? c.tmux : "-") << ", STY "
        << (c.sty ? c.sty : "-") << ", COLORTERM " << (c.colorterm ? c.colorterm : "-");
  }
}

TEST_F(RendererTest, OneChangedCellSendsOnlyThatCell) {
  fill_with_pattern();
  flush();
  // Indices 11 and 39 are row 12, column 40. The cell keeps its attribute, so only its character
  // differs.
  put(12, 40, "*", model.cells[11][39].attribute);
  const std::string bytes = flush();
  expect_shows_model();
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  // The bound is 21 bytes: 8 for the jump, 12 for a complete colour change and 1 for the
  // character. Sending a neighbouring cell along with the full sequences would exceed it.
  EXPECT_LE(bytes.size(), std::string_view("\x1b[12;40H\x1b[0;5;37;40m*").size());
}

TEST_F(RendererTest, CellsBetweenNearbyChangesKeepTheirCharacters) {
  // Columns 2 and 4 hold 0x01 and 0xB0 and stay as they are while 1, 3 and 5 change. If the
  // renderer writes over such a gap instead of jumping it, it has to send the translated
  // characters: a raw 0x01 would be a control byte to the terminal.
  put(2, 1,
      "a\x01"
      "b\xB0"
      "c",
      0x07);
  flush();
  put(2, 1, "A", 0x07);
  put(2, 3, "B", 0x07);
  put(2, 5, "C", 0x07);
  flush();
  expect_shows_model();
}

TEST_F(RendererTest, ChangesAcrossAScrolledScreenAreDrawnWhereTheyLand) {
  put(1, 1, "first line", 0x07);
  put(24, 1, "last line", 0x3E);
  put(25, 1, "bottom row", 0x31);
  flush();
  // A scroll of rows 1 to 24: every row of the window changes, row 25 does not.
  for (int row = 1; row < TextScreen::scroll_rows; ++row)
    model.cells[static_cast<std::size_t>(row - 1)] = model.cells[static_cast<std::size_t>(row)];
  // The loop above copies from the top down, so each row is read before it is overwritten. That
  // leaves the last row of the window, index 23, to be blanked.
  model.cells[23].fill(Cell{' ', 0x07});
  for (int row = 1; row <= TextScreen::scroll_rows; ++row)
    model.changed_rows.set(static_cast<std::size_t>(row - 1));
  const std::string bytes = flush();
  expect_shows_model();
  // A full clear would also wipe row 25, which did not change and would have to be drawn again.
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
}

TEST_F(RendererTest, TypingAtTheShownCursorSendsJustTheCharacters) {
  // The 27 characters fill columns 26 to 52; the cursor is placed at 56, on a cell the prompt does
  // not touch.
  put(5, 26, "Type the frequensy in MHz :", 0x3E);
  flush();
  model.cursor_row = 5;
  model.cursor_column = 56;
  model.cursor_visible = true;
  flush();
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.row, 5);
  EXPECT_EQ(terminal.column, 56);

  // The bytes of the first digit are not checked, as it may need a change of colours. After it
  // both the pen and the cursor are where the second digit needs them, so that one has to cost
  // exactly one byte.
  put(5, 56, "1", 0x3E);
  model.cursor_column = 57;
  flush();
  put(5, 57, "4", 0x3E);
  model.cursor_column = 58;
  EXPECT_EQ(flush(), "4");
  EXPECT_EQ(terminal.column, 58);

  // Backspace: the cell is blanked and the cursor steps back.
  put(5, 57, " ", 0x3E);
  model.cursor_column = 57;
  flush();
  expect_shows_model();
  EXPECT_EQ(terminal.column, 57);
  EXPECT_TRUE(terminal.cursor_visible);

  model.cursor_visible = false;
  // Hiding is a single sequence, with no movement and no colour change along with it.
  EXPECT_EQ(flush(), "\x1b[?25l");
  EXPECT_FALSE(terminal.cursor_visible);
}

// The terminal shows the whole model here, so moving the cursor cannot shift the viewport either.
// On a smaller terminal a hidden cursor does shift it.
TEST_F(RendererTest, AHiddenCursorMovesNothingOnTheTerminal) {
  flush();
  model.cursor_row = 20;
  model.cursor_column = 7;
  EXPECT_EQ(flush(), "");
}

// The viewport moves no further than it must for the cursor to be inside. With 40 columns and the
// cursor at 56 it starts at 56 - 40 + 1 = 17; with 10 rows and the cursor at row 5 it stays at 1.
// The renderer is kept from case to case, so each new size also has to bring a correct redraw.
TEST_F(RendererTest, SmallerTerminalsShowThePartWithTheCursor) {
  struct Case {
    int height, width, cursor_row, cursor_column, top_row, left_column;
  };
  const Case cases[] = {
      {24, 80, 24, 1, 1, 1},  {24, 80, 25, 1, 2, 1},    {24, 80, 5, 56, 1, 1},
      {10, 40, 5, 56, 1, 17}, {10, 40, 25, 80, 16, 41}, {1, 1, 25, 80, 25, 80},
      {25, 80, 25, 80, 1, 1}, {30, 100, 25, 80, 1, 1},
  };
  fill_with_pattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << 'x' << c.width << " cursor " << c.cursor_row
                                      << ',' << c.cursor_column);
    EXPECT_EQ(viewport_top_row(c.cursor_row, c.height), c.top_row);
    EXPECT_EQ(viewport_left_column(c.cursor_column, c.width), c.left_column);
    use_terminal(c.height, c.width);
    model.cursor_row = c.cursor_row;
    model.cursor_column = c.cursor_column;
    model.cursor_visible = true;
    flush();
    expect_shows_model(c.top_row, c.left_column);
    // The terminal counts from the viewport's corner: column 56 in a viewport that starts at 17 is
    // terminal column 40.
    EXPECT_EQ(terminal.row, c.cursor_row - c.top_row + 1);
    EXPECT_EQ(terminal.column, c.cursor_column - c.left_column + 1);
  }
}

TEST_F(RendererTest, TheViewportFollowsTheCursorBetweenFrames) {
  use_terminal(24, 80);
  fill_with_pattern();
  // The cursor is not made visible in this test, yet its row still decides which 24 of the 25 rows
  // are shown.
  model.cursor_row = 24;
  flush();
  expect_shows_model(1, 1);
  model.cursor_row = 25;
  const std::string bytes = flush();
  expect_shows_model(2, 1);
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  model.cursor_row = 3;
  flush();
  expect_shows_model(1, 1);
}

TEST_F(RendererTest, ALargerTerminalIsBlankInDefaultColoursAroundTheModel) {
  use_terminal(30, 100);
  fill_with_pattern();
  flush();
  expect_shows_model();
}

TEST_F(RendererTest, AResizeOrAStopRedrawsEverything) {
  fill_with_pattern();
  flush();
  use_terminal(24, 90);
  flush();
  expect_shows_model();

  terminal.resize(24, 90);  // someone else drew on the terminal
  // The size is the same as before and the model has not changed, so without this call the next
  // frame would send nothing and leave the terminal as it is.
  forget_terminal(renderer);
  flush();
  expect_shows_model();
}

TEST_F(RendererTest, TheEndLeavesDefaultColoursAndTheCursorAtTheModelsCursor) {
  put(22, 1, "New Calculation (Y/N) :", 0x3E);
  flush();
  model.cursor_row = 23;
  model.cursor_column = 1;
  // The end shows the cursor although the model has it hidden, so that whatever uses the terminal
  // next finds it visible, in default colours and at the model's position.
  terminal.apply(render_end(renderer, model));
  expect_shows_model();
  EXPECT_EQ(terminal.pen, Colours{});
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.row, 23);
  EXPECT_EQ(terminal.column, 1);
}

// interrupted_end() is given only the renderer, so the cursor's place has to come from what the
// last frame recorded. A terminal of 24 rows shows model rows 2 to 25, which puts row 25 on
// terminal row 24. The text is 26 characters long, hence column 27.
TEST_F(RendererTest, AnInterruptedFrameIsCancelledBeforeTheTerminalIsHandedBack) {
  use_terminal(24, 80);
  put(25, 1, "Error 11  at pgm-ctr: 123 ", 0x07);
  model.cursor_row = 25;
  model.cursor_column = 27;
  flush();
  // A frame cut off by a signal in the middle of a sequence.
  terminal.apply("\x1b[3" + interrupted_end(renderer));
  EXPECT_EQ(terminal.pen, Colours{});
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.row, 24);
  EXPECT_EQ(terminal.column, 27);
}

// render_frame takes the count out of the model. The emulator's count only grows, so a bell sent
// again by the second frame would make it more than 2.
TEST_F(RendererTest, BellsAreSentOnceEach) {
  model.pending_bells = 2;
  flush();
  EXPECT_EQ(terminal.bells, 2);
  EXPECT_EQ(model.pending_bells, 0);
  flush();
  EXPECT_EQ(terminal.bells, 2);
}

TEST_F(RendererTest, CellsAreCodePage437) {
  const struct {
    std::uint8_t code;
    char32_t shown;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x08, U'\u25D8'}, {0x1B, U'\u2190'},
               {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB0, U'\u2591'},
               {0xC9, U'\u2554'}, {0xE1, U'\u00DF'}, {0xFB, U'\u221A'}, {0xFF, U'\u00A0'}};
  int column = 1;
  for (const auto& c : cases) {
    // Only the character is replaced, in a column of its own for each case; the attribute stays.
    // As this goes round put(), the row is marked by hand below. Codes under 0x20 have to appear
    // as pictures and must not reach the terminal as controls.
    model.cells[0][static_cast<std::size_t>(column - 1)].character = c.code;
    ++column;
  }
  model.changed_rows.set(0);
  flush();
  column = 1;
  for (const auto& c : cases) EXPECT_EQ(terminal.at(1, column++).character, c.shown);
}

// Inside tmux both abilities hold whatever TERM says, even if it is unset. Elsewhere a type that
// is unknown, empty or missing counts as having neither, so the renderer does without them.
TEST(TerminalAbilitiesTest, FromTheTerminfoEntryOrTmux) {
  struct Case {
    const char* term;
    bool inside_tmux;
    TerminalAbilities expected;
  };
  const Case cases[] = {
      {"xterm-256color", false, {true, true}},
      {"linux", false, {true, true}},
      {"vt100", false, {false, false}},  // neither bce nor ech
      {"quadcalc-no-such-terminal", false, {false, false}},
      {"", false, {false, false}},
      {nullptr, false, {false, false}},
      {"vt100", true, {true, true}},
      {nullptr, true, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.term ? c.term : "(no TERM)") << " tmux " << c.inside_tmux);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    const TerminalAbilities found = terminal_abilities(c.term, c.inside_tmux);
    // A lookup that fails must not print anything on the user's screen. Fetching the text also
    // ends the capture, which has to happen before the next case starts another.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(found.background_colour_erase, c.expected.background_colour_erase);
    EXPECT_EQ(found.erase_characters, c.expected.erase_characters);
  }
}

// Only a type that is known and lacks the ability is reported. An unknown, empty or missing one
// gives false, so it is not mistaken for a terminal such as "dumb".
TEST(TerminalAbilitiesTest, ATerminalTypeWithoutCursorAddressing) {
  const struct {
    const char* term;
    bool lacks_addressing;
  } cases[] = {
      {"dumb", true},
      {"xterm-256color", false},
      {"vt100", false},
      {"linux", false},
      {"quadcalc-no-such-terminal", false},
      {"", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term ? c.term : "(no TERM)");
    EXPECT_EQ(lacks_cursor_addressing(c.term), c.lacks_addressing);
  }
}

// The screens of a reference session, as the terminal host flushes them at every key wait.
std::vector<TextScreen> session_screens() {
  using namespace quadcalc::testing;
  reset_run_state();
  std::vector<std::vector<KeyEvent>> batches;
  // One batch for each key makes the program wait between any two of them, and a screen is kept at
  // each wait. The 17 keys give 17 batches.
  for (const char key : std::string_view("x14.2\r5\ry144\r12\rN"))
    batches.push_back(keys(std::string_view(&key, 1)));
  ScriptedKeys keyboard(std::move(batches));
  set_input_source(&keyboard);
  run_program(run_calculator);
  // The source is a local object, so the global pointer to it has to be cleared before this
  // function returns.
  set_input_source(nullptr);
  // The screen after the program's end belongs to no wait and is added by hand. The global screen
  // is then emptied for whatever test runs next.
  keyboard.screens_at_waits.push_back(screen);
  screen = TextScreen{};
  return keyboard.screens_at_waits;
}

class ErasingRendererTest : public RendererTest {
 protected:
  // Every screen of the session drawn in turn; the terminal must show each one. Returns the
  // bytes sent.
  std::string play_session(int height, int width, TerminalAbilities abilities) {
    // The order matters: a new renderer replaces everything, so its abilities and its size have to
    // be set after this line.
    renderer = Renderer{};
    renderer.abilities = abilities;
    use_terminal(height, width);
    // The emulator gets the same abilities, so that an erase paints on it what the renderer counts
    // on.
    terminal.abilities = abilities;
    std::string bytes;
    for (const TextScreen& shown : session_screens()) {
      // A copy of the whole screen, with its cursor, marks and bells. flush() uses up marks and
      // bells in the copy, not in the recorded screen.
      model = shown;
      bytes += flush();
      expect_shows_model(viewport_top_row(model.cursor_row, height),
                         viewport_left_column(model.cursor_column, width));
      // Stops at the first wrong screen, as those after it would most likely repeat the same
      // difference.
      if (HasFatalFailure()) break;
    }
    return bytes;
  }

  // The model as clear_screen leaves it in the form's colours, blue on cyan.
  void clear_in_cyan() {
    for (auto& row : model.cells) row.fill(Cell{' ', 0x31});
    model.changed_rows.set();
  }
};

constexpr TerminalAbilities xterm_like{true, true};

// mlterm drops a reset and direct colours in one sequence whole, and shows its own colours.
TEST_F(ErasingRendererTest, DirectColoursFollowAResetOfTheirOwn) {
  renderer.abilities = xterm_like;
  renderer.colour_depth = ColourDepth::truecolor;
  clear_in_cyan();
  // Attribute 0x31 is blue, 0;0;170, on cyan, 0;170;170. With 16 colours the reset shares a
  // sequence with the colours, as the next test expects; here it has to stand alone.
  EXPECT_EQ(flush(), "\x1b[?25l\x1b[0m\x1b[38;2;0;0;170;48;2;0;170;170m\x1b[2J");
  expect_shows_model();
}

TEST_F(ErasingRendererTest, AClearedScreenIsOneEraseInItsBackground) {
  renderer.abilities = xterm_like;
  clear_in_cyan();
  // These 20 bytes stand for 2000 blank cells. The colours have to come before the erase, because
  // the erase paints the background of the current pen.
  EXPECT_EQ(flush(), "\x1b[?25l\x1b[0;34;46m\x1b[2J");
  expect_shows_model();

  // From a drawn screen as well, as when the introduction gives way to the form.
  fill_with_pattern();
  flush();
  clear_in_cyan();
  put(3, 20, "Type the frequensy in MHz :", 0x3E);
  const std::string bytes = flush();
  expect_shows_model();
  EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
  // The prompt alone takes 27 of the 60 bytes, so no more than a few sequences fit beside it.
  EXPECT_LE(bytes.size(), 60u);
}

TEST_F(ErasingRendererTest, ErasesStayInsideTheModelOnAnyTerminal) {
  struct Case {
    int height, width;
    TerminalAbilities abilities;
    std::size_t most_bytes;
  };
  // Where the model covers the terminal, one erase of everything will do, hence 30 bytes. Where
  // the terminal is larger, even by one column as at 25x81, such an erase would paint cyan outside
  // the model, so erases have to be confined to it. That costs more, but far less than writing
  // 2000 blanks.
  const Case cases[] = {
      {25, 80, xterm_like, 30},    {30, 100, xterm_like, 400}, {24, 80, xterm_like, 30},
      {10, 40, xterm_like, 30},    {25, 81, xterm_like, 400},  {30, 100, {true, false}, 400},
      {25, 80, {true, false}, 30}, {1, 1, xterm_like, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.height << 'x' << c.width << " ech " << c.abilities.erase_characters);
    renderer = Renderer{};
    renderer.abilities = c.abilities;
    use_terminal(c.height, c.width);
    clear_in_cyan();
    // With the cursor in the last cell, a smaller terminal shows the bottom right corner of the
    // model.
    model.cursor_row = 25;
    model.cursor_column = 80;
    const std::string bytes = flush();
    expect_shows_model(viewport_top_row(25, c.height), viewport_left_column(80, c.width));
    EXPECT_LE(bytes.size(), c.most_bytes);
    if (!c.abilities.erase_characters) {
      EXPECT_EQ(sequence_finals(bytes).find('X'), std::string::npos);
    }
  }
}

TEST_F(ErasingRendererTest, AWholeSessionShowsEveryScreenAndCostsLessThanWritingBlanks) {
  struct Case {
    int height, width;
  };
  const Case cases[] = {{25, 80}, {30, 100}, {24, 80}, {20, 60}, {25, 81}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << 'x' << c.width);
    // The empty braces mean neither ability, which gives the cost of a session whose blanks are
    // written out. Each of the three sessions starts with a new renderer, so their totals can be
    // compared.
    const std::size_t written = play_session(c.height, c.width, {}).size();
    const std::size_t erased = play_session(c.height, c.width, xterm_like).size();
    const std::size_t erased_without_ech = play_session(c.height, c.width, {true, false}).size();
    EXPECT_LT(2 * erased, written);
    // Erasing characters is one more choice for the renderer and must not make a session longer.
    EXPECT_LE(erased, erased_without_ech);
  }
}

// A size report may give any terminal size up to 65535 x 65535. What the renderer keeps and
// does must not grow with it: beyond the model the terminal is blank in its default colours,
// so a session sends what it sends on a terminal just larger than the model, and no block
// that it allocates is larger than a small ceiling.
TEST_F(ErasingRendererTest, ATerminalOfAnySizeCostsWhatOneJustLargerThanTheModelDoes) {
  struct Case {
    int height, width, reference_height, reference_width;
  };
  // A dimension beyond the model is replaced by one that is just larger, 26 or 81. One that is
  // smaller or just larger already stays, because it decides the viewport.
  const Case cases[] = {
      {65535, 65535, 26, 81}, {10000, 10000, 26, 81}, {65535, 81, 26, 81},
      {26, 65535, 26, 81},    {24, 65535, 24, 81},    {65535, 40, 26, 40},
  };
  const std::vector<TextScreen> screens = session_screens();
  for (const TerminalAbilities abilities :
       {TerminalAbilities{}, xterm_like, TerminalAbilities{true, false}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.height << 'x' << c.width << " bce " << abilities.background_colour_erase
                   << " ech " << abilities.erase_characters);
      const std::string expected = play_session(c.reference_height, c.reference_width, abilities);
      std::string bytes;
      // Reserved before the ceiling applies, so that the growth of this string is not mistaken for
      // the renderer's own use of memory.
      bytes.reserve(2 * expected.size());
      renderer = Renderer{};
      renderer.abilities = abilities;
      {
        // 65,536 bytes. A table of two bytes for each of 65,535 rows would already be refused, let
        // alone one for each cell. The block ends before the comparison, which is free to allocate
        // what it needs.
        const AllocationCeiling ceiling(64 * 1024);
        // Only the renderer is told the size. The emulator is left out, and the bytes are compared
        // with those of the reference session, which were checked on it.
        resize_renderer(renderer, c.height, c.width);
        for (const TextScreen& shown : screens) {
          model = shown;
          bytes += render_frame(renderer, model);
        }
      }
      EXPECT_EQ(bytes, expected);
    }
  }
}

TEST_F(ErasingRendererTest, WithoutBackgroundColourEraseNothingButTheFirstClearErases) {
  for (const TerminalAbilities abilities : {TerminalAbilities{}, TerminalAbilities{false, true}}) {
    const std::string bytes = play_session(25, 80, abilities);
    const std::string finals = sequence_finals(bytes);
    // Without this ability an erase leaves the default background, which would be wrong for cyan
    // cells. The ability to erase characters alone, as in the second case, must not bring X into
    // use either.
    EXPECT_EQ(finals.find_first_of("KX"), std::string::npos);
    // Equal first and last positions mean at most one J. The next check shows that there is one,
    // sent after a reset of the colours.
    EXPECT_EQ(finals.find('J'), finals.rfind('J'));
    EXPECT_NE(bytes.find("\x1b[0m\x1b[2J"), std::string::npos);
  }
}

TEST_F(ErasingRendererTest, TheCellUnderTheShownCursorKeepsItsForeground) {
  renderer.abilities = xterm_like;
  clear_in_cyan();
  put(5, 26, "Type the frequensy in MHz :", 0x3E);
  put(5, 53, "   ", 0x3E);
  flush();
  // The prompt and the three blanks end at column 55, so columns 56 to 60 are blanks left by the
  // clear. An erase settles only their background; once the cursor stands on such a cell, its blue
  // foreground has to be there too.
  for (int column = 56; column <= 60; ++column) {
    model.cursor_row = 5;
    model.cursor_column = column;
    model.cursor_visible = true;
    flush();
    ASSERT_TRUE(terminal.cursor_visible);
    EXPECT_EQ(terminal.at(5, column).colours, expected_colours(0x31, ColourDepth::ansi16));
    // Fills the cell the cursor is about to leave, as typing does. The flush after the loop draws
    // the last 7, in column 60.
    put(5, column, "7", 0x31);
  }
  flush();
  expect_shows_model();
}

}  // namespace
}  // namespace quadcalc
