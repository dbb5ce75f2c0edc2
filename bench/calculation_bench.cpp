// One calculation in-process: the pass's table step alone, and the whole pass from the form's
// first key to the last row of the table.
#include <benchmark/benchmark.h>

#include <string_view>

#include "calculator/calculator.hpp"
#include "console/keys.hpp"
#include "console/program_end.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace {

using quadcalc::Single;

void table_for(benchmark::State& state, float frequency, float elements) {
  quadcalc::start_reset();
  for (auto _ : state) {
    quadcalc::TableOutcome table = quadcalc::calculate_table(Single{frequency}, Single{elements});
    benchmark::DoNotOptimize(table);
  }
}

void BM_calculate_table_5_elements(benchmark::State& state) {
  table_for(state, 14.2f, 5.0f);
}
BENCHMARK(BM_calculate_table_5_elements);

// The most directors that fit on the screen, and the refusal of the next one.
void BM_calculate_table_20_elements(benchmark::State& state) {
  table_for(state, 144.0f, 20.0f);
}
BENCHMARK(BM_calculate_table_20_elements);

// The form and the table on the screen model, with the answers typed as keys, up to the table's
// last row.
void BM_calculation_pass_typed(benchmark::State& state) {
  constexpr std::string_view typed = "14.2\r5\r";
  quadcalc::set_input_source(nullptr);
  for (auto _ : state) {
    quadcalc::screen = quadcalc::TextScreen{};
    quadcalc::clear_key_queue();
    for (const char c : typed) quadcalc::push_key({static_cast<std::uint8_t>(c), 0});
    benchmark::DoNotOptimize(quadcalc::run_program(quadcalc::run_calculation_pass));
  }
}
BENCHMARK(BM_calculation_pass_typed);

}  // namespace
