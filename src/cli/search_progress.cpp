/*
 * Keeps one status line on stderr up to date while a search runs. Each call to show passes the
 * delay and rate checks, measures the terminal anew, picks the longest wording that fits and
 * writes it. The same text is handed to remember_progress_line, and erase clears both the screen
 * and that copy, so the two have to change together.
 */
#include "cli/search_progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <vector>

#include "cli/writes.hpp"
#include "nec/cards.hpp"
#include "nec/progress_line.hpp"

namespace quadcalc {

namespace {

// The first of the forms, longest first, that fits short of the last column, else the last one
// as progress_text cuts it.
std::string fitted(const std::vector<std::string>& forms, int columns) {
  for (const std::string& form : forms)
    if (static_cast<int>(form.size()) < columns) return progress_text(form, columns);
  return progress_text(forms.back(), columns);
}

}  // namespace

std::string search_progress_line(const SearchStatus& status, int columns) {
  const std::string doing(status.doing);
  // Without a bound a count would mean nothing, so only the stage is named.
  if (status.bound <= 0) return fitted({"quadcalc: " + doing, doing}, columns);
  const std::string done = std::to_string(status.evaluations);
  const std::string bound = std::to_string(status.bound);
  const std::string count = done + "/" + bound;
  const std::string goal = fixed(status.best_goal, 3);
  // With "optimize", 120 of 400 evaluations, a goal of 1.234 and 5.0 s, the forms take 74, 56, 29
  // and 16 characters, so 80 columns get the first and 60 the second.
  return fitted({"quadcalc: " + doing + ": " + done + " of at most " + bound +
                     " evaluations, best goal " + goal + ", " + fixed(status.seconds, 1) + " s",
                 "quadcalc: " + doing + ": " + count + " evaluations, best goal " + goal,
                 doing + ": " + count + ", goal " + goal, doing + " " + count},
                columns);
}

SearchProgressLine::SearchProgressLine(bool terminal)
    : terminal_(terminal), started_(Clock::now()), last_shown_(started_) {}

SearchProgressLine::~SearchProgressLine() {
  erase();
}

void SearchProgressLine::show(SearchStatus status) {
  const auto now = Clock::now();
  if (!terminal_ || now - started_ < search_progress_delay) return;
  // The 100 ms limit applies only while a line is up; the first one, or one after erase, appears
  // at once.
  if (shown_ && now - last_shown_ < std::chrono::milliseconds(100)) return;
  last_shown_ = now;
  status.seconds = std::chrono::duration<double>(now - started_).count();
  // Asked on each update, so a resized window is followed; 80 stands in where the size is unknown
  // or zero.
  winsize size{};
  const int columns =
      ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
  const std::string line = search_progress_line(status, columns);
  write_all(STDERR_FILENO, line);
  // Kept where a stop by Ctrl+Z can erase it and a continue write it again.
  remember_progress_line(line);
  shown_ = true;
}

void SearchProgressLine::erase() {
  // Nothing is written unless a line is up, so redirected output gets no escape codes and a second
  // call is harmless.
  if (shown_) write_all(STDERR_FILENO, "\r\033[K");
  remember_progress_line({});
  shown_ = false;
}

}  // namespace quadcalc
