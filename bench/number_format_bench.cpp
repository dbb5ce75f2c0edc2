// The number conversions, against the host's own conversions of the same values as a floor.
#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_input.hpp"
#include "console/number_format.hpp"
#include "runtime/run_control.hpp"

namespace {

// Values as the table prints them, and typed answers of every form the conversion reads.
constexpr std::array<float, 4> printed = {2254.0f, 398.0f, 0.2f, 1.5e-7f};
constexpr std::array<std::string_view, 4> typed = {"14.2", "5", "1.5e+3", "0.000123"};

// Widening each float to Extended happens before the timed loop, so the figure covers
// format_number and the index step alone.
void BM_format_number(benchmark::State& state) {
  quadcalc::start_reset();
  std::array<quadcalc::Extended, printed.size()> values;
  for (std::size_t k = 0; k < printed.size(); ++k) values[k] = quadcalc::Single{printed[k]};
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quadcalc::format_number(values[k], 0));
    // The index runs 0, 1, 2, 3 and back to 0, so the time is a mean over the four values, not the
    // cost of one.
    k = (k + 1) % values.size();
  }
}
BENCHMARK(BM_format_number);

// The floor for BM_format_number: to_chars writes the shortest text that reads back as the same
// float, into one reused buffer, so nothing is allocated.
void BM_floor_to_chars(benchmark::State& state) {
  std::array<char, 32> text;
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::to_chars(text.data(), text.data() + text.size(), printed[k]));
    k = (k + 1) % printed.size();
  }
}
BENCHMARK(BM_floor_to_chars);

void BM_parse_number(benchmark::State& state) {
  quadcalc::start_reset();
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(quadcalc::parse_number(typed[k], 0));
    k = (k + 1) % typed.size();
  }
}
BENCHMARK(BM_parse_number);

void BM_floor_strtold(benchmark::State& state) {
  // strtold reads up to a terminating zero, which a string_view does not promise, so the texts are
  // copied into strings before timing starts.
  std::array<std::string, typed.size()> texts;
  for (std::size_t k = 0; k < typed.size(); ++k) texts[k] = typed[k];
  std::size_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::strtold(texts[k].c_str(), nullptr));
    k = (k + 1) % texts.size();
  }
}
BENCHMARK(BM_floor_strtold);

}  // namespace
