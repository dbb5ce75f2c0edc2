#include "cli/check.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/command_line.hpp"
#include "cli/deck_options.hpp"
#include "cli/plots.hpp"
#include "nec/files.hpp"
#include "nec/session.hpp"

namespace quadcalc {

namespace {

struct CheckOptions {
  std::vector<std::string_view> numbers;
  NecOptions deck;
  bool ground_chosen = false;
  TableFormat format = TableFormat::text;
  LengthUnit unit = LengthUnit::cm;
  double z0_ohms = 50.0;
  double span_percent = 2.0;
  std::optional<std::string> svg_file;
  NecSettings nec;
};

void write_text(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

int fail(int status, const std::string& message) {
  write_text(STDERR_FILENO, "quadcalc: " + message + "\n");
  return status;
}

int usage_failure(const std::string& message) {
  write_text(STDERR_FILENO, "quadcalc: " + message + "\n" + usage_text());
  return status_usage;
}

bool is_option(std::string_view word) {
  return word.size() > 1 && word[0] == '-' &&
         !((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

std::optional<double> positive_number(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !(value > 0.0) ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Reads the words after "check"; an error message when they are not a check.
std::string read_check_options(const std::vector<std::string_view>& words, CheckOptions& options) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (!is_option(word)) {
      options.numbers.push_back(word);
      continue;
    }
    std::string error;
    switch (read_deck_option(words, i, options.deck, error)) {
      case DeckOptionRead::invalid:
        return error;
      case DeckOptionRead::taken:
        options.ground_chosen =
            options.ground_chosen || word == "--ground" || word == "--fast-ground";
        continue;
      case DeckOptionRead::not_a_deck_option:
        break;
    }
    static constexpr std::string_view valued[] = {"--format", "--units", "--z0",      "--span",
                                                  "--svg",    "--keep",  "--timeout", "--nec2c"};
    if (std::find(std::begin(valued), std::end(valued), word) == std::end(valued))
      return "unknown option " + std::string(word);
    if (i + 1 >= words.size()) return std::string(word) + " needs a value";
    const std::string_view value = words[++i];
    const std::string said = std::string(word) + " " + std::string(value) + ": ";
    if (word == "--format") {
      const auto named = table_format_named(value);
      if (!named) return said + "text, csv or json";
      options.format = *named;
    } else if (word == "--units") {
      const auto named = length_unit_named(value);
      if (!named) return said + "cm, mm, in or ft";
      options.unit = *named;
    } else if (word == "--z0") {
      const auto ohms = positive_number(value);
      if (!ohms) return said + "a line impedance in ohms, above 0";
      options.z0_ohms = *ohms;
    } else if (word == "--span") {
      const auto percent = positive_number(value);
      if (!percent || *percent > 50.0) return said + "a percentage above 0, at most 50";
      options.span_percent = *percent;
    } else if (word == "--timeout") {
      const auto seconds = positive_number(value);
      if (!seconds) return said + "a number of seconds above 0";
      options.nec.timeout_s = *seconds;
    } else if (value.empty()) {
      return std::string(word) + " needs a value";
    } else if (word == "--svg") {
      options.svg_file = std::string(value);
    } else if (word == "--keep") {
      options.nec.keep_directory = std::string(value);
    } else {
      options.nec.program = std::string(value);
    }
  }
  if (options.numbers.size() != 2) return "check needs FREQ and ELEMENTS";
  if (options.ground_chosen && !options.deck.height_m) return "a ground needs --height";
  return {};
}

}  // namespace

int run_check(const std::vector<std::string_view>& arguments) {
  CheckOptions options;
  if (const auto error = read_check_options(arguments, options); !error.empty())
    return usage_failure(error);
  const DesignOutcome design = calculate_design(options.numbers[0], options.numbers[1]);
  if (!design.error.empty())
    return design.usage_error ? usage_failure(design.error) : fail(status_failure, design.error);

  QuadDimensions quad = quad_dimensions(*design.input, design.table);
  NecOptions deck_options = options.deck;
  deck_options.sweep_fraction = options.span_percent / 100.0;
  const auto named =
      std::string(options.numbers[0]) + " MHz, " + std::string(options.numbers[1]) + " elements: ";
  const auto checked_model = check_model(quad, deck_options);
  if (!checked_model) return fail(status_failure, named + checked_model.failure().message);
  const Model& model = *checked_model;

  if (options.nec.keep_directory) {
    // Made before the runs, so that a directory that cannot be made costs no nec2c time.
    if (const int error = make_directories(*options.nec.keep_directory); error != 0)
      return fail(status_failure, "--keep " + *options.nec.keep_directory +
                                      ": cannot make the directory: " + std::strerror(error));
  }
  options.nec.parallel = available_cores();
  options.nec.show_progress = isatty(STDERR_FILENO) == 1;
  CheckFigures figures;
  int interrupted_by = 0;
  try {
    NecSession session(options.nec);
    // The deck as `quadcalc nec` writes it, among the kept files.
    if (options.nec.keep_directory)
      static_cast<void>(write_file_text(session.directory + "/quad.nec", model.deck.text));
    figures.nec2c_version = nec2c_version(session);
    const std::string version = figures.nec2c_version;
    const auto outputs = run_check_stages(session, model);
    if (!outputs) return fail(outputs.failure().status, named + outputs.failure().message);
    figures = check_figures(model, *outputs, options.z0_ohms);
    figures.nec2c_version = version;
  } catch (const NecFailure& failure) {
    const int status = failure.kind == NecFailureKind::not_installed ? status_nec2c_missing
                       : failure.kind == NecFailureKind::timed_out   ? status_timed_out
                                                                     : status_nec2c_failed;
    return fail(status, failure.what());
  } catch (const NecInterrupted& interruption) {
    interrupted_by = interruption.signal_number;
  } catch (const std::exception& error) {
    // Caught here, so that the session's destructor ends nec2c and removes the files.
    return fail(status_failure, error.what());
  }
  if (interrupted_by != 0) {
    // The session is closed: its children are ended and its directory is gone.
    std::signal(interrupted_by, SIG_DFL);
    std::raise(interrupted_by);
    return 128 + interrupted_by;
  }

  if (options.svg_file) {
    if (write_file_text(*options.svg_file, check_svg(figures)) != 0)
      return fail(status_failure, "cannot write " + *options.svg_file);
  }
  int plot_width = 0;
  if (options.format == TableFormat::text && isatty(STDOUT_FILENO) == 1) {
    winsize size{};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    plot_width = text_plot_width(sized ? std::optional<int>(size.ws_col) : std::nullopt);
  }
  const std::string report =
      format_check(figures, *design.input, design.table, options.format, options.unit, plot_width);
  std::size_t done = 0;
  while (done < report.size()) {
    const ssize_t written = ::write(STDOUT_FILENO, report.data() + done, report.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      return fail(status_failure, std::string("cannot write the report: ") + std::strerror(errno));
    done += static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace quadcalc
