// Arbitrary text through parse_number.
//
// The first byte picks where the conversion starts; the rest is the text. Reading input never
// fails: every text gives a finite number and records no error. The conversion reads no further
// than the end it reports, so the text cut off there must give the same number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/line_input.hpp"
#include "runtime/run_control.hpp"

namespace {

bool same_number(const quadcalc::Extended& a, const quadcalc::Extended& b) {
  return mpfr_equal_p(a.raw(), b.raw()) != 0 && mpfr_signbit(a.raw()) == mpfr_signbit(b.raw());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quadcalc::start_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int start = static_cast<int>(data[0] % (text.size() + 1));

  quadcalc::pending_error = 0;
  const quadcalc::ParsedNumber parsed = quadcalc::parse_number(text, start);
  if (quadcalc::pending_error != 0) std::abort();
  if (mpfr_number_p(parsed.value.raw()) == 0) std::abort();
  if (parsed.end_position < start || static_cast<std::size_t>(parsed.end_position) > text.size())
    std::abort();

  const quadcalc::ParsedNumber cut =
      quadcalc::parse_number(text.substr(0, static_cast<std::size_t>(parsed.end_position)), start);
  if (!same_number(cut.value, parsed.value) || cut.end_position != parsed.end_position)
    std::abort();
  return 0;
}
