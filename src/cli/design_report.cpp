/*
 * Runs a report function on a modelled quad and renders the table of figures it returns as aligned
 * text, CSV or JSON. run_design_report builds the model, checks the output paths and opens an
 * engine session, in which design_report_text calls the report and formats its table. The three
 * renderers share one cell formatter, so a figure is rounded alike in each format.
 */
#include "cli/design_report.hpp"

#include <algorithm>

#include "cli/check.hpp"
#include "cli/report_text.hpp"
#include "cli/session_run.hpp"
#include "nec/cards.hpp"
#include "nec/session.hpp"

namespace quadcalc {
namespace {

// An empty string stands for a cell without a figure; the renderers turn it into blanks, an empty
// field or null.
std::string cell_text(const std::optional<double>& cell, const FigureColumn& column) {
  return cell ? fixed(*cell, column.decimals) : std::string();
}

// Measures first, then writes: a column is as wide as its heading or its longest cell. Cells
// beyond the last column are ignored.
std::string text_table(const FigureTable& table) {
  std::size_t label_width = 0;
  for (const FigureRow& row : table.rows) label_width = std::max(label_width, row.label.size());
  std::vector<std::size_t> widths;
  for (const FigureColumn& column : table.columns) widths.push_back(column.heading.size());
  for (const FigureRow& row : table.rows)
    for (std::size_t c = 0; c < row.cells.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], cell_text(row.cells[c], table.columns[c]).size());
  // Labels are padded on the right and cells on the left, so figures line up at their last digit.
  // In a column of width 6, "7.25" gets the two-space gap and two more spaces. The subtractions
  // are unsigned, so the widths must already cover every text passed in.
  const auto line = [&](const std::string& label, const auto& cell_of) {
    std::string text = label;
    text.append(label_width - label.size(), ' ');
    for (std::size_t c = 0; c < widths.size(); ++c) {
      const std::string cell = cell_of(c);
      text += "  ";
      text.append(widths[c] - cell.size(), ' ');
      text += cell;
    }
    return text + "\n";
  };
  std::string out = table.title;
  out += "\n\n";
  // The heading line goes through the same lambda with an empty label, which keeps it aligned with
  // the rows.
  out += line("", [&](std::size_t c) { return table.columns[c].heading; });
  for (const FigureRow& row : table.rows) {
    out += line(row.label, [&](std::size_t c) {
      return c < row.cells.size() ? cell_text(row.cells[c], table.columns[c]) : std::string();
    });
  }
  return out;
}

// A missing cell still gets its comma, so a row has as many separators as the header. With three
// columns, a row holding only 1.5 in the first ends in "1.5,,".
std::string csv_table(const FigureTable& table) {
  std::string out = "label";
  for (const FigureColumn& column : table.columns) {
    out += ',';
    out += column.key;
  }
  out += "\n";
  for (const FigureRow& row : table.rows) {
    out += row.label;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      out += ',';
      if (c < row.cells.size()) out += cell_text(row.cells[c], table.columns[c]);
    }
    out += "\n";
  }
  return out;
}

std::string json_table(const FigureTable& table) {
  Json rows = Json::array();
  for (const FigureRow& row : table.rows) {
    Json entry = {{"label", row.label}};
    // Entries are keyed by column key, so the keys must differ from each other and from "label".
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      const std::string text =
          c < row.cells.size() ? cell_text(row.cells[c], table.columns[c]) : "";
      // The number is made from the rounded text: 1.23456 in a column of two decimals goes out as
      // 1.23. A cell without a figure becomes null, so the key is there in every row.
      entry[table.columns[c].key] = text.empty() ? Json() : json_decimal(text);
    }
    rows.push_back(entry);
  }
  return json_document({{"title", table.title}, {"rows", rows}});
}

}  // namespace

std::string format_figure_table(const FigureTable& table, ReportFormat format) {
  switch (format) {
    case ReportFormat::csv:
      return csv_table(table);
    case ReportFormat::json:
      return json_table(table);
    // Text leaves the switch for the return below, which also ends the function for a value
    // outside the enum.
    case ReportFormat::text:
      break;
  }
  return text_table(table);
}

// A failure of the report gets the design's name in front, so the message tells which design it
// concerns.
Outcome<std::string> design_report_text(NecEngine& engine, const Model& model, DesignReport report,
                                        ReportFormat format, const std::string& name) {
  const Outcome<FigureTable> table = report(engine, model);
  if (!table) return named_failure(table.failure(), name + ": ");
  return format_figure_table(*table, format);
}

Outcome<std::string> run_design_report(DesignReport report, const CommandWords& words,
                                       const DeckOptions& deck, const CheckOptions& check,
                                       const RunOptions& run, const OutputOptions& output,
                                       const DesignFileOptions& sheet_file) {
  const Outcome<ModelledDesign> modelled =
      modelled_design(words, deck, run, sheet_file, check.span_percent);
  if (!modelled) return modelled.failure();
  // Comes before the session, so a bad output path is reported without running the engine.
  if (Checked outputs = check_output_paths(run, check.svg_file); !outputs) return outputs.failure();
  std::string text;
  // The callback can only return success or failure, so the report leaves it through the captured
  // text. A failure inside comes back as the session's result, and text is returned only when that
  // succeeded.
  const Checked ran = in_session(session_settings(run), "modelling the quad",
                                 [&](NecSession& session, const std::string&) -> Checked {
                                   Outcome<std::string> written =
                                       design_report_text(session, modelled->model, report,
                                                          output.format, modelled->name);
                                   if (!written) return written.failure();
                                   text = std::move(*written);
                                   return Done{};
                                 });
  if (!ran) return ran.failure();
  return text;
}

}  // namespace quadcalc
