/*
 * Runs a search over a quad's lengths in one nec2c session and reports the table's design beside
 * the optimized one as text, JSON or CSV, with an SVG picture on request. run_optimize settles
 * what can fail cheaply first (span, design, request, output paths), then lets run_search fill a
 * Report that the three writers only read. Within the session the search comes first, then both
 * designs go through the same check, so their figures differ only by the lengths. The matched
 * figures are derived from each design's feed through design_match_of, which the text, JSON and
 * CSV reports reach by way of compared().
 */
#include "cli/optimize.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/check.hpp"
#include "cli/match_text.hpp"
#include "cli/report_text.hpp"
#include "cli/search_progress.hpp"
#include "cli/session_run.hpp"
#include "cli/writes.hpp"
#include "design/build_sheet.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

using Clock = std::chrono::steady_clock;

// The search's method for measuring the others against it; the manual says why BOBYQA.
constexpr const char* method_variable = "QUADCALC_SEARCH_METHOD";

// The SWR is weighed over F +- this percent unless --span says otherwise; at most the most.
constexpr double optimize_span_percent = 0.5;
constexpr double most_optimize_span_percent = 5.0;

// Writes a number with up to six significant digits and no trailing zeros, so 5.0 reads "5" and
// 0.25 reads "0.25". The usage errors echo an option's value through it, close to how it was
// typed.
std::string shortest(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A closed band from 14.1 to 14.25 reads "14.100-14.250 (150 kHz)". An open low edge puts "<"
// before the first number, and an open high edge puts ">" before the second, which is why that
// separator looks like an arrow. The edges and the width are in MHz, hence the factor 1000 for
// kHz.
std::string band_text(const std::optional<Band>& band) {
  if (!band) return "none in the sweep";
  std::string text = band->low_open ? "<" : "";
  text += fixed(band->low, 3);
  text += band->high_open ? "->" : "-";
  text += fixed(band->high, 3) + " (" + fixed(band->width() * 1000.0, 0) + " kHz)";
  return text;
}

// A design's figures with what is derived from them for the reports. It points at the figures
// without owning or copying them, so the CheckFigures given to compared() must outlive it; here
// they are members of the Report.
struct Compared {
  const CheckFigures* figures;
  RealMatch match;  // for the design's own feed at F
  std::optional<Band> matched_band;
};

// The band is taken from the SWR curve through the same match that is stored here, since
// matched_swr_curve works the match out again from the same figures.
Compared compared(const CheckFigures& figures) {
  Compared c{&figures, design_match_of(figures), {}};
  c.matched_band = band_at_most(matched_swr_curve(figures), swr_band_limit);
  return c;
}

// Gives the resonance and its offset from the design frequency in percent: 14.171 MHz for a design
// at 14.1 MHz is 14.171 / 14.1 - 1, which reads "14.171 MHz (+0.50 %)".
std::string resonance_text(const CheckFigures& figures) {
  if (!figures.feed_resonance_mhz) return "none in the search";
  const double off = (*figures.feed_resonance_mhz / figures.frequency_mhz - 1.0) * 100.0;
  // An offset that rounds to nothing reads +0.00, whichever side of zero it lies.
  std::string text = fixed(*figures.feed_resonance_mhz, 3) + " MHz (";
  const std::string percent = fixed(off, 2);
  text += percent == "-0.00" ? "+0.00" : (off >= 0 ? "+" : "") + percent;
  text += " %)";
  return text;
}

// Edges are rounded to 0.0001 MHz and the width to 0.1 kHz: a width of 0.15234 MHz times 1e4
// rounds to 1523, and a tenth of that is 152.3 kHz. No band becomes a JSON null, so the key is
// still present.
Json band_json(const std::optional<Band>& band) {
  if (!band) return nullptr;
  return Json{{"low_mhz", std::round(band->low * 1e4) / 1e4},
              {"high_mhz", std::round(band->high * 1e4) / 1e4},
              {"low_open", band->low_open},
              {"high_open", band->high_open},
              {"width_khz", std::round(band->width() * 1e4) / 10.0}};
}

// Used for both designs by the JSON and the CSV report. It writes the same keys whatever is
// missing, with null for an absent value, and csv_report relies on that when it looks up one
// design's keys in the other.
Json figures_json(const Compared& c) {
  const CheckFigures& f = *c.figures;
  Json json{{"feed_r_ohms", rounded(f.feed.real(), 2)},
            {"feed_x_ohms", rounded(f.feed.imag(), 2)},
            {"swr_z0", rounded(swr(f.feed, f.line.z0_ohms), 3)},
            {"match", match_short(c.match)},
            {"matched_swr", rounded(c.match.swr, 3)},
            {"gain_dbi", rounded(f.gain_dbi, 2)},
            {"efficiency_percent",
             f.efficiency ? Json(rounded(*f.efficiency * 100.0, 2)) : Json(nullptr)},
            {"front_to_back_db", rounded(f.front_to_back_db, 2)},
            {"front_to_back_band", band_json(f.front_to_back_band)},
            {"matched_swr_band", band_json(c.matched_band)},
            {"swr_band", band_json(f.swr_band)}};
  // Both branches are made Json explicitly because a number and nullptr have no common type for
  // the conditional operator.
  json["feed_resonance_mhz"] =
      f.feed_resonance_mhz ? Json(rounded(*f.feed_resonance_mhz, 4)) : Json(nullptr);
  json["best_front_to_back_db"] = rounded(f.best_front_to_back.y, 2);
  json["best_front_to_back_mhz"] = rounded(f.best_front_to_back.x, 4);
  json["match_to_cut"] = match_json(c.match);
  return json;
}

// Everything the writers need, filled in stages: run_optimize sets the inputs and the table's
// sheet, search_and_check the result, both sets of figures and the time, and run_optimize the
// optimized sheet last. The two pointers are borrowed and must outlive the report. It is
// initialized by position, so a field added or moved here must be matched in run_optimize.
struct Report {
  const DesignInput* input;
  TableOutcome table_sheet;
  TableOutcome optimized_sheet;
  CheckFigures table;
  CheckFigures optimized;
  OptimizeResult result;
  LengthUnit unit;
  OptimizeGoal goal;
  const ModelOptions* deck;  // as the command line gives it
  FeedLine line;
  double span_percent = optimize_span_percent;
  SearchMethod method;
  std::size_t variables = 0;
  double seconds = 0.0;
};

// The one added to the counts keeps the divisor above zero. With 180 search and 19 grid
// evaluations in 40 s, the mean is 40000 / 200, or 200 ms. The time also covers the two checks, as
// the text says.
std::string search_text(const Report& r) {
  const int evaluations = r.result.search_evaluations + r.result.grid_evaluations + 1;
  return std::to_string(r.variables) + " lengths by " + search_method_name(r.method) + ": " +
         std::to_string(r.result.search_evaluations) + " evaluations, then " +
         std::to_string(r.result.grid_evaluations) + " on the " +
         (r.unit == LengthUnit::mm ? "1 mm" : "1 cm") + " grid, in " + fixed(r.seconds, 1) +
         " s (" + fixed(r.seconds * 1000.0 / evaluations, 0) +
         " ms an evaluation, the checks included)";
}

std::string text_report(const Report& r) {
  const Compared table = compared(r.table), optimized = compared(r.optimized);
  std::string out = "Optimized " + std::to_string(r.table.elements) + "-element quad for " +
                    r.input->frequency_text + " MHz, goal " + optimize_goal_name(r.goal) +
                    "\nModel: " + r.table.model + "\nEngine: " + r.table.nec2c_version +
                    "\n\nBuild sheet\n";
  out += format_table(*r.input, r.optimized_sheet, ReportFormat::text, r.unit);
  // Pads the label to column 26 and the first value to column 54. The size plus one in each
  // maximum means a long cell is never cut and keeps a space after it: a line already 56
  // characters long grows to 57, and the last column shifts right on that row alone.
  const auto row = [&](const std::string& label, const std::string& a, const std::string& b) {
    std::string line = "  " + label;
    line.resize(std::max<std::size_t>(line.size() + 1, 26), ' ');
    line += a;
    line.resize(std::max<std::size_t>(line.size() + 1, 54), ' ');
    out += line + b + "\n";
  };
  const std::string z0 = fixed(r.line.z0_ohms, 0);
  out += "\n";
  row("", "Table", "Optimized");
  out += "At " + fixed(r.table.frequency_mhz, 3) + " MHz\n";
  row("Feed impedance", impedance_text(r.table.feed), impedance_text(r.optimized.feed));
  row("SWR on " + z0 + " ohms", swr_text(swr(r.table.feed, r.line.z0_ohms)),
      swr_text(swr(r.optimized.feed, r.line.z0_ohms)));
  row("Match", match_short(table.match), match_short(optimized.match));
  row("SWR with the match", swr_text(table.match.swr), swr_text(optimized.match.swr));
  row("Forward gain", fixed(r.table.gain_dbi, 2) + " dBi", fixed(r.optimized.gain_dbi, 2) + " dBi");
  // The row appears only when both designs have an efficiency, so that neither column is left
  // without a value.
  if (r.table.efficiency && r.optimized.efficiency)
    row("Radiation efficiency", fixed(*r.table.efficiency * 100.0, 1) + " %",
        fixed(*r.optimized.efficiency * 100.0, 1) + " %");
  row("Front to back", fixed(r.table.front_to_back_db, 1) + " dB",
      fixed(r.optimized.front_to_back_db, 1) + " dB");
  // The table's range heads both columns because checked_figures gives both designs the same sweep
  // fraction.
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
  // Only the optimized design gets the full instructions for its match, as it is the one to be
  // built; the table's match has just its short form in the rows above.
  out += "\nThe optimized design's match on " + line_text(r.optimized.line) + "\n";
  const std::vector<std::string> lines =
      match_lines(optimized.match, swr(r.optimized.feed, r.optimized.line.z0_ohms));
  for (const std::string& line : lines) out += "  " + line + "\n";
  out += "\nSearched " + search_text(r) + "\n";
  return out;
}

// The top level is the optimized build sheet itself, so its elements and boom stand where a plain
// table's would, and the table's own go under "table". Note the two goals: the top-level one is
// the name of the goal, the one under "search" the value reached with the rounded lengths.
std::string json_report(const Report& r) {
  Json json = table_json(*r.input, r.optimized_sheet, r.unit);
  json["goal"] = optimize_goal_name(r.goal);
  json["model"] = r.table.model;
  json["deck"] = deck_json(*r.deck);
  json["nec2c"] = r.table.nec2c_version;
  json["z0_ohms"] = r.line.z0_ohms;
  // What check --design reads back, so that it models the wire and the line designed for.
  json["wire"] = wire_json(r.deck->wire, r.deck->wire_diameter_mm);
  json["line"] = line_json(r.line);
  json["span_percent"] = r.span_percent;
  // Built with the same function and unit as the optimized sheet, only to take its elements and
  // boom, so the two can be compared field by field.
  const Json table_sheet = table_json(*r.input, r.table_sheet, r.unit);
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
  return json_document(json);
}

// The build sheet as the table's CSV, then the figures side by side; nothing that depends on
// the machine's speed, so that the same inputs give the same bytes.
std::string csv_report(const Report& r) {
  std::string out = format_table(*r.input, r.optimized_sheet, ReportFormat::csv, r.unit);
  const Json a = figures_json(compared(r.table)), b = figures_json(compared(r.optimized));
  out += "\nfigure,table,optimized\n";
  // Looking up b[key] on a constant object requires the key to exist, which holds because
  // figures_json writes the same keys for both designs. A key that holds an object in either
  // design is skipped, since a cell takes a single value.
  for (const auto& [key, value] : a.items()) {
    if (value.is_object() || b[key].is_object()) continue;
    // A null gives an empty cell, and a string is taken as it is because dump() would put JSON
    // quotes around it; numbers go through dump().
    const auto cell = [](const Json& v) {
      return v.is_null() ? std::string() : v.is_string() ? v.get<std::string>() : v.dump();
    };
    out += key + "," + cell(value) + "," + cell(b[key]) + "\n";
  }
  // One search serves both designs, so there is a single count, the search's and the grid's
  // together, and the last column stays empty.
  out += "evaluations," + std::to_string(r.result.search_evaluations + r.result.grid_evaluations) +
         ",\n";
  return out;
}

}  // namespace

RealMatch design_match_of(const CheckFigures& figures) {
  return design_match(figures.feed, figures.frequency_mhz, figures.line);
}

// The match is worked out once, at the design frequency, and then held while each sample brings
// its own feed impedance and frequency. Designing it afresh for each sample would hide how the SWR
// rises away from the design frequency. An empty sweep gives an empty curve.
Curve matched_swr_curve(const CheckFigures& figures) {
  const RealMatch match = design_match_of(figures);
  Curve curve;
  for (const auto& sample : figures.sweep)
    curve.push_back({sample.frequency_mhz, swr_through(match, sample.feed, sample.frequency_mhz)});
  return curve;
}

namespace {

// The search asked for by the options, on the table's design, or why it cannot be.
Outcome<OptimizeRequest> optimize_request(const DeckOptions& deck, const OptimizeOptions& options,
                                          const FeedLine& line, LengthUnit unit,
                                          const DesignOutcome& design, double span_percent,
                                          const std::string& named) {
  // Every failure below comes before a session is started, so a bad option or an impossible design
  // costs no nec2c run.
  OptimizeRequest request;
  request.table = quad_dimensions(*design.input, design.table);
  if (request.table.loop_cm.size() < 2)
    return Failure{status_failure, named + "a quad to optimize has two elements or more"};
  request.options = deck.model;
  // The table's deck is made here for two reasons: to find out early whether the design can be
  // modelled at all, and to learn the segments per side used for the whole search.
  const Outcome<QuadDeck> table_deck = make_nec_deck(request.table, request.options);
  if (!table_deck) return Failure{status_failure, named + table_deck.failure().message};
  // Every candidate is meshed as the table's driver is, so that only the lengths change.
  request.options.segments_per_side = table_deck->segments_per_side;
  request.line = line;
  request.span_fraction = span_percent / 100.0;
  request.goal = options.goal;
  request.keep_spacing = options.keep_spacing;
  // The grid the lengths are rounded to, in centimetres: 0.1 for sheets in millimetres, otherwise
  // 1. run_optimize passes the same value to sheet_table, and search_text names the grid from the
  // same unit, so the three must change together.
  request.resolution_cm = unit == LengthUnit::mm ? 0.1 : 1.0;
  if (options.max_boom_m) {
    request.max_boom_cm = *options.max_boom_m * 100.0;
    // The shortest boom that leaves each spacing its least length. At 15 MHz the wavelength is
    // about 19.99 m, so with two spacings of 0.05 wavelength the limit is about 2.00 m, and a
    // smaller --max-boom is a usage error.
    const double least = least_spacing_wavelengths * wavelength_m(request.table.frequency_mhz) *
                         100.0 * static_cast<double>(request.table.spacing_cm.size());
    if (*request.max_boom_cm < least)
      return Failure{status_usage, "--max-boom " + shortest(*options.max_boom_m) + ": at least " +
                                       fixed(least / 100.0, 2) + " m, 0.05 wavelength a spacing"};
  }
  // Set but empty is as not set, as a shell's VAR= leaves it.
  if (const char* named_method = std::getenv(method_variable);
      named_method != nullptr && *named_method != '\0') {
    const auto chosen = search_method_named(named_method);
    if (!chosen)
      return Failure{status_usage, std::string(method_variable) + "=" + named_method +
                                       ": bobyqa, cobyla, subplex or nelder-mead"};
    // Without the variable the limits keep their default method. run_optimize reads the method
    // back from the request, so the report names the one really used.
    request.limits.method = *chosen;
  }
  return request;
}

// The check of one design in the session, on the check's own sweep, so that the bands
// compare with `quadcalc check`.
Outcome<CheckFigures> checked_figures(NecSession& session, const QuadDimensions& quad,
                                      const ModelOptions& options, const FeedLine& line,
                                      const std::string& named) {
  // The caller's options are copied so that only the sweep changes. The span of --span has no part
  // here: it sets the range the search weighs the SWR over, not the range of the reported bands.
  ModelOptions check_options = options;
  check_options.sweep_fraction = check_span_percent / 100.0;
  const Outcome<Model> model = check_model(quad, check_options);
  if (!model) return Failure{status_failure, named + model.failure().message};
  const Outcome<CheckOutputs> outputs = run_check_stages(session, *model);
  if (!outputs) return named_failure(outputs.failure(), named);
  return check_figures(*model, *outputs, line);
}

// The search and the two checks in one session.
Checked search_and_check(NecSession& session, const std::string& version, Report& report,
                         const OptimizeRequest& request, const std::string& named,
                         SearchProgressLine& shown) {
  // The clock runs from before the search until after both checks, so the reported seconds include
  // them.
  const auto started = Clock::now();
  const int bound = optimize_evaluation_bound(request);
  Outcome<OptimizeResult> result =
      optimize_design(session, request, [&](const OptimizeProgress& progress) {
        shown.show({"optimize", progress.evaluations, bound, progress.best_goal, 0.0});
      });
  if (!result) return named_failure(result.failure(), named);
  report.result = std::move(*result);
  shown.show({"optimize: checking both designs", 0, 0, 0.0, 0.0});
  Outcome<CheckFigures> table =
      checked_figures(session, request.table, request.options, request.line, named);
  if (!table) return table.failure();
  // The rounded lengths are checked, not the search's finer ones, so the figures describe the
  // design on the build sheet. The request's options carry the fixed segments per side, and the
  // table is checked with the same ones.
  Outcome<CheckFigures> optimized =
      checked_figures(session, report.result.rounded, request.options, request.line, named);
  if (!optimized) return optimized.failure();
  report.table = std::move(*table);
  report.optimized = std::move(*optimized);
  // checked_figures is not given the version, so it is set on both designs here; the text and JSON
  // reports read it from the table's figures.
  report.table.nec2c_version = report.optimized.nec2c_version = version;
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  return Done{};
}

// The session of the search, its progress line erased on every way out. A signal that ends
// the session ends the program with the same signal once nec2c and the files are gone.
Checked run_search(Report& report, const RunOptions& options, const OptimizeRequest& request,
                   const std::string& named) {
  NecSettings settings = session_settings(options);
  // The line takes the progress setting before the next statement turns it off for the session; in
  // the other order the search would show nothing.
  SearchProgressLine shown(settings.show_progress);
  settings.show_progress = false;  // the search's own line says more
  const Checked searched = in_session(
      settings, "optimizing the quad", [&](NecSession& session, const std::string& version) {
        return search_and_check(session, version, report, request, named, shown);
      });
  // The outcome is kept in a variable and returned after this, so the line is also erased when the
  // search fails and does not run into the error message.
  shown.erase();
  return searched;
}

}  // namespace

Outcome<std::string> run_optimize(const CommandWords& words, const DeckOptions& deck,
                                  const OptimizeOptions& optimize, const CheckOptions& check,
                                  const RunOptions& run, const OutputOptions& output) {
  // Without --span the search weighs the SWR over 0.5 percent either side of the design frequency.
  // The limit is tested on the value in percent, before optimize_request divides it by 100.
  const double span_percent = check.span_percent.value_or(optimize_span_percent);
  if (span_percent > most_optimize_span_percent) {
    return Failure{status_usage, "--span " + shortest(span_percent) +
                                     ": optimize weighs the SWR over at most 5 %"};
  }
  // Both operands are read without a test of their count, so the caller must have made sure that
  // there are two.
  const DesignOutcome design = calculate_design(words.operands[0], words.operands[1]);
  if (!design.error.empty()) return failure_of(design);
  const std::string named = design_name(*design.input) + ": ";
  const Outcome<OptimizeRequest> request =
      optimize_request(deck, optimize, run.line, output.unit, design, span_percent, named);
  if (!request) return request.failure();
  // The output paths are tested before the search, so that a long run does not end with a picture
  // that cannot be written.
  if (Checked outputs = check_output_paths(run, check.svg_file); !outputs) return outputs.failure();

  // The values follow the order of Report's fields; the four empty ones are the optimized sheet,
  // the two sets of figures and the search result. The report points into design and deck, which
  // both live until this function returns.
  Report report{&*design.input,
                design.table,
                {},
                {},
                {},
                {},
                output.unit,
                optimize.goal,
                &deck.model,
                run.line,
                span_percent,
                request->limits.method,
                design_variables(*request).size(),
                0.0};
  if (Checked searched = run_search(report, run, *request, named); !searched)
    return searched.failure();
  // This has to follow the search, as the sheet is made from its rounded lengths.
  report.optimized_sheet = sheet_table(report.result.rounded, request->resolution_cm);

  // The picture is written before the report is returned, so if writing fails the caller gets the
  // failure in place of a report.
  if (check.svg_file) {
    if (Checked svg =
            write_output_file(*check.svg_file, optimize_svg(report.table, report.optimized));
        !svg)
      return svg.failure();
  }
  return output.format == ReportFormat::json  ? json_report(report)
         : output.format == ReportFormat::csv ? csv_report(report)
                                              : text_report(report);
}

}  // namespace quadcalc
