/*
 * Builds the text that redraws one terminal line, choosing among four wordings by the room there
 * is.
 */
#include "nec/progress_line.hpp"

#include <algorithm>
#include <iterator>

namespace quadcalc {

std::string progress_line(const std::vector<SweepProgress>& sweeps, int columns) {
  std::string each;
  int done = 0, total = 0;
  for (const auto& sweep : sweeps) {
    if (!each.empty()) each += ", ";
    each += sweep.sweep + " " + std::to_string(sweep.done) + "/" + std::to_string(sweep.total);
    done += sweep.done;
    total += sweep.total;
  }
  const std::string all = std::to_string(done) + "/" + std::to_string(total);
  // From most to least detailed; the first that fits is taken.
  const std::string forms[] = {"quadcalc: nec2c: " + each + " points", "nec2c: " + each,
                               "nec2c: " + all + " points", "nec2c " + all};
  const auto room = static_cast<std::size_t>(std::max(0, columns - 1));
  // If none fits, the last is cut: 10 columns leave room for 9 characters, so "nec2c 12/40"
  // becomes "nec2c 12/".
  std::string text = forms[std::size(forms) - 1].substr(0, room);
  for (const auto& form : forms)
    if (form.size() <= room) {
      text = form;
      break;
    }
  return "\r" + text + "\033[K";
}

}  // namespace quadcalc
