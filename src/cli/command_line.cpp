#include "cli/command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/check.hpp"
#include "cli/deck_options.hpp"
#include "cli/table.hpp"
#include "design/quad_model.hpp"

namespace quadcalc {
namespace {

constexpr std::string_view version_text = "quadcalc 1.0.0\n";

constexpr std::string_view usage =
    "Usage: quadcalc\n"
    "       quadcalc table FREQ ELEMENTS [--format text|csv|json]\n"
    "                                    [--units cm|mm|in|ft]\n"
    "       quadcalc nec FREQ ELEMENTS [deck options] > quad.nec\n"
    "       quadcalc check FREQ ELEMENTS [deck options] [check options]\n"
    "       quadcalc --help | --version\n"
    "\n"
    "Cubical-quad antenna calculator. Without arguments it is the interactive\n"
    "calculator: press a key after the introduction, type the frequency in MHz\n"
    "(about 0.98 and up) and the number of elements (up to 19, that is at most 17\n"
    "directors), each ended with Enter (Backspace takes back a character, Esc the\n"
    "line), and read the loop lengths, the center-to-corner values and the spacings\n"
    "on the boom in whole centimetres. At \"New Calculation (Y/N) :\" press Y to\n"
    "calculate again or N to leave; Ctrl+C is an ordinary key inside the program.\n"
    "\n"
    "Without a terminal it reads the keys from standard input and writes the final\n"
    "screen as text:  printf 'x144.3\\r5\\rn' | quadcalc | cat\n"
    "\n"
    "  table   the same table for scripts, with each loop's side (loop / 4)\n"
    "  nec     the quad as a NEC-2 input deck: reflector at X = 0, boom along +X\n"
    "  check   the deck run through nec2c: impedance, SWR, gain, front-to-back\n"
    "\n"
    "Deck options (nec, check):\n"
    "  --shape square|diamond   a loop on its side (the default) or on a corner\n"
    "  --wire-diameter MM       the wire's diameter in millimetres (default 2)\n"
    "  --segments N             segments per side, odd (default about lambda/40)\n"
    "  --height M               the boom's height over ground (default free space)\n"
    "  --ground average|poor|good|perfect   the ground under it (default average)\n"
    "  --fast-ground            reflection coefficients in place of Sommerfeld\n"
    "\n"
    "Check options:\n"
    "  --z0 OHMS                the line's impedance for SWR and match (default 50)\n"
    "  --span PERCENT           the sweep around FREQ, +- this (default 2)\n"
    "  --format text|json|csv   the report's form (default text)\n"
    "  --units cm|mm|in|ft      the build sheet's and the advice's unit (default cm)\n"
    "  --svg FILE               draw the SWR curve and the pattern as an SVG picture\n"
    "  --keep DIR               keep every deck and nec2c output in DIR\n"
    "  --timeout S              give up after S seconds\n"
    "  --nec2c PATH             the nec2c program to run (default: nec2c in PATH)\n"
    "\n"
    "Exit status: 0 done, 1 the calculation or the output failed, 2 a usage error;\n"
    "check also 3 nec2c cannot be run, 4 nec2c failed, 5 the timeout.\n";

CommandOutcome usage_error(const std::string& message) {
  return {status_usage, {}, "quadcalc: " + message + "\n" + std::string(usage)};
}

CommandOutcome failure(const std::string& message) {
  return {status_failure, {}, "quadcalc: " + message + "\n"};
}

// A word that starts with a minus and then a digit or a point is a negative number, not an
// option, so "table -14.2 5" reaches the calculation.
bool is_option(std::string_view word) {
  return word.size() > 1 && word[0] == '-' &&
         !((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

CommandOutcome design_failure(const DesignOutcome& design) {
  return design.usage_error ? usage_error(design.error) : failure(design.error);
}

CommandOutcome run_table(const std::vector<std::string_view>& words) {
  TableFormat format = TableFormat::text;
  LengthUnit unit = LengthUnit::cm;
  std::vector<std::string_view> numbers;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!is_option(word)) {
      numbers.push_back(word);
      continue;
    }
    if (word != "--format" && word != "--units")
      return usage_error("unknown option " + std::string(word));
    if (i + 1 >= words.size()) return usage_error(std::string(word) + " needs a value");
    const std::string_view value = words[++i];
    if (word == "--format") {
      const std::optional<TableFormat> named = table_format_named(value);
      if (!named) return usage_error("--format " + std::string(value) + ": text, csv or json");
      format = *named;
    } else {
      const std::optional<LengthUnit> named = length_unit_named(value);
      if (!named) return usage_error("--units " + std::string(value) + ": cm, mm, in or ft");
      unit = *named;
    }
  }
  if (numbers.size() != 2) return usage_error("table needs FREQ and ELEMENTS");
  const DesignOutcome design = calculate_design(numbers[0], numbers[1]);
  if (!design.error.empty()) return design_failure(design);
  return {0, format_table(*design.input, design.table, format, unit), {}};
}

CommandOutcome run_nec(const std::vector<std::string_view>& words) {
  NecOptions options;
  bool ground_chosen = false;
  std::vector<std::string_view> numbers;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!is_option(words[i])) {
      numbers.push_back(words[i]);
      continue;
    }
    std::string error;
    const std::string_view word = words[i];
    switch (read_deck_option(words, i, options, error)) {
      case DeckOptionRead::not_a_deck_option:
        return usage_error("unknown option " + std::string(word));
      case DeckOptionRead::invalid:
        return usage_error(error);
      case DeckOptionRead::taken:
        ground_chosen = ground_chosen || word == "--ground" || word == "--fast-ground";
        break;
    }
  }
  if (numbers.size() != 2) return usage_error("nec needs FREQ and ELEMENTS");
  if (ground_chosen && !options.height_m) return usage_error("a ground needs --height");
  const DesignOutcome design = calculate_design(numbers[0], numbers[1]);
  if (!design.error.empty()) return design_failure(design);
  const auto deck = make_nec_deck(quad_dimensions(*design.input, design.table), options);
  if (!deck) {
    return failure(std::string(numbers[0]) + " MHz, " + std::string(numbers[1]) +
                   " elements: " + deck.failure().message);
  }
  return {0, deck->text, {}};
}

// One write() loop per stream: a short write goes on, an interrupted one is retried.
bool write_all(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string usage_text() {
  return std::string(usage);
}

CommandOutcome run_command_words(const std::vector<std::string_view>& arguments) {
  const std::string_view first = arguments.front();
  const std::vector<std::string_view> rest(arguments.begin() + 1, arguments.end());
  if (first == "--help" || first == "-h" || first == "--version" || first == "-V") {
    if (!rest.empty()) return usage_error("unexpected argument " + std::string(rest.front()));
    if (first == "--version" || first == "-V") return {0, std::string(version_text), {}};
    return {0, std::string(usage), {}};
  }
  if (first == "table") return run_table(rest);
  if (first == "nec") return run_nec(rest);
  return usage_error("unknown argument " + std::string(first));
}

int run_command_line(const std::vector<std::string_view>& arguments) {
  // The design check writes as it goes (its progress, nec2c's messages) and can end by a
  // signal, so it runs on the streams itself.
  if (arguments.front() == "check")
    return run_check(std::vector<std::string_view>(arguments.begin() + 1, arguments.end()));
  const CommandOutcome outcome = run_command_words(arguments);
  if (!write_all(STDOUT_FILENO, outcome.standard_output)) {
    write_all(STDERR_FILENO,
              std::string("quadcalc: cannot write the output: ") + std::strerror(errno) + "\n");
    return status_failure;
  }
  write_all(STDERR_FILENO, outcome.standard_error);
  return outcome.status;
}

}  // namespace quadcalc
