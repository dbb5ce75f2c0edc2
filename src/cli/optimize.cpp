#include "cli/optimize.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "cli/command_line.hpp"
#include "cli/deck_options.hpp"
#include "design/build_sheet.hpp"
#include "nec/cards.hpp"
#include "nec/files.hpp"

namespace quadcalc {

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// The search's method for measuring the others against it; the manual says why BOBYQA.
constexpr const char* method_variable = "QUADCALC_SEARCH_METHOD";

struct OptimizeOptions {
  std::vector<std::string_view> numbers;
  NecOptions deck;
  bool ground_chosen = false;
  double z0_ohms = 50.0;
  double span_percent = 0.5;
  OptimizeGoal goal = OptimizeGoal::balanced;
  std::optional<double> max_boom_m;
  bool keep_spacing = false;
  LengthUnit unit = LengthUnit::cm;
  TableFormat format = TableFormat::text;
  std::optional<std::string> svg_file;
  NecSettings nec;
};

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

int fail(const Failure& failure) {
  write_all(STDERR_FILENO, "quadcalc: " + failure.message + "\n");
  return failure.status;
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

// Reads the words after "optimize"; an error message when they are not an optimization. One
// entry per option, as the command line's table will hold them.
std::string read_optimize_options(const std::vector<std::string_view>& words,
                                  OptimizeOptions& options) {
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
    if (word == "--keep-spacing") {
      options.keep_spacing = true;
      continue;
    }
    static constexpr std::string_view valued[] = {"--z0",       "--span",    "--goal",
                                                  "--max-boom", "--units",   "--format",
                                                  "--svg",      "--timeout", "--nec2c"};
    if (std::find(std::begin(valued), std::end(valued), word) == std::end(valued))
      return "unknown option " + std::string(word);
    if (i + 1 >= words.size()) return std::string(word) + " needs a value";
    const std::string_view value = words[++i];
    const std::string said = std::string(word) + " " + std::string(value) + ": ";
    const auto number = positive_number(value);
    if (word == "--z0") {
      if (!number) return said + "a line impedance in ohms, above 0";
      options.z0_ohms = *number;
    } else if (word == "--span") {
      if (!number || *number > 5.0) return said + "a percentage above 0, at most 5";
      options.span_percent = *number;
    } else if (word == "--goal") {
      const auto goal = optimize_goal_named(value);
      if (!goal) return said + "gain, fb, swr or balanced";
      options.goal = *goal;
    } else if (word == "--max-boom") {
      if (!number) return said + "a boom length in metres, above 0";
      options.max_boom_m = *number;
    } else if (word == "--units") {
      const auto unit = length_unit_named(value);
      if (!unit) return said + "cm, mm, in or ft";
      options.unit = *unit;
    } else if (word == "--format") {
      const auto format = table_format_named(value);
      if (!format) return said + "text, csv or json";
      options.format = *format;
    } else if (word == "--timeout") {
      if (!number) return said + "a number of seconds above 0";
      options.nec.timeout_s = *number;
    } else if (value.empty()) {
      return std::string(word) + " needs a value";
    } else if (word == "--svg") {
      options.svg_file = std::string(value);
    } else {
      options.nec.program = std::string(value);
    }
  }
  if (options.numbers.size() != 2) return "optimize needs FREQ and ELEMENTS";
  if (options.ground_chosen && !options.deck.height_m) return "a ground needs --height";
  return {};
}

// ---- The figures of a checked design ----

std::string shortest(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string impedance_text(std::complex<double> z) {
  return fixed(z.real(), 1) + (z.imag() < 0 ? " - j" : " + j") + fixed(std::abs(z.imag()), 1);
}

std::string swr_text(double value) {
  return std::isfinite(value) ? fixed(value, 2) : "inf";
}

std::string band_text(const std::optional<Band>& band) {
  if (!band) return "none in the sweep";
  return (band->low_open ? "<" : "") + fixed(band->low, 3) + "-" + (band->high_open ? ">" : "") +
         fixed(band->high, 3) + " (" + fixed(band->width() * 1000.0, 0) + " kHz)";
}

std::string match_text(const MatchAdvice& match) {
  return match.direct ? "direct" : "1/4 wave " + fixed(match.quarter_wave_ohms, 1) + " ohms";
}

struct Compared {
  const CheckFigures* figures;
  MatchAdvice match;
  double matched_swr = 0.0;
  std::optional<Band> matched_band;
};

Compared compared(const CheckFigures& figures) {
  Compared c{&figures, match_advice(figures.feed, figures.z0_ohms), 0.0, {}};
  c.matched_swr = matched_swr(figures.feed, c.match, figures.z0_ohms);
  c.matched_band = band_at_most(matched_swr_curve(figures), swr_band_limit);
  return c;
}

std::string resonance_text(const CheckFigures& figures) {
  if (!figures.feed_resonance_mhz) return "none in the search";
  const double off = (*figures.feed_resonance_mhz / figures.frequency_mhz - 1.0) * 100.0;
  return fixed(*figures.feed_resonance_mhz, 3) + " MHz (" + (off >= 0 ? "+" : "") + fixed(off, 2) +
         " %)";
}

Json band_json(const std::optional<Band>& band) {
  if (!band) return nullptr;
  return Json{{"low_mhz", std::round(band->low * 1e4) / 1e4},
              {"high_mhz", std::round(band->high * 1e4) / 1e4},
              {"low_open", band->low_open},
              {"high_open", band->high_open},
              {"width_khz", std::round(band->width() * 1e4) / 10.0}};
}

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

Json figures_json(const Compared& c) {
  const CheckFigures& f = *c.figures;
  Json json{{"feed_r_ohms", rounded(f.feed.real(), 2)},
            {"feed_x_ohms", rounded(f.feed.imag(), 2)},
            {"swr_z0", rounded(swr(f.feed, f.z0_ohms), 3)},
            {"match", c.match.direct ? "direct" : "quarter-wave"},
            {"quarter_wave_ohms",
             c.match.direct ? Json(nullptr) : Json(rounded(c.match.quarter_wave_ohms, 2))},
            {"matched_swr", rounded(c.matched_swr, 3)},
            {"gain_dbi", rounded(f.gain_dbi, 2)},
            {"front_to_back_db", rounded(f.front_to_back_db, 2)},
            {"front_to_back_band", band_json(f.front_to_back_band)},
            {"matched_swr_band", band_json(c.matched_band)},
            {"swr_band", band_json(f.swr_band)}};
  json["feed_resonance_mhz"] =
      f.feed_resonance_mhz ? Json(rounded(*f.feed_resonance_mhz, 4)) : Json(nullptr);
  json["best_front_to_back_db"] = rounded(f.best_front_to_back.y, 2);
  json["best_front_to_back_mhz"] = rounded(f.best_front_to_back.x, 4);
  return json;
}

// ---- The report ----

struct Report {
  const DesignInput* input;
  TableOutcome table_sheet;
  TableOutcome optimized_sheet;
  CheckFigures table;
  CheckFigures optimized;
  OptimizeResult result;
  const OptimizeOptions* options;
  SearchMethod method;
  std::size_t variables = 0;
  double seconds = 0.0;
};

std::string search_text(const Report& r) {
  const int evaluations = r.result.search_evaluations + r.result.grid_evaluations + 1;
  return std::to_string(r.variables) + " lengths by " + search_method_name(r.method) + ": " +
         std::to_string(r.result.search_evaluations) + " evaluations, then " +
         std::to_string(r.result.grid_evaluations) + " on the " +
         (r.options->unit == LengthUnit::mm ? "1 mm" : "1 cm") + " grid, in " +
         fixed(r.seconds, 1) + " s (" + fixed(r.seconds * 1000.0 / evaluations, 0) +
         " ms an evaluation, the checks included)";
}

std::string text_report(const Report& r) {
  const Compared table = compared(r.table), optimized = compared(r.optimized);
  std::string out = "Optimized " + std::to_string(r.table.elements) + "-element quad for " +
                    r.input->frequency_text + " MHz, goal " + optimize_goal_name(r.options->goal) +
                    "\nModel: " + r.table.model + "\nEngine: " + r.table.nec2c_version +
                    "\n\nBuild sheet\n";
  out += format_table(*r.input, r.optimized_sheet, TableFormat::text, r.options->unit);
  const auto row = [&](const std::string& label, const std::string& a, const std::string& b) {
    std::string line = "  " + label;
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    line += a;
    line.resize(std::max<std::size_t>(line.size() + 1, 54), ' ');
    out += line + b + "\n";
  };
  const std::string z0 = fixed(r.options->z0_ohms, 0);
  out += "\n";
  row("", "Table", "Optimized");
  out += "At " + fixed(r.table.frequency_mhz, 3) + " MHz\n";
  row("Feed impedance", impedance_text(r.table.feed), impedance_text(r.optimized.feed));
  row("SWR on " + z0 + " ohms", swr_text(swr(r.table.feed, r.options->z0_ohms)),
      swr_text(swr(r.optimized.feed, r.options->z0_ohms)));
  row("Match", match_text(table.match), match_text(optimized.match));
  row("SWR with the match", swr_text(table.matched_swr), swr_text(optimized.matched_swr));
  row("Forward gain", fixed(r.table.gain_dbi, 2) + " dBi", fixed(r.optimized.gain_dbi, 2) + " dBi");
  row("Front to back", fixed(r.table.front_to_back_db, 1) + " dB",
      fixed(r.optimized.front_to_back_db, 1) + " dB");
  out += "Over " + fixed(r.table.frequency_mhz * (1 - r.table.span_fraction), 3) + " to " +
         fixed(r.table.frequency_mhz * (1 + r.table.span_fraction), 3) + " MHz\n";
  row("F/B 20 dB or more", band_text(r.table.front_to_back_band),
      band_text(r.optimized.front_to_back_band));
  row("SWR 2:1 with the match", band_text(table.matched_band), band_text(optimized.matched_band));
  out += "Where it is tuned (searched over +-" + fixed(r.table.search_fraction * 100, 0) + " %)\n";
  row("Feed resonant (X = 0)", resonance_text(r.table), resonance_text(r.optimized));
  row("Best front to back",
      fixed(r.table.best_front_to_back.y, 1) + " dB at " + fixed(r.table.best_front_to_back.x, 3),
      fixed(r.optimized.best_front_to_back.y, 1) + " dB at " +
          fixed(r.optimized.best_front_to_back.x, 3));
  out += "\nSearched " + search_text(r) + "\n";
  return out;
}

std::string json_report(const Report& r) {
  Json json =
      Json::parse(format_table(*r.input, r.optimized_sheet, TableFormat::json, r.options->unit));
  json["goal"] = optimize_goal_name(r.options->goal);
  json["model"] = r.table.model;
  json["nec2c"] = r.table.nec2c_version;
  json["z0_ohms"] = r.options->z0_ohms;
  json["span_percent"] = r.options->span_percent;
  Json table_sheet =
      Json::parse(format_table(*r.input, r.table_sheet, TableFormat::json, r.options->unit));
  json["table"] = Json{{"elements", table_sheet["elements"]},
                       {"boom", table_sheet["boom"]},
                       {"figures", figures_json(compared(r.table))}};
  json["optimized"] = Json{{"figures", figures_json(compared(r.optimized))}};
  json["search"] = Json{{"method", search_method_name(r.method)},
                        {"variables", r.variables},
                        {"evaluations", r.result.search_evaluations},
                        {"grid_evaluations", r.result.grid_evaluations},
                        {"table_goal", rounded(r.result.table_terms.total, 4)},
                        {"goal", rounded(r.result.rounded_terms.total, 4)},
                        {"seconds", rounded(r.seconds, 2)}};
  return json.dump(2) + "\n";
}

// The build sheet as the table's CSV, then the figures side by side; nothing that depends on
// the machine's speed, so that the same inputs give the same bytes.
std::string csv_report(const Report& r) {
  std::string out = format_table(*r.input, r.optimized_sheet, TableFormat::csv, r.options->unit);
  const Json a = figures_json(compared(r.table)), b = figures_json(compared(r.optimized));
  out += "\nfigure,table,optimized\n";
  for (const auto& [key, value] : a.items()) {
    if (value.is_object() || b[key].is_object()) continue;
    const auto cell = [](const Json& v) {
      return v.is_null() ? std::string() : v.is_string() ? v.get<std::string>() : v.dump();
    };
    out += key + "," + cell(value) + "," + cell(b[key]) + "\n";
  }
  out += "evaluations," + std::to_string(r.result.search_evaluations + r.result.grid_evaluations) +
         ",\n";
  return out;
}

// ---- Running it ----

Model checked_model(const QuadDimensions& quad, const NecOptions& options) {
  Model model;
  model.quad = quad;
  model.options = options;
  const auto deck = make_nec_deck(quad, options);
  if (!deck.deck) throw ModelError(deck.error);
  model.deck = *deck.deck;
  model.structure = structure_of(model.deck.text);
  return model;
}

void show_progress(const OptimizeProgress& progress, Clock::time_point started) {
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  write_all(STDERR_FILENO, "\rquadcalc: optimize: " + std::to_string(progress.evaluations) +
                               " evaluations, best goal " + fixed(progress.best_goal, 3) + ", " +
                               fixed(seconds, 1) + " s\033[K");
}

}  // namespace

Curve matched_swr_curve(const CheckFigures& figures) {
  const MatchAdvice match = match_advice(figures.feed, figures.z0_ohms);
  Curve curve;
  for (const auto& sample : figures.sweep)
    curve.push_back({sample.frequency_mhz, matched_swr(sample.feed, match, figures.z0_ohms)});
  return curve;
}

namespace {

// The search asked for by the options, on the table's design, or why it cannot be.
Outcome<OptimizeRequest> optimize_request(const OptimizeOptions& options,
                                          const DesignOutcome& design, const std::string& named) {
  OptimizeRequest request;
  request.table = quad_dimensions(*design.input, design.table);
  if (request.table.loop_cm.size() < 2)
    return Failure{status_failure, named + "a quad to optimize has two elements or more"};
  request.options = options.deck;
  const auto table_deck = make_nec_deck(request.table, request.options);
  if (!table_deck.deck) return Failure{status_failure, named + table_deck.error};
  // Every candidate is meshed as the table's driver is, so that only the lengths change.
  request.options.segments_per_side = table_deck.deck->segments_per_side;
  request.z0_ohms = options.z0_ohms;
  request.span_fraction = options.span_percent / 100.0;
  request.goal = options.goal;
  request.keep_spacing = options.keep_spacing;
  request.resolution_cm = options.unit == LengthUnit::mm ? 0.1 : 1.0;
  if (options.max_boom_m) {
    request.max_boom_cm = *options.max_boom_m * 100.0;
    const double least = least_spacing_wavelengths * 29979.2458 / request.table.frequency_mhz *
                         static_cast<double>(request.table.spacing_cm.size());
    if (*request.max_boom_cm < least)
      return Failure{status_usage, "--max-boom " + shortest(*options.max_boom_m) + ": at least " +
                                       fixed(least / 100.0, 2) + " m, 0.05 wavelength a spacing"};
  }
  if (const char* named_method = std::getenv(method_variable); named_method != nullptr) {
    const auto chosen = search_method_named(named_method);
    if (!chosen)
      return Failure{status_usage, std::string(method_variable) + "=" + named_method +
                                       ": bobyqa, cobyla, subplex or nelder-mead"};
    request.limits.method = *chosen;
  }
  if (options.svg_file) {
    // Checked before the first run, so that a picture that cannot be written costs no search.
    const auto slash = options.svg_file->rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : options.svg_file->substr(0, slash + 1);
    if (::access(folder.c_str(), W_OK) != 0)
      return Failure{status_failure, "--svg " + *options.svg_file + ": " + std::strerror(errno)};
  }
  return request;
}

// The search and the two checks in one session. A signal that ends the session leaves its
// number in interrupted_by, once the session's children and files are gone.
Checked search_and_check(Report& report, const OptimizeOptions& options,
                         const OptimizeRequest& request, const std::string& named,
                         int& interrupted_by) {
  const bool show = isatty(STDERR_FILENO) == 1;
  const auto erase = [&] {
    if (show) write_all(STDERR_FILENO, "\r\033[K");
  };
  const auto started = Clock::now();
  try {
    NecSettings settings = options.nec;
    settings.parallel = available_cores();
    NecSession session(settings);
    const std::string version = nec2c_version(session);
    auto last_shown = started;
    report.result = optimize_design(session, request, [&](const OptimizeProgress& progress) {
      if (!show || Clock::now() - last_shown < std::chrono::milliseconds(100)) return;
      last_shown = Clock::now();
      show_progress(progress, started);
    });
    if (show) write_all(STDERR_FILENO, "\rquadcalc: optimize: checking both designs\033[K");
    // The check's own sweep, so that the bands compare with `quadcalc check`.
    NecOptions check_options = request.options;
    check_options.sweep_fraction = NecOptions{}.sweep_fraction;
    report.table =
        compute_figures(session, checked_model(request.table, check_options), options.z0_ohms);
    report.optimized = compute_figures(session, checked_model(report.result.rounded, check_options),
                                       options.z0_ohms);
    report.table.nec2c_version = report.optimized.nec2c_version = version;
  } catch (const NecFailure& failure) {
    erase();
    return Failure{failure.kind == NecFailureKind::not_installed ? status_nec2c_missing
                   : failure.kind == NecFailureKind::timed_out   ? status_timed_out
                                                                 : status_nec2c_failed,
                   failure.what()};
  } catch (const ModelError& error) {
    erase();
    return Failure{status_failure, named + error.what()};
  } catch (const NecInterrupted& interruption) {
    interrupted_by = interruption.signal_number;
  }
  erase();
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return Done{};
}

}  // namespace

int run_optimize(const std::vector<std::string_view>& arguments) {
  OptimizeOptions options;
  if (const auto error = read_optimize_options(arguments, options); !error.empty()) {
    write_all(STDERR_FILENO, "quadcalc: " + error + "\n" + usage_text());
    return status_usage;
  }
  const DesignOutcome design = calculate_design(options.numbers[0], options.numbers[1]);
  if (!design.error.empty()) {
    if (!design.usage_error) return fail({status_failure, design.error});
    write_all(STDERR_FILENO, "quadcalc: " + design.error + "\n" + usage_text());
    return status_usage;
  }
  const std::string named =
      std::string(options.numbers[0]) + " MHz, " + std::string(options.numbers[1]) + " elements: ";
  const Outcome<OptimizeRequest> request = optimize_request(options, design, named);
  if (!request) return fail(request.failure());

  Report report{&*design.input,
                design.table,
                {},
                {},
                {},
                {},
                &options,
                request->limits.method,
                design_variables(*request).size(),
                0.0};
  int interrupted_by = 0;
  const Checked searched = search_and_check(report, options, *request, named, interrupted_by);
  if (interrupted_by != 0) {
    std::signal(interrupted_by, SIG_DFL);
    std::raise(interrupted_by);
    return 128 + interrupted_by;
  }
  if (!searched) return fail(searched.failure());
  report.optimized_sheet = sheet_table(report.result.rounded, request->resolution_cm);

  if (options.svg_file) {
    const int error =
        write_file_text(*options.svg_file, optimize_svg(report.table, report.optimized));
    if (error != 0)
      return fail(
          {status_failure, "cannot write " + *options.svg_file + ": " + std::strerror(error)});
  }
  const std::string text = options.format == TableFormat::json  ? json_report(report)
                           : options.format == TableFormat::csv ? csv_report(report)
                                                                : text_report(report);
  if (!write_all(STDOUT_FILENO, text))
    return fail({status_failure, std::string("cannot write the report: ") + std::strerror(errno)});
  return 0;
}

}  // namespace quadcalc
