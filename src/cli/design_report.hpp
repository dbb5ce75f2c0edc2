// A design report as a whole subcommand: the quad of FREQ ELEMENTS (or of --design FILE)
// modelled as the check models it, handed with the engine to an entry point of design/, and
// the figure table it gives written in the chosen form. A new report of the quad is its entry
// point and one entry in the command table.
#pragma once

#include <string>

#include "cli/options.hpp"
#include "design/check.hpp"
#include "design/figure_table.hpp"
#include "nec/engine.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// A design report's entry point: the report of a model on an engine.
using DesignReport = Outcome<FigureTable> (*)(NecEngine& engine, const Model& model);

// The table in a form: text in aligned columns, CSV with a header, or a JSON document.
std::string format_figure_table(const FigureTable& table, ReportFormat format);

// The report of the model on the engine, in the form; a failure names the design.
Outcome<std::string> design_report_text(NecEngine& engine, const Model& model, DesignReport report,
                                        ReportFormat format, const std::string& name);

// The whole subcommand, in its own nec2c session; statuses as run_check's.
Outcome<std::string> run_design_report(DesignReport report, const CommandWords& words,
                                       const DeckOptions& deck, const CheckOptions& check,
                                       const RunOptions& run, const OutputOptions& output,
                                       const DesignFileOptions& sheet_file);

// The command table's run function of a report: its entry is the report's name, its operands,
// the check's groups and run_report<the entry point>.
template <DesignReport report>
Outcome<std::string> run_report(const CommandOptions& options) {
  return run_design_report(report, options.words, options.deck, options.check, options.run,
                           options.output, options.design_file);
}

}  // namespace quadcalc
