// The comparator for the bytes that quadcalc sends: the calculator runs in-process on the keys
// given as the argument, and every time it would wait for a key its screen model is copied into
// ncurses' screen and shown with refresh(), which sends what changed. Run on the same terminal
// as quadcalc with the same keys, it shows the same screens at the same moments.
#include <curses.h>

#include <array>
#include <clocale>
#include <cstdint>
#include <string_view>

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "host/code_page_437.hpp"
#include "runtime/run_control.hpp"

namespace {

using quadcalc::TextAttribute;
using quadcalc::TextScreen;

// The PC palette's order (black, blue, green, cyan, red, ...) in the ANSI order of curses.
constexpr std::array<short, 8> curses_colour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};
constexpr short bright = 8;

// One colour pair for each foreground and background, numbered from the attribute.
short pair_of(TextAttribute attribute) {
  const auto pair = static_cast<short>((attribute & 0x7F) + 1);
  const short foreground =
      static_cast<short>(curses_colour[attribute & 7] + ((attribute & 8) != 0 ? bright : 0));
  const short background = curses_colour[(attribute >> 4) & 7];
  init_pair(pair, foreground, background);
  return pair;
}

void show(const TextScreen& model) {
  for (int row = 1; row <= TextScreen::rows; ++row) {
    for (int column = 1; column <= TextScreen::columns; ++column) {
      const quadcalc::Cell& cell = model.cells[row - 1][column - 1];
      const std::array<wchar_t, 2> text = {
          static_cast<wchar_t>(quadcalc::code_page_437_character(cell.character)), L'\0'};
      cchar_t shown;
      const attr_t blink = (cell.attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
      setcchar(&shown, text.data(), blink, pair_of(cell.attribute), nullptr);
      mvadd_wch(row - 1, column - 1, &shown);
    }
  }
  curs_set(model.cursor_visible ? 1 : 0);
  move(model.cursor_row - 1, model.cursor_column - 1);
  refresh();
}

class CursesKeys : public quadcalc::InputSource {
 public:
  explicit CursesKeys(std::string_view keys) : keys_(keys) {}

  bool fetch_keys(int) override {
    show(quadcalc::screen);
    if (keys_.empty()) return false;
    quadcalc::push_key({static_cast<std::uint8_t>(keys_.front()), 0});
    keys_.remove_prefix(1);
    return true;
  }

 private:
  std::string_view keys_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::setlocale(LC_ALL, "");
  initscr();
  start_color();
  raw();
  noecho();
  CursesKeys keys(argv[1]);
  quadcalc::set_input_source(&keys);
  const int status = quadcalc::run_program(quadcalc::run_calculator);
  show(quadcalc::screen);
  endwin();
  return status;
}
