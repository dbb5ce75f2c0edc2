// Arbitrary bytes as a Touchstone file of a feed's reflection.
//
// Reading never fails but by a value: a file read is a sweep of at most the bound, each
// frequency above the last, each reflection a passive load's, each point on a later line than
// the one before; a file refused is one line that names the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "design/touchstone.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto file = quadcalc::parse_touchstone(text, "feed.s1p");
  if (!file) {
    const std::string& message = file.failure().message;
    if (message.find('\n') != std::string::npos || !message.starts_with("feed.s1p:")) std::abort();
    // The message quotes no more than a word's beginning, however long the line.
    if (message.size() > 200) std::abort();
    return 0;
  }
  if (file->points.empty() || file->points.size() > quadcalc::most_touchstone_points) std::abort();
  if (!(file->reference_ohms > 0.0) || !std::isfinite(file->reference_ohms)) std::abort();
  double last_mhz = 0.0;
  int last_line = 0;
  for (const quadcalc::ReflectionPoint& point : file->points) {
    if (!(point.frequency_mhz > last_mhz) || !std::isfinite(point.frequency_mhz)) std::abort();
    if (!(std::abs(point.reflection) <= quadcalc::most_reflection)) std::abort();
    if (point.line <= last_line) std::abort();
    last_mhz = point.frequency_mhz;
    last_line = point.line;
  }
  return 0;
}
