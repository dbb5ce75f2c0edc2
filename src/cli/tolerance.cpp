/*
 * Turns a design's cut tolerance into a report in text, JSON or CSV. Both run functions first
 * settle the design, its model and the output paths, then open an engine session, where
 * cut_tolerance works through a probe bound to that session. The results gather in a vector of
 * BandTolerance, one entry per band, and format_tolerance prints them after the session has ended
 * well. JSON and CSV take their figures from the same band_json, while text_band lays out the text
 * by itself. A failure at any step returns at once, so a partial report is not printed.
 */
#include "cli/tolerance.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "cli/check.hpp"
#include "cli/design_file.hpp"
#include "cli/match_text.hpp"
#include "cli/multiband.hpp"
#include "cli/session_run.hpp"
#include "design/check.hpp"
#include "design/quad_probe.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// A few dozen quads cut with errors, the same ones on every run.
constexpr int tolerance_trials = 32;
// Goes to cut_tolerance together with the trial count; a change to either can move the percentiles
// reported for an unchanged design.
constexpr std::uint64_t tolerance_seed = 1;

// A step as it was taken: "1 cm", "1 mm".
std::string step_text(double step_cm) {
  // The step picks its own unit whatever the report's unit is: 0.1 cm is below the limit and
  // becomes 1 mm, while exactly 1.0 cm stays in centimetres.
  return step_cm < 1.0 ? short_decimal(step_cm * 10.0, 1) + " mm"
                       : short_decimal(step_cm, 1) + " cm";
}

// A precision in the unit, to the decimals that tell a builder's tape apart.
double precision_in(double cm, LengthUnit unit) {
  // Indexed by the enumerator's value, so the order must stay that of LengthUnit; a new unit needs
  // its entry here, or the index runs past the array.
  const int decimals[] = {1, 0, 2, 3};  // cm, mm, in, ft
  // Converts first and rounds after, so the decimals belong to the unit shown: 0.5 cm is 0.19685
  // in and comes out as 0.2 at two decimals, or as 0.016 in feet at three.
  return rounded(in_unit(cm, unit), decimals[static_cast<int>(unit)]);
}

// Gives the precision a cut needs and names the limit that sets it, resonance or front to back.
std::string precision_text(const CutSensitivity& cut, double step_cm, LengthUnit unit) {
  const auto precision = cut_precision(cut);
  // With no precision found the text gives a lower bound instead: most_precision_steps times the
  // step, converted and rounded like a found value.
  if (!precision)
    return "beyond +-" + short_decimal(precision_in(most_precision_steps * step_cm, unit), 3) +
           " " + unit_name(unit);
  // Comparing doubles for equality relies on cut_precision handing back one of the stored figures
  // unchanged, with no arithmetic on it. When both limits give the same figure, resonance is the
  // one named.
  const bool by_resonance = cut.resonance_precision_cm && *precision == *cut.resonance_precision_cm;
  return "+-" + short_decimal(precision_in(*precision, unit), 3) + " " + unit_name(unit) +
         (by_resonance ? " (resonance)" : " (F/B)");
}

// Gives the value a leading plus, minus or blank, so that signs line up in a column: 1.25 at two
// decimals is "+1.25", and -1.25 keeps the minus that fixed wrote.
std::string signed_fixed(double value, int decimals) {
  const std::string text = fixed(value, decimals);
  // Built by appending: GCC 12's -Wrestrict misreads a literal added to a new string.
  std::string shown(1, ' ');
  // Text made of nothing but minus, zeros and point has rounded to zero. It is written afresh with
  // a blank in front, so -0.04 at one decimal reads " 0.0" and not "-0.0".
  if (text.find_first_not_of("-0.") == std::string::npos) return shown += fixed(0.0, decimals);
  if (value > 0) shown[0] = '+';
  return value > 0 ? shown += text : text;
}

// Aligns right by padding on the left. Text already as wide as the column is kept whole and pushes
// the rest of the row to the right.
std::string column(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Shared by the header and the rows of the cut table, which must agree for the columns to line up.
// Both apply it with resize, which cuts a longer label as well as padding a shorter one.
constexpr std::size_t label_width = 16;

// Appends one band's section to the report: the design's own figures, the table of cuts, the
// spread of the trials and last the warnings. An empty band name marks a single design and gives
// "The design" in place of "Band ...".
void text_band(std::string& out, const BandTolerance& band, double z0_ohms, LengthUnit unit) {
  const ToleranceReport& r = band.report;
  const std::string f0 = fixed(r.frequency_mhz, 3);
  out += "\n" + (band.band.empty() ? "The design" : "Band " + band.band + ": the design") + " at " +
         f0 + " MHz\n";
  // Pads the label to 24 characters so the values start in one column; a label of 24 or more still
  // gets one blank before its value.
  const auto line = [&](const std::string& label, const std::string& value) {
    out +=
        "  " + label + std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') + value + "\n";
  };
  line("Resonant (X = 0)",
       r.design.resonance_mhz ? fixed(*r.design.resonance_mhz, 3) + " MHz" : "not near it");
  line("Front to back", fixed(r.design.front_to_back_db, 1) + " dB");
  line("SWR on " + short_decimal(z0_ohms, 1) + " ohms",
       swr_text(r.design.swr) + ", " + match_short(r.match));
  line("Forward gain", fixed(r.design.gain_dbi, 2) + " dBi");

  // "Cut, 1 cm longer" fills the 16 characters exactly, as does "Cut, 1 mm longer"; the resize
  // clips anything beyond that.
  std::string header = "Cut, " + step_text(r.step_cm) + " longer";
  header.resize(label_width, ' ');
  out += "\n" + header + column("Resonance", 11) + column("F/B", 10) + column("SWR", 8) +
         column("Gain", 10) + "  Cut within\n";
  for (const CutSensitivity& cut : r.cuts) {
    std::string row = "  " + cut_label(cut.cut);
    row.resize(label_width, ' ');
    // A known shift is printed first of all; failing that, "lost" says that the longer cut took
    // the resonance away, and a blank cell covers the case with neither.
    row += column(cut.resonance_khz    ? signed_fixed(*cut.resonance_khz, 1) + " kHz"
                  : cut.resonance_lost ? "lost"
                                       : "",
                  11);
    row += column(signed_fixed(cut.front_to_back_db, 2) + " dB", 10);
    row += column(signed_fixed(cut.swr, 2), 8);
    row += column(signed_fixed(cut.gain_db, 2) + " dB", 10);
    // The precision goes last and unpadded because its length varies with the unit and the limit
    // named, and here it cannot shift another column.
    out += row + "  " + precision_text(cut, r.step_cm, unit) + "\n";
  }
  out += "  (each cut alone; resonance within +-0.2 %, F/B within 3 dB of the design's)\n";

  const ToleranceSpread& s = r.spread;
  out += "\n" + std::to_string(s.trials) + " quads cut within +-" + step_text(s.error_cm) +
         " on every loop, 5th to 95th percentile\n";
  // The percentiles exist only if some trial was resonant, so an empty value is reported as "in
  // none" and not as a range.
  line("Resonant (X = 0)", s.resonance_mhz ? fixed(s.resonance_mhz->low, 3) + " to " +
                                                 fixed(s.resonance_mhz->high, 3) + " MHz"
                                           : "in none");
  line("Front to back",
       fixed(s.front_to_back_db.low, 1) + " to " + fixed(s.front_to_back_db.high, 1) + " dB");
  line("SWR through the match", swr_text(s.swr.low) + " to " + swr_text(s.swr.high));
  // Tells how many trials the resonance range above leaves out; the line is dropped when there are
  // none.
  if (s.without_resonance > 0)
    line("Without X = 0", std::to_string(s.without_resonance) + " of " + std::to_string(s.trials));
  // Returns early when there is nothing to warn of, so a section added below this point would be
  // skipped for a design without warnings.
  if (r.warnings.empty()) return;
  out += "\nWarnings\n";
  for (const std::string& warning : r.warnings) out += wrapped(warning, 2);
}

// A missing figure becomes null and not an absent key, so the cuts and bands keep the same set of
// keys.
Json optional_json(const std::optional<double>& value, int decimals) {
  return value ? Json(rounded(*value, decimals)) : Json(nullptr);
}

Json spread_json(const Spread& spread, int decimals) {
  return Json{{"p5", rounded(spread.low, decimals)}, {"p95", rounded(spread.high, decimals)}};
}

// Builds one band's figures for both JSON and CSV. The unit applies to the three precisions alone;
// the step and the trial error are in millimetres whatever the unit, as their keys say.
Json band_json(const BandTolerance& band, LengthUnit unit) {
  const ToleranceReport& r = band.report;
  Json cuts = Json::array();
  for (const CutSensitivity& cut : r.cuts) {
    // Keeps an unknown precision as null; in the text form the same case reads "beyond +-".
    const auto precision = [&](const std::optional<double>& cm) {
      return cm ? Json(precision_in(*cm, unit)) : Json(nullptr);
    };
    cuts.push_back(Json{{"cut", cut_label(cut.cut)},
                        {"resonance_khz", optional_json(cut.resonance_khz, 2)},
                        {"resonance_lost", cut.resonance_lost},
                        {"front_to_back_db", rounded(cut.front_to_back_db, 3)},
                        {"swr", rounded(cut.swr, 4)},
                        {"gain_db", rounded(cut.gain_db, 3)},
                        {"resonance_precision", precision(cut.resonance_precision_cm)},
                        {"front_to_back_precision", precision(cut.front_to_back_precision_cm)},
                        {"precision", precision(cut_precision(cut))}});
  }
  const ToleranceSpread& s = r.spread;
  // JSON has no infinity, so a design SWR that is not finite is written as null. The step and the
  // error are held in centimetres, hence the factor of ten: a 1 cm step gives 10.
  return Json{
      {"band_mhz", rounded(r.frequency_mhz, 4)},
      {"step_mm", rounded(r.step_cm * 10.0, 1)},
      {"design",
       {{"resonance_mhz", optional_json(r.design.resonance_mhz, 4)},
        {"front_to_back_db", rounded(r.design.front_to_back_db, 2)},
        {"swr", std::isfinite(r.design.swr) ? Json(rounded(r.design.swr, 3)) : Json(nullptr)},
        {"match", match_json(r.match)},
        {"gain_dbi", rounded(r.design.gain_dbi, 2)}}},
      {"cuts", cuts},
      {"spread",
       {{"trials", s.trials},
        {"error_mm", rounded(s.error_cm * 10.0, 1)},
        {"resonance_mhz", s.resonance_mhz ? spread_json(*s.resonance_mhz, 4) : Json(nullptr)},
        {"without_resonance", s.without_resonance},
        {"front_to_back_db", spread_json(s.front_to_back_db, 2)},
        {"swr", spread_json(s.swr, 3)}}},
      {"warnings", r.warnings}};
}

Json report_json(const ReportHeading& heading, const std::vector<BandTolerance>& bands,
                 double z0_ohms, LengthUnit unit) {
  Json json = heading_json(heading, unit);
  json["z0_ohms"] = z0_ohms;
  json["precision_units"] = unit_name(unit);
  json["bands"] = Json::array();
  for (const BandTolerance& band : bands) json["bands"].push_back(band_json(band, unit));
  return json;
}

}  // namespace

std::string format_tolerance(const ReportHeading& heading, const std::vector<BandTolerance>& bands,
                             double z0_ohms, ReportFormat format, LengthUnit unit) {
  if (format == ReportFormat::json)
    return report_json(heading, bands, z0_ohms, unit).dump(2) + "\n";
  if (format == ReportFormat::csv) {
    std::string out = heading_csv(heading, unit);
    // heading_csv has already written the heading, so just the bands go to csv_rows, under the
    // same "bands" key as in the JSON.
    Json figures = Json::array();
    for (const BandTolerance& band : bands) figures.push_back(band_json(band, unit));
    csv_rows(out, Json{{"bands", figures}});
    return out;
  }
  std::string out = heading_text(heading, unit);
  for (const BandTolerance& band : bands) text_band(out, band, z0_ohms, unit);
  return out;
}

// Each band of a multiband sheet (or the one --band names) in the whole antenna, the other
// drivers idle as the sheet says.
Outcome<std::string> run_band_tolerance(const RunOptions& run, const OutputOptions& output,
                                        const DesignFileOptions& sheet_file) {
  // Dereferenced without a test: the caller must have set design_file before choosing this
  // function.
  const std::string& file = *sheet_file.design_file;
  const Outcome<MultibandSheet> sheet = sheet_of(sheet_file);
  if (!sheet) return sheet.failure();
  std::vector<std::size_t> wanted;
  for (std::size_t b = 0; b < sheet->quad.bands.size(); ++b) wanted.push_back(b);
  // A named band replaces the full list made above; a name that band_of cannot match ends the run
  // here, before a model is built.
  if (sheet_file.band_mhz) {
    const Outcome<std::size_t> band = band_of(*sheet, sheet_file.band_mhz, file);
    if (!band) return band.failure();
    wanted = {*band};
  }
  const Outcome<NestedModel> model = nested_model(sheet->quad, sheet->options, sheet->segment_m);
  if (!model) return Failure{status_failure, file + ": " + model.failure().message};
  // Checked before the session starts, so that a bad output path fails before time is spent on
  // modelling.
  if (Checked outputs = check_output_paths(run); !outputs) return outputs.failure();
  // The last two fields, which carry the design's input and table in run_tolerance, stay empty for
  // a multiband sheet.
  ReportHeading heading{"Cut tolerance of the multiband quad of " + file,
                        nested_description(*sheet, *model),
                        {},
                        {},
                        {}};
  std::vector<BandTolerance> bands;
  const Checked ran = in_session(
      session_settings(run), "modelling the cut tolerance",
      [&](NecSession& session, const std::string& engine) {
        // The engine's name comes with the session, so the heading is completed here; it must
        // therefore not be const and is captured by reference.
        heading.engine = engine;
        for (const std::size_t b : wanted) {
          // The index b picks the same band here, in band_dimensions and in band_name; the three
          // must agree, or one band's cuts would be tried on another's model.
          const NestedBandModel band{sheet->quad,      b,           sheet->options,
                                     model->segment_m, sheet->idle, sheet->line.z0_ohms};
          const auto report = cut_tolerance(
              {band_dimensions(sheet->quad, b), sheet->line, tolerance_trials, tolerance_seed},
              nested_probe(session, band));
          // The first band to fail ends the loop, and the bands already finished are dropped with
          // it, since the failure is returned in place of the report.
          if (!report) return Checked(named_failure(report.failure(), file + ": "));
          bands.push_back({band_name(sheet->quad.bands[b]), *report});
        }
        return Checked(Done{});
      });
  if (!ran) return ran.failure();
  return format_tolerance(heading, bands, sheet->line.z0_ohms, output.format, output.unit);
}

// Runs one design, from the command line or a sheet, as a list of one band, so that it shares
// format_tolerance with the multiband run.
Outcome<std::string> run_tolerance(const CommandWords& words, const DeckOptions& deck,
                                   const RunOptions& run, const OutputOptions& output,
                                   const DesignFileOptions& sheet_file) {
  const Outcome<ModelledDesign> modelled =
      modelled_design(words, deck, run, sheet_file, std::nullopt);
  if (!modelled) return modelled.failure();
  // Named one by one, not bound: clang before 16 cannot capture a binding in a lambda.
  const DesignOutcome& design = modelled->design;
  const std::string& name = modelled->name;
  const QuadDimensions& quad = modelled->quad;
  const Model& model = modelled->model;
  const FeedLine& line = modelled->line;
  std::string described = model_description(model.options, model.deck);
  for (const std::string& note : modelled->notes) described += "; " + note;
  if (Checked outputs = check_output_paths(run); !outputs) return outputs.failure();
  ReportHeading heading{"Cut tolerance of the " + std::to_string(quad.loop_cm.size()) +
                            "-element quad for " + design.input->frequency_text + " MHz",
                        described,
                        {},
                        design.input,
                        design.table};
  std::vector<BandTolerance> bands;
  const Checked ran = in_session(session_settings(run), "modelling the cut tolerance",
                                 [&](NecSession& session, const std::string& engine) {
                                   heading.engine = engine;
                                   const auto report =
                                       cut_tolerance({quad, line, tolerance_trials, tolerance_seed},
                                                     engine_probe(session, model.options));
                                   if (!report)
                                     return Checked(named_failure(report.failure(), name + ": "));
                                   // The empty name is what makes text_band write "The design"
                                   // with no band.
                                   bands.push_back({"", *report});
                                   return Checked(Done{});
                                 });
  if (!ran) return ran.failure();
  return format_tolerance(heading, bands, line.z0_ohms, output.format, output.unit);
}

}  // namespace quadcalc
