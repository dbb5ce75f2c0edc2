// The progress line of a long search (optimize, multiband) on a terminal: what it is doing,
// how many evaluations of its bound are done and the best goal so far, in one line that fits
// the terminal, shown once the search has taken a while and erased at its end.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace quadcalc {

struct SearchStatus {
  std::string_view doing;  // "optimize", "tuning", "checking both designs"
  int evaluations = 0;
  int bound = 0;  // the most evaluations the search can take; none for a stage without them
  double best_goal = 0.0;
  double seconds = 0.0;
};

// The line that fits a terminal this many columns wide, in the most words that fit and never
// in the last column (which would wrap): "\r", the text and an erase to its end.
std::string search_progress_line(const SearchStatus& status, int columns);

// Shows the line on stderr when it is a terminal, no sooner than a short run would have ended
// and at most ten times a second; erases it at the end and on every way out.
class SearchProgressLine {
 public:
  explicit SearchProgressLine(bool terminal);
  ~SearchProgressLine();
  SearchProgressLine(const SearchProgressLine&) = delete;
  SearchProgressLine& operator=(const SearchProgressLine&) = delete;

  void show(SearchStatus status);
  void erase();

 private:
  using Clock = std::chrono::steady_clock;
  bool terminal_;
  bool shown_ = false;
  Clock::time_point started_;
  Clock::time_point last_shown_;
};

// A run shorter than this shows no line.
inline constexpr std::chrono::milliseconds search_progress_delay{2000};

}  // namespace quadcalc
