// Arbitrary bytes as nec2c's output file, through the parser and the error-message reader.
//
// Reading never fails and never holds more than it must: the message is one line, no longer
// than its limit and the one field that reached it, and every pattern belongs to a frequency.
// The reader fed the lines one at a time gives what the whole text gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "nec/output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const quadcalc::NecOutput output = quadcalc::parse_nec_output(text);
  quadcalc::NecOutputReader reader;
  quadcalc::NecErrorReader complaint;
  std::size_t longest_line = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    reader.read_line(text.substr(at, end - at));
    complaint.read_line(text.substr(at, end - at));
    longest_line = std::max(longest_line, end - at);
    at = end + 1;
  }
  if (reader.output().frequencies.size() != output.frequencies.size()) std::abort();
  for (std::size_t i = 0; i < output.frequencies.size(); ++i) {
    const auto& a = output.frequencies[i];
    const auto& b = reader.output().frequencies[i];
    if (a.patterns.size() != b.patterns.size() ||
        a.feed_impedance.has_value() != b.feed_impedance.has_value())
      std::abort();
  }

  const std::string message = quadcalc::nec_error_message(text);
  if (message != complaint.message()) std::abort();
  if (message.find('\n') != std::string::npos) std::abort();
  if (message.size() > quadcalc::NecErrorReader::message_limit + longest_line + 1) std::abort();
  return 0;
}
