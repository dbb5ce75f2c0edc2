#include "cli/check.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "cli/check_report.hpp"
#include "cli/design_file.hpp"
#include "cli/plots.hpp"
#include "cli/writes.hpp"
#include "design/check.hpp"
#include "nec/files.hpp"
#include "nec/session.hpp"
#include "runtime/signals.hpp"

namespace quadcalc {
namespace {

// The quad as the check models it; a failure names the design it is about.
Outcome<Model> model_of(const DesignInput& input, const TableOutcome& table,
                        const CommandOptions& options, const std::string& name) {
  NecOptions deck_options = options.deck;
  deck_options.sweep_fraction = options.span_percent.value_or(check_span_percent) / 100.0;
  Outcome<Model> model = check_model(quad_dimensions(input, table), deck_options);
  if (!model) return Failure{status_failure, name + ": " + model.failure().message};
  return model;
}

// The nec2c runs of the check and the figures read from them. name says which design a
// model error is about.
Outcome<CheckFigures> run_nec_check(const Model& model, const CommandOptions& options,
                                    const std::string& name) {
  int interrupted_by = 0;
  try {
    auto opened = NecSession::open(session_settings(options));
    if (!opened) return opened.failure();
    NecSession& session = **opened;
    // The deck as `quadcalc nec` writes it, among the kept files.
    if (Checked kept = session.keep_file("quad.nec", model.deck.text); !kept) return kept.failure();
    const Outcome<std::string> version = session.version();
    if (!version) return version.failure();
    const Outcome<CheckOutputs> outputs = run_check_stages(session, model);
    // The model's failures name the quad; nec2c's own (statuses 3 to 5) speak for themselves.
    if (!outputs)
      return Failure{outputs.failure().status,
                     (outputs.failure().status == status_failure ? name + ": " : std::string()) +
                         outputs.failure().message};
    CheckFigures figures = check_figures(model, *outputs, options.line);
    figures.nec2c_version = *version;
    if (Checked closed = session.close(); !closed) return closed.failure();
    return figures;
  } catch (const NecInterrupted& interruption) {
    interrupted_by = interruption.signal_number;
  } catch (const std::exception& error) {
    // Caught here, so that the session's destructor ends nec2c and removes the files.
    return Failure{status_failure, error.what()};
  }
  // The session is closed: its children are ended and its directory is gone.
  raise_with_default_action(interrupted_by);
  return Failure{128 + interrupted_by, "ended by a signal"};
}

}  // namespace

Checked check_outputs(const CommandOptions& options) {
  if (options.keep_directory) {
    const std::string& directory = *options.keep_directory;
    if (Checked made = make_directories(directory); !made)
      return Failure{status_failure, "--keep " + directory + ": " + made.failure().message};
    if (Checked writable = check_can_write_in(directory); !writable)
      return Failure{status_failure, "--keep " + directory + ": " + writable.failure().message};
  }
  if (options.svg_file) {
    if (Checked svg = check_output_file(*options.svg_file); !svg) return svg;
  }
  return check_standard_output();
}

NecSettings session_settings(const CommandOptions& options) {
  NecSettings settings;
  if (options.nec2c_program) settings.program = *options.nec2c_program;
  if (options.timeout_s) settings.timeout_s = *options.timeout_s;
  settings.keep_directory = options.keep_directory;
  settings.parallel = available_cores();
  settings.show_progress = isatty(STDERR_FILENO) == 1;
  return settings;
}

Outcome<std::string> run_check(const CommandOptions& given) {
  if (Checked ground = check_ground_has_height(given); !ground) return ground.failure();
  const DesignOutcome design = design_of(given);
  if (!design.error.empty()) return failure_of(design);
  const CommandOptions options = with_sheet_wire(given, design);
  const std::string name = design_label(options, *design.input);
  const Outcome<Model> model = model_of(*design.input, design.table, options, name);
  if (!model) return model.failure();
  if (Checked outputs = check_outputs(options); !outputs) return outputs.failure();

  const Outcome<CheckFigures> figures = run_nec_check(*model, options, name);
  if (!figures) return figures.failure();
  if (options.svg_file) {
    if (Checked svg = write_output_file(*options.svg_file, check_svg(*figures)); !svg)
      return svg.failure();
  }
  int plot_width = 0;
  if (options.format == TableFormat::text && isatty(STDOUT_FILENO) == 1) {
    winsize size{};
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    plot_width = text_plot_width(sized ? std::optional<int>(size.ws_col) : std::nullopt);
  }
  return format_check(*figures, *design.input, design.table, options.format, options.unit,
                      plot_width);
}

}  // namespace quadcalc
