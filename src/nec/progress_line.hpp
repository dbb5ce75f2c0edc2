// The session's progress line: each sweep's frequencies done, in the most words that fit.
#pragma once

#include <string>
#include <vector>

namespace quadcalc {

// One sweep's progress for the progress line: frequencies done, of all.
struct SweepProgress {
  std::string sweep;
  int done = 0;
  int total = 0;
};

// The progress line that fits a terminal this many columns wide, in the most words that fit
// and never in the last column (which would wrap): "\r", the text and an erase to its end.
std::string progress_line(const std::vector<SweepProgress>& sweeps, int columns);

}  // namespace quadcalc
