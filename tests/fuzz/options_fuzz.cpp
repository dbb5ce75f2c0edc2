// Arbitrary words through the command line's option reader and its table and nec subcommands.
//
// The bytes are the words, each ended by a NUL; the first word names the subcommand. check,
// optimize, multiband, tolerance and tune are read only as far as their options, so that no
// nec2c runs: --help is added to their words twice, since the last word may be an option that
// takes the first as its value (check 14e2 5 --nec2c --help would run a program named --help),
// and one with "--" (after which --help is an operand) is left out. Every run ends with a status
// the usage promises; a usage error is its line (with as many more as the words it names hold) and
// the pointer to --help; a failure writes nothing on standard output; and every operand the reader
// gives back is one of the words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/options.hpp"
#include "runtime/run_control.hpp"

namespace {

std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back().push_back(static_cast<char>(data[i]));
    }
  }
  return words;
}

// newlines: how many the words hold, which a message that names a word may repeat.
void check_outcome(const quadcalc::CommandOutcome& outcome, std::size_t newlines) {
  constexpr std::string_view pointer = "Try 'quadcalc --help' for more information.\n";
  if (outcome.status != 0 && outcome.status != quadcalc::status_failure &&
      outcome.status != quadcalc::status_usage)
    std::abort();
  if (outcome.status != 0 && !outcome.standard_output.empty()) std::abort();
  if (outcome.status == 0 && !outcome.standard_error.empty()) std::abort();
  if (outcome.status == quadcalc::status_usage) {
    const std::string& error = outcome.standard_error;
    if (!error.starts_with("quadcalc: ") || !error.ends_with(pointer)) std::abort();
    if (static_cast<std::size_t>(std::count(error.begin(), error.end(), '\n')) > 2 + newlines)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quadcalc::start_reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = words_of(data, size);
  const std::vector<std::string_view> views(words.begin(), words.end());

  static constexpr const quadcalc::OptionGroup* groups[] = {
      &quadcalc::output_options, &quadcalc::deck_options,     &quadcalc::check_options,
      &quadcalc::run_options,    &quadcalc::optimize_options, &quadcalc::design_file_options,
      &quadcalc::tune_options};
  const std::vector<std::string_view> after_name(views.begin() + 1, views.end());
  const quadcalc::Outcome<quadcalc::CommandOptions> read =
      quadcalc::read_options(after_name, groups);
  if (read) {
    for (const std::string_view operand : read->words.operands) {
      bool found = false;
      for (const std::string_view word : after_name) found = found || word.data() == operand.data();
      if (!found) std::abort();
    }
  } else if (read.failure().status != quadcalc::status_usage) {
    std::abort();
  }

  static constexpr std::string_view running_nec2c[] = {"check", "optimize", "multiband",
                                                       "tolerance", "tune"};
  if (std::find(std::begin(running_nec2c), std::end(running_nec2c), words.front()) !=
      std::end(running_nec2c)) {
    // After "--" a --help would be an operand, and the check would run.
    for (const std::string& word : words)
      if (word == "--") return 0;
    words.insert(words.end(), 2, "--help");
  }
  const std::vector<std::string_view> arguments(words.begin(), words.end());
  std::size_t newlines = 0;
  for (const std::string& word : words)
    newlines += static_cast<std::size_t>(std::count(word.begin(), word.end(), '\n'));
  check_outcome(quadcalc::run_command_words(arguments), newlines);
  return 0;
}
