// The session's progress line: each sweep's frequencies done, in the most words that fit.
#pragma once

#include <string>
#include <string_view>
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

// The progress line as last written to the terminal, whoever wrote it, kept where the stop
// handler reads it: Ctrl+Z erases the line, with the ^Z the terminal echoed after it, and the
// continue writes it again below the shell's lines. Empty once the line is erased.
void remember_progress_line(std::string_view written);

// For the stop handler (async-signal-safe): erase the line before the stop, write it again
// after the continue.
void erase_progress_line_for_stop();
void repaint_progress_line();

}  // namespace quadcalc
