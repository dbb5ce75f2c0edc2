// The renderer's bytes are applied to a small terminal of the test's own, which understands just
// the sequences a VT100-like terminal would, and refuses anything else.
#include "console/renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/code_page_437.hpp"

namespace quadcalc {
namespace {

// Feeds the renderer's output to a miniature terminal and compares what that terminal shows with
// the text model, cell by cell. A test edits the model and marks the changed rows, flush() renders
// a frame and applies its bytes, and expect_shows_model() checks the result. Model, renderer and
// terminal live through a whole test, so later frames exercise partial updates against what
// earlier ones left. The renderer must hear of a new terminal size or of foreign output, which is
// why use_terminal() changes both sides together. Expected colours come from a table of the test's
// own.
struct Colours {
  std::string foreground = "default";
  std::string background = "default";
  bool blink = false;
  bool operator==(const Colours&) const = default;
};

struct ShownCell {
  char32_t character = U'#';
  Colours colours;
};

// Input it does not know becomes a test failure and is stepped over, so the rest of the frame is
// still read. Rows and columns count from 1, as in the escape sequences.
class Terminal {
 public:
  Terminal(int height, int width) { resize(height, width); }

  // A resize leaves garbage behind: the renderer may not assume anything about it.
  void resize(int height, int width) {
    height_ = height;
    width_ = width;
    // A '#' in blinking red on green, which the model's test pattern of capital letters never
    // contains, so a cell the renderer forgot stands out. The pen, the bells and the cursor's
    // visibility stay as they were.
    cells_.assign(static_cast<std::size_t>(height * width),
                  ShownCell{U'#', {"ansi:1", "ansi:2", true}});
    row_ = 1;
    column_ = 1;
  }

  // Each handler returns the index just after what it consumed, and the loop goes on from there.
  void apply(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      // Where char is signed, the bytes of a UTF-8 character are negative and would pass for
      // control bytes below.
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = escape(bytes, i);
      } else if (byte == 0x07) {
        ++bells;
        ++i;
      } else if (byte == 0x18) {
        ++i;  // a cancel outside a sequence does nothing
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "control byte " << int{byte};
        ++i;
      } else {
        i = text(bytes, i);
      }
    }
  }

  const ShownCell& at(int row, int column) const {
    // Stored row by row from 0: on 80 columns, row 3, column 10 is index 2 * 80 + 9 = 169.
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
  }
  int height() const { return height_; }
  int width() const { return width_; }

  // The cursor's position, readable by tests so that they can check where a frame left it.
  int row_ = 1;
  int column_ = 1;
  bool cursor_visible = true;
  int bells = 0;
  // The colours given to the characters written next; they persist from one frame to the next.
  Colours pen;

 private:
  ShownCell& cell(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * width_ + column - 1)];
  }

  // Reads one sequence from its ESC at i up to the final letter and hands it to command().
  std::size_t escape(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      ADD_FAILURE() << "unexpected escape sequence";
      return i + 2;
    }
    i += 2;
    bool is_private = false;
    if (i < bytes.size() && bytes[i] == '?') {
      is_private = true;
      ++i;
    }
    // Starts with one zero, so a sequence without numbers still has a first parameter: "\x1b[m"
    // reads as code 0, a reset. "12;40" becomes {12, 40}.
    std::vector<int> parameters{0};
    bool given = false;
    for (; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c >= '0' && c <= '9') {
        parameters.back() = parameters.back() * 10 + (c - '0');
        given = true;
      } else if (c == ';') {
        parameters.push_back(0);
      } else if (c == 0x18) {
        return i + 1;  // the cancel ends a sequence that was cut off
      } else {
        break;
      }
    }
    if (i >= bytes.size()) {
      ADD_FAILURE() << "unfinished sequence";
      return i;
    }
    command(bytes[i], is_private, parameters, given);
    return i + 1;
  }

  void command(char final, bool is_private, const std::vector<int>& p, bool given) {
    // A missing or zero parameter means the default, so "\x1b[H" goes to row 1, column 1.
    const auto first_or = [&](int fallback) { return given && p[0] != 0 ? p[0] : fallback; };
    if (is_private) {
      // Mode 25 is the cursor: h shows it, l hides it.
      if (p[0] == 25 && (final == 'h' || final == 'l')) {
        cursor_visible = final == 'h';
        return;
      }
      ADD_FAILURE() << "private mode " << p[0] << final;
      return;
    }
    wrap_pending_ = false;
    switch (final) {
      case 'H':
        // A position beyond the edge is pulled back onto the screen.
        row_ = std::clamp(first_or(1), 1, height_);
        column_ = std::clamp(p.size() > 1 && p[1] != 0 ? p[1] : 1, 1, width_);
        return;
      case 'C':
        column_ = std::min(width_, column_ + first_or(1));
        return;
      case 'J':
        // The assertion returns from this function when it fails, which it may do only because the
        // function is void.
        ASSERT_EQ(p[0], 2) << "only whole-screen erase is expected";
        // Erased cells take the pen's current background, so the renderer must return to default
        // colours before it erases, or the margins around the model come out tinted. The cursor
        // does not move.
        for (auto& c : cells_) c = ShownCell{U' ', {"default", pen.background, false}};
        return;
      case 'm':
        graphic_rendition(p);
        return;
      default:
        ADD_FAILURE() << "unexpected sequence ending in " << final;
    }
  }

  // Codes apply from left to right on top of the current pen: "0;5;37;40" resets, then sets blink,
  // foreground ansi:7 and background ansi:0.
  void graphic_rendition(const std::vector<int>& p) {
    for (std::size_t k = 0; k < p.size(); ++k) {
      const int code = p[k];
      if (code == 0) {
        pen = Colours{};
      } else if (code == 5) {
        pen.blink = true;
      } else if (code == 25) {
        pen.blink = false;
      } else if (code >= 30 && code <= 37) {
        pen.foreground = "ansi:" + std::to_string(code - 30);
      } else if (code >= 90 && code <= 97) {
        // The bright colours follow the eight normal ones: 94 gives ansi:12.
        pen.foreground = "ansi:" + std::to_string(code - 90 + 8);
      } else if (code >= 40 && code <= 47) {
        pen.background = "ansi:" + std::to_string(code - 40);
      } else if ((code == 38 || code == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "rgb:%02X%02X%02X", p[k + 2], p[k + 3], p[k + 4]);
        (code == 38 ? pen.foreground : pen.background) = rgb;
        // Steps over the 2 and the three colour values, which would otherwise be read as codes of
        // their own. 38;2;255;255;85 gives the foreground rgb:FFFF55.
        k += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << code;
      }
    }
  }

  std::size_t text(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The lead byte tells the length in UTF-8. For E2 95 94 it is 3, and the payload bits 2, 0x15
    // and 0x14 join to U+2554.
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (int k = 1; k < length; ++k)
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]) & 0x3F);
    // The renderer must never lean on the terminal's automatic wrap.
    EXPECT_FALSE(wrap_pending_) << "text written past the last column";
    cell(row_, column_) = ShownCell{c, pen};
    // After the last column the cursor stays put and the wrap is only pending. Filling that column
    // is therefore allowed, and a further character without a cursor move in between is a failure.
    if (column_ == width_)
      wrap_pending_ = true;
    else
      ++column_;
    return i + static_cast<std::size_t>(length);
  }

  int height_ = 0;
  int width_ = 0;
  bool wrap_pending_ = false;
  std::vector<ShownCell> cells_;
};

// What the renderer should show for an attribute, written out independently of its tables.
Colours expected_colours(TextAttribute attribute, ColourDepth depth) {
  // The attribute's colours have blue as bit 0 and red as bit 2, the ANSI ones the reverse, so 1
  // and 4 change places, as do 3 and 6: yellow, 14, becomes ansi:11.
  static const char* const ansi16[16] = {
      "ansi:0", "ansi:4",  "ansi:2",  "ansi:6",  "ansi:1", "ansi:5",  "ansi:3",  "ansi:7",
      "ansi:8", "ansi:12", "ansi:10", "ansi:14", "ansi:9", "ansi:13", "ansi:11", "ansi:15"};
  // Entry 6 is brown, with half the green that the regular pattern would give.
  static const char* const rgb[16] = {"rgb:000000", "rgb:0000AA", "rgb:00AA00", "rgb:00AAAA",
                                      "rgb:AA0000", "rgb:AA00AA", "rgb:AA5500", "rgb:AAAAAA",
                                      "rgb:555555", "rgb:5555FF", "rgb:55FF55", "rgb:55FFFF",
                                      "rgb:FF5555", "rgb:FF55FF", "rgb:FFFF55", "rgb:FFFFFF"};
  const auto& names = depth == ColourDepth::truecolor ? rgb : ansi16;
  // Bits 0 to 3 are the foreground, 4 to 6 the background, 7 the blink. 0x9C is foreground 12,
  // background 1, blinking: ansi:9 on ansi:4.
  return {names[attribute & 0x0F], names[(attribute >> 4) & 0x07], (attribute & 0x80) != 0};
}

class RendererTest : public testing::Test {
 protected:
  // Writes straight into the model's cells and marks the row, as the screen's operations do.
  void put(int row, int column, std::string_view text, TextAttribute attribute) {
    // One byte is one cell, as a code page 437 code and not as UTF-8.
    for (const char c : text) {
      model.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
          Cell{static_cast<std::uint8_t>(c), attribute};
      ++column;
    }
    model.changed_rows.set(static_cast<std::size_t>(row - 1));
  }

  // Neighbours in a row differ in character and attribute, so a cell drawn one column off is
  // noticed. Row 1, column 1 gets 'C' with attribute 17; the modulo 128 keeps the blink bit clear.
  void fill_with_pattern() {
    for (int row = 1; row <= TextScreen::rows; ++row)
      for (int column = 1; column <= TextScreen::columns; ++column)
        model.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
            Cell{static_cast<std::uint8_t>('A' + (row + column) % 26),
                 static_cast<TextAttribute>((row * 16 + column) % 128)};
    model.changed_rows.set();
  }

  // The terminal is filled with garbage at the same time, so the next frame passes only if it
  // redraws everything.
  void use_terminal(int height, int width) {
    resize_renderer(renderer, height, width);
    terminal.resize(height, width);
  }

  // Returns the bytes as well, for tests that limit what may be sent and not just what is shown.
  std::string flush() {
    const std::string bytes = render_frame(renderer, model);
    terminal.apply(bytes);
    return bytes;
  }

  // The terminal shows the model from (top_row, left_column) on, blank in default colours
  // beyond the model's edges.
  void expect_shows_model(int top_row = 1, int left_column = 1) {
    for (int row = 1; row <= terminal.height(); ++row) {
      for (int column = 1; column <= terminal.width(); ++column) {
        // With top row 2, row 24 of the terminal shows row 25 of the model.
        const int model_row = top_row + row - 1;
        const int model_column = left_column + column - 1;
        const ShownCell& shown = terminal.at(row, column);
        // A failed assertion leaves the function at the first wrong cell, which spares a report
        // for each of the 2000 cells of a full screen.
        if (model_row > TextScreen::rows || model_column > TextScreen::columns) {
          ASSERT_EQ(shown.character, U' ') << row << ',' << column;
          ASSERT_EQ(shown.colours, Colours{}) << row << ',' << column;
          continue;
        }
        const Cell& cell = model.cells[static_cast<std::size_t>(model_row - 1)]
                                      [static_cast<std::size_t>(model_column - 1)];
        ASSERT_EQ(shown.character, code_page_437_character(cell.character)) << row << ',' << column;
        ASSERT_EQ(shown.colours, expected_colours(cell.attribute, renderer.colour_depth))
            << row << ',' << column;
      }
    }
  }

  TextScreen model;
  Renderer renderer;
  Terminal terminal{25, 80};
};

TEST_F(RendererTest, FirstFrameDrawsTheWholeModelWithTheCursorHidden) {
  fill_with_pattern();
  const std::string bytes = flush();
  expect_shows_model();
  // The terminal starts with a visible cursor, so the frame must have hidden it.
  EXPECT_FALSE(terminal.cursor_visible);
  EXPECT_TRUE(model.changed_rows.none());
  // The final state would not reveal a cursor shown and hidden again within the frame; the bytes
  // do.
  EXPECT_EQ(bytes.find("\x1b[?25h"), std::string::npos);
}

TEST_F(RendererTest, AnUnchangedModelSendsNothing) {
  fill_with_pattern();
  flush();
  EXPECT_EQ(flush(), "");
  model.changed_rows.set(3);  // marked, yet the same cells
  // A mark only says where to look: the cells still have to be compared with those already sent.
  EXPECT_EQ(flush(), "");
}

TEST_F(RendererTest, ColoursOfEveryKindOfAttribute) {
  struct Case {
    TextAttribute attribute;
    ColourDepth depth;
    Colours expected;
  };
  const Case cases[] = {
      {0x07, ColourDepth::ansi16, {"ansi:7", "ansi:0", false}},
      {0x3E, ColourDepth::ansi16, {"ansi:11", "ansi:6", false}},  // yellow on cyan
      {0x31, ColourDepth::ansi16, {"ansi:4", "ansi:6", false}},
      {0x34, ColourDepth::ansi16, {"ansi:1", "ansi:6", false}},
      {0x30, ColourDepth::ansi16, {"ansi:0", "ansi:6", false}},
      {0x66, ColourDepth::ansi16, {"ansi:3", "ansi:3", false}},  // brown
      {0x9C, ColourDepth::ansi16, {"ansi:9", "ansi:4", true}},   // blinking light red on blue
      {0x78, ColourDepth::ansi16, {"ansi:8", "ansi:7", false}},
      {0x3E, ColourDepth::truecolor, {"rgb:FFFF55", "rgb:00AAAA", false}},
      {0x06, ColourDepth::truecolor, {"rgb:AA5500", "rgb:000000", false}},
      {0xF9, ColourDepth::truecolor, {"rgb:5555FF", "rgb:AAAAAA", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << int{c.attribute});
    // A new renderer knows nothing of the terminal, so each case starts with a full redraw over
    // garbage.
    renderer = Renderer{};
    renderer.colour_depth = c.depth;
    terminal.resize(25, 80);
    put(3, 10, "Q", c.attribute);
    flush();
    EXPECT_EQ(terminal.at(3, 10).colours, c.expected);
    put(3, 10, "Q", 0x07);  // and back, through a change of only some parts
    flush();
    // For 0x9C this requires the blink to be switched off again, besides new colours.
    EXPECT_EQ(terminal.at(3, 10).colours, expected_colours(0x07, c.depth));
  }
}

TEST_F(RendererTest, ColourDepthFromTheEnvironment) {
  EXPECT_EQ(colour_depth_from("truecolor"), ColourDepth::truecolor);
  EXPECT_EQ(colour_depth_from("24bit"), ColourDepth::truecolor);
  // Null is what getenv returns for a variable that is not set.
  EXPECT_EQ(colour_depth_from(nullptr), ColourDepth::ansi16);
  EXPECT_EQ(colour_depth_from(""), ColourDepth::ansi16);
  EXPECT_EQ(colour_depth_from("yes"), ColourDepth::ansi16);
}

TEST_F(RendererTest, OneChangedCellSendsOnlyThatCell) {
  fill_with_pattern();
  flush();
  // Keeps the attribute and changes only the character; '*' is not among the pattern's letters, so
  // the cell surely differs.
  put(12, 40, "*", model.cells[11][39].attribute);
  const std::string bytes = flush();
  expect_shows_model();
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  // The limit is one cursor move of 8 bytes, one full colour change of 12 and the character: 21
  // bytes.
  EXPECT_LE(bytes.size(), std::string_view("\x1b[12;40H\x1b[0;5;37;40m*").size());
}

TEST_F(RendererTest, CellsBetweenNearbyChangesKeepTheirCharacters) {
  // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would be
  // the single byte 0x1B.
  put(2, 1,
      "a\x01"
      "b\xB0"
      "c",
      0x07);
  flush();
  // Columns 1, 3 and 5 change. The renderer may rewrite columns 2 and 4 or jump over them, but
  // 0x01 and 0xB0 must still show as their code page characters.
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
  // Index 23 is row 24, the row freed by the scroll; "last line" now stands in row 23.
  model.cells[23].fill(Cell{' ', 0x07});
  for (int row = 1; row <= TextScreen::scroll_rows; ++row)
    model.changed_rows.set(static_cast<std::size_t>(row - 1));
  const std::string bytes = flush();
  expect_shows_model();
  // A scroll has to be drawn over the old text, since erasing first would blank row 25 too.
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
}

TEST_F(RendererTest, TypingAtTheShownCursorSendsJustTheCharacters) {
  put(5, 26, "Type the frequensy in MHz :", 0x3E);
  flush();
  model.cursor_row = 5;
  model.cursor_column = 56;
  model.cursor_visible = true;
  model.cursor_changed = true;
  flush();
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.row_, 5);
  EXPECT_EQ(terminal.column_, 56);

  // This first character only brings the pen and the cursor into place, so the length of its
  // output is not checked.
  put(5, 56, "1", 0x3E);
  model.cursor_column = 57;
  flush();
  put(5, 57, "4", 0x3E);
  model.cursor_column = 58;
  // Writing the character moves the terminal's cursor from column 57 to 58, just where the model
  // wants it, so neither a move nor a colour is needed.
  EXPECT_EQ(flush(), "4");
  EXPECT_EQ(terminal.column_, 58);

  // Backspace: the cell is blanked and the cursor steps back.
  put(5, 57, " ", 0x3E);
  model.cursor_column = 57;
  flush();
  expect_shows_model();
  EXPECT_EQ(terminal.column_, 57);
  EXPECT_TRUE(terminal.cursor_visible);

  model.cursor_visible = false;
  // Hiding the cursor must not bring a move or a colour change with it.
  EXPECT_EQ(flush(), "\x1b[?25l");
  EXPECT_FALSE(terminal.cursor_visible);
}

TEST_F(RendererTest, AHiddenCursorMovesNothingOnTheTerminal) {
  flush();
  model.cursor_row = 20;
  model.cursor_column = 7;
  // The terminal has room for the whole model, so the new position does not shift the view either.
  EXPECT_EQ(flush(), "");
}

TEST_F(RendererTest, SmallerTerminalsShowThePartWithTheCursor) {
  struct Case {
    int height, width, cursor_row, cursor_column, top_row, left_column;
  };
  // The view moves only as far as it must to hold the cursor. For 10x40 and the cursor at 25,80
  // the top row is 25 - 10 + 1 = 16 and the left column 80 - 40 + 1 = 41; results below 1 become
  // 1, as for 30x100.
  const Case cases[] = {
      {24, 80, 24, 1, 1, 1},  {24, 80, 25, 1, 2, 1},    {24, 80, 5, 56, 1, 1},
      {10, 40, 5, 56, 1, 17}, {10, 40, 25, 80, 16, 41}, {1, 1, 25, 80, 25, 80},
      {25, 80, 25, 80, 1, 1}, {30, 100, 25, 80, 1, 1},
  };
  fill_with_pattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << 'x' << c.width << " cursor " << c.cursor_row
                                    << ',' << c.cursor_column);
    EXPECT_EQ(viewport_top_row(c.cursor_row, c.height), c.top_row);
    EXPECT_EQ(viewport_left_column(c.cursor_column, c.width), c.left_column);
    use_terminal(c.height, c.width);
    model.cursor_row = c.cursor_row;
    model.cursor_column = c.cursor_column;
    model.cursor_visible = true;
    flush();
    expect_shows_model(c.top_row, c.left_column);
    // The cursor is placed relative to the view: model row 25 with top row 16 is terminal row 10.
    EXPECT_EQ(terminal.row_, c.cursor_row - c.top_row + 1);
    EXPECT_EQ(terminal.column_, c.cursor_column - c.left_column + 1);
  }
}

TEST_F(RendererTest, TheViewportFollowsTheCursorBetweenFrames) {
  use_terminal(24, 80);
  fill_with_pattern();
  model.cursor_row = 24;
  flush();
  expect_shows_model(1, 1);
  // The view moves down by one, so each terminal row now shows the next model row. The cursor is
  // hidden throughout this test, and the view follows it all the same.
  model.cursor_row = 25;
  const std::string bytes = flush();
  expect_shows_model(2, 1);
  // Even a shifted view is drawn over the old one, without an erase.
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  // Row 3 would fit in either view; the expected return to top row 1 shows that the view depends
  // on the cursor alone and not on where it was before.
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
  // One row fewer and ten columns more than the model: row 25 drops out and columns 81 to 90 must
  // be blank.
  use_terminal(24, 90);
  flush();
  expect_shows_model();

  terminal.resize(24, 90);  // someone else drew on the terminal
  // The model has not changed, so without this call the next frame would be empty and the garbage
  // would stay.
  forget_terminal(renderer);
  flush();
  expect_shows_model();
}

TEST_F(RendererTest, TheEndLeavesDefaultColoursAndTheCursorAtTheModelsCursor) {
  put(22, 1, "New Calculation (Y/N) :", 0x3E);
  flush();
  model.cursor_row = 23;
  model.cursor_column = 1;
  // Applied directly, since this ending is not a frame that flush() could make.
  terminal.apply(render_end(renderer, model));
  expect_shows_model();
  EXPECT_EQ(terminal.pen, Colours{});
  // The model's own cursor is still hidden; the ending shows it regardless, for whatever uses the
  // terminal next.
  EXPECT_TRUE(terminal.cursor_visible);
  EXPECT_EQ(terminal.row_, 23);
  EXPECT_EQ(terminal.column_, 1);
}

TEST_F(RendererTest, AnInterruptedFrameIsCancelledBeforeTheTerminalIsHandedBack) {
  use_terminal(24, 80);
  put(25, 1, "Error 11  at pgm-ctr: 123 ", 0x07);
  model.cursor_row = 25;
  model.cursor_column = 27;
  flush();
  // A frame cut off by a signal in the middle of a sequence.
  terminal.apply("\x1b[3" + interrupted_end(renderer));
  // The unfinished sequence would swallow the start of the ending, and the terminal would report
  // it, unless a cancel byte comes first.
  EXPECT_EQ(terminal.pen, Colours{});
  EXPECT_TRUE(terminal.cursor_visible);
  // With 24 rows and the cursor in row 25 the view starts at row 2, so the cursor lands in
  // terminal row 24. The ending gets only the renderer, which must remember this position from the
  // last frame.
  EXPECT_EQ(terminal.row_, 24);
  EXPECT_EQ(terminal.column_, 27);
}

TEST_F(RendererTest, BellsAreSentOnceEach) {
  model.pending_bells = 2;
  flush();
  EXPECT_EQ(terminal.bells, 2);
  // The frame takes the bells out of the model, so the next one does not ring them again.
  EXPECT_EQ(model.pending_bells, 0);
  flush();
  EXPECT_EQ(terminal.bells, 2);
}

TEST_F(RendererTest, CellsAreCodePage437) {
  // Codes that are control characters elsewhere have pictures here: 0x1B must arrive as the left
  // arrow U+2190, never as a raw escape byte. Code 0 shows as a space.
  const struct {
    std::uint8_t code;
    char32_t shown;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x08, U'\u25D8'}, {0x1B, U'\u2190'},
               {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0xB0, U'\u2591'},
               {0xC9, U'\u2554'}, {0xE1, U'\u00DF'}, {0xFB, U'\u221A'}, {0xFF, U'\u00A0'}};
  int column = 1;
  for (const auto& c : cases) {
    model.cells[0][static_cast<std::size_t>(column - 1)].character = c.code;
    ++column;
  }
  model.changed_rows.set(0);
  flush();
  column = 1;
  for (const auto& c : cases) EXPECT_EQ(terminal.at(1, column++).character, c.shown);
}

}  // namespace
}  // namespace quadcalc
