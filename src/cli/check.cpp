#include "cli/check.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "cli/check_report.hpp"
#include "cli/design_file.hpp"
#include "cli/plots.hpp"
#include "cli/session_run.hpp"
#include "cli/writes.hpp"
#include "design/check.hpp"
#include "nec/session.hpp"

namespace quadcalc {
namespace {

// The quad as the check models it; a failure names the design it is about.
Outcome<Model> model_of(const DesignInput& input, const TableOutcome& table,
                        const CommandOptions& options, const std::string& name) {
  ModelOptions deck_options = options.deck;
  deck_options.sweep_fraction = options.span_percent.value_or(check_span_percent) / 100.0;
  Outcome<Model> model = check_model(quad_dimensions(input, table), deck_options);
  if (!model) return Failure{status_failure, name + ": " + model.failure().message};
  return model;
}

// The nec2c runs of the check and the figures read from them. name says which design a
// model error is about.
Outcome<CheckFigures> run_nec_check(const Model& model, const CommandOptions& options,
                                    const std::string& name) {
  CheckFigures figures;
  const Checked ran =
      in_session(session_settings(options), "checking the quad",
                 [&](NecSession& session, const std::string& version) {
                   // The deck as `quadcalc nec` writes it, among the kept files.
                   if (Checked kept = session.keep_file("quad.nec", model.deck.text); !kept)
                     return kept;
                   const Outcome<CheckOutputs> outputs = run_check_stages(session, model);
                   if (!outputs) return Checked(named_failure(outputs.failure(), name + ": "));
                   figures = check_figures(model, *outputs, options.line);
                   figures.nec2c_version = version;
                   return Checked(Done{});
                 });
  if (!ran) return ran.failure();
  return figures;
}

}  // namespace

Outcome<ModelledDesign> modelled_design(const CommandOptions& options) {
  if (options.band_mhz)
    return Failure{status_usage, "--band is for a multiband build sheet given by --design FILE"};
  DesignOutcome design = design_of(options);
  if (!design.error.empty()) return failure_of(design);
  // A sheet's own model, with the command line's options in its place where given, as the
  // check takes it.
  ModelOptions deck = options.deck;
  std::vector<std::string> notes;
  if (design.sheet_deck) {
    const Outcome<ModelOptions> over = deck_over_sheet(*design.sheet_deck, options, notes);
    if (!over) return over.failure();
    deck = *over;
  }
  const FeedLine line =
      design.sheet_line ? line_over_sheet(*design.sheet_line, options, notes) : options.line;
  const std::string name = design_label(options, *design.input);
  const QuadDimensions quad = quad_dimensions(*design.input, design.table);
  Outcome<Model> model = check_model(quad, deck);
  if (!model) return Failure{status_failure, name + ": " + model.failure().message};
  return ModelledDesign{std::move(design), name, quad, std::move(*model), line, std::move(notes)};
}

Outcome<std::string> run_check(const CommandOptions& given) {
  const DesignOutcome design = design_of(given);
  if (!design.error.empty()) return failure_of(design);
  // A sheet's own model, with the command line's options in its place where given.
  CommandOptions options = given;
  std::vector<std::string> notes;
  if (design.sheet_deck) {
    const Outcome<ModelOptions> deck = deck_over_sheet(*design.sheet_deck, given, notes);
    if (!deck) return deck.failure();
    options.deck = *deck;
  }
  if (design.sheet_line) options.line = line_over_sheet(*design.sheet_line, given, notes);
  const std::string name = design_label(options, *design.input);
  const Outcome<Model> model = model_of(*design.input, design.table, options, name);
  if (!model) return model.failure();
  if (Checked outputs = check_output_paths(options); !outputs) return outputs.failure();

  Outcome<CheckFigures> figures = run_nec_check(*model, options, name);
  if (!figures) return figures.failure();
  for (const std::string& note : notes) figures->model += "; " + note;
  if (options.svg_file) {
    if (Checked svg = write_output_file(*options.svg_file, check_svg(*figures)); !svg)
      return svg.failure();
  }
  int plot_width = 0;
  if (options.format == ReportFormat::text && isatty(STDOUT_FILENO) == 1) {
    winsize size{};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    plot_width = text_plot_width(sized ? std::optional<int>(size.ws_col) : std::nullopt);
  }
  return format_check(*figures, *design.input, design.table, options.format, options.unit,
                      plot_width);
}

}  // namespace quadcalc
