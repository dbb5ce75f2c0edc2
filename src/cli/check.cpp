/*
 * Turns the command's words and options into a finished check report. modelled_design settles the
 * design, the feed line and the model; run_nec_check runs the stages in one nec2c session and
 * reads the figures from them; run_check then writes the optional SVG and formats the result.
 * Results travel as Outcome or Checked values, and the first failure is returned in place of the
 * report. Output paths are tested before the session starts, so a bad path costs no simulation.
 */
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
Outcome<Model> model_of(const QuadDimensions& quad, ModelOptions model_options,
                        std::optional<double> span_percent, const std::string& name) {
  // Overwrites any sweep_fraction the options brought: with no span given, 2.0 percent becomes
  // 0.02 of the design frequency.
  model_options.sweep_fraction = span_percent.value_or(check_span_percent) / 100.0;
  Outcome<Model> model = check_model(quad, model_options);
  if (!model) return Failure{status_failure, name + ": " + model.failure().message};
  return model;
}

// The nec2c runs of the check and the figures read from them. name says which design a
// model error is about.
Outcome<CheckFigures> run_nec_check(const Model& model, const RunOptions& options,
                                    const FeedLine& line, const std::string& name) {
  CheckFigures figures;
  // The lambda fills figures by reference, so they may be read only after ran has been tested
  // below.
  const Checked ran =
      in_session(session_settings(options), "checking the quad",
                 [&](NecSession& session, const std::string& version) {
                   // The deck as `quadcalc nec` writes it, among the kept files.
                   if (Checked kept = session.keep_file("quad.nec", model.deck.text); !kept)
                     return kept;
                   const Outcome<CheckOutputs> outputs = run_check_stages(session, model);
                   if (!outputs) return Checked(named_failure(outputs.failure(), name + ": "));
                   figures = check_figures(model, *outputs, line);
                   // Set after the assignment from check_figures, which replaces the whole struct
                   // and would wipe an earlier version.
                   figures.nec2c_version = version;
                   return Checked(Done{});
                 });
  if (!ran) return ran.failure();
  return figures;
}

}  // namespace

Outcome<ModelledDesign> modelled_design(const CommandWords& words, const DeckOptions& deck,
                                        const RunOptions& run, const DesignFileOptions& sheet_file,
                                        std::optional<double> span_percent) {
  if (sheet_file.band_mhz) return Failure{status_usage, std::string(band_needs_design)};
  ModelledDesign modelled{design_of(words, sheet_file), {}, {}, {}, {}, {}};
  const DesignOutcome& design = modelled.design;
  // This test comes before design.input is dereferenced further down.
  if (!design.error.empty()) return failure_of(design);
  // A sheet's own model, with the command line's options in its place where given.
  ModelOptions model_options = deck.model;
  if (design.sheet_deck) {
    const Outcome<ModelOptions> taken =
        deck_over_sheet(*design.sheet_deck, words, deck, span_percent, modelled.notes);
    if (!taken) return taken.failure();
    model_options = *taken;
  }
  // The command line's feed line stands unless the sheet has one; then line_over_sheet decides
  // between them and gets the notes to add to.
  modelled.line = run.line;
  if (design.sheet_line)
    modelled.line = line_over_sheet(*design.sheet_line, words, run, modelled.notes);
  // The name must be set before model_of runs, since a model failure is reported under it.
  modelled.name = design_label(sheet_file, *design.input);
  modelled.quad = quad_dimensions(*design.input, design.table);
  Outcome<Model> model = model_of(modelled.quad, model_options, span_percent, modelled.name);
  if (!model) return model.failure();
  modelled.model = std::move(*model);
  return modelled;
}

Outcome<std::string> run_check(const CommandWords& words, const DeckOptions& deck,
                               const CheckOptions& check, const RunOptions& run,
                               const OutputOptions& output, const DesignFileOptions& sheet_file) {
  const Outcome<ModelledDesign> modelled =
      modelled_design(words, deck, run, sheet_file, check.span_percent);
  if (!modelled) return modelled.failure();
  const DesignOutcome& design = modelled->design;
  if (Checked outputs = check_output_paths(run, check.svg_file); !outputs) return outputs.failure();

  Outcome<CheckFigures> figures =
      run_nec_check(modelled->model, run, modelled->line, modelled->name);
  if (!figures) return figures.failure();
  // The SVG is written before the report is formatted, so a failed write gives the failure and no
  // report.
  if (check.svg_file) {
    if (Checked svg = write_output_file(*check.svg_file, check_svg(*figures)); !svg)
      return svg.failure();
  }
  // Zero means no plot. It stays zero for JSON and CSV, and for text that goes to a pipe or a
  // file.
  int plot_width = 0;
  if (output.format == ReportFormat::text && isatty(STDOUT_FILENO) == 1) {
    winsize size{};
    // A terminal can report zero columns when its size is unknown; that counts as no size, and
    // text_plot_width gets an empty value.
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    plot_width = text_plot_width(sized ? std::optional<int>(size.ws_col) : std::nullopt);
  }
  return format_check(*figures, modelled->notes, *design.input, design.table, output.format,
                      output.unit, plot_width);
}

}  // namespace quadcalc
