/*
 * Fits a quad's model to a measurement of the antenna as built and reports how to recut its loops.
 * Both run functions resolve the design, read the measurement, check the output paths and then
 * hand over to tune_in_session, which differs between them just in the probe it is given. There
 * tune_design does the fit and works out two corrections, one over every loop and one to the
 * reflector alone. format_tune turns the result into text, or into a JSON object that also feeds
 * the CSV. The measurement is read before the session opens, so a bad one fails early.
 */
#include "cli/tune.hpp"

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>

#include "cli/check.hpp"
#include "cli/design_file.hpp"
#include "cli/multiband.hpp"
#include "cli/session_run.hpp"
#include "design/check.hpp"
#include "design/quad_probe.hpp"
#include "design/tolerance.hpp"
#include "design/touchstone.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// The decimals of a length as it is cut, in the unit: to the millimetre where the lengths are
// cut to it.
int length_decimals(double resolution_cm, LengthUnit unit) {
  // A resolution below 1 cm, such as 0.1 cm, earns one more decimal in centimetres, inches and
  // feet. Millimetres need none in either case.
  const bool fine = resolution_cm < 1.0;
  // At a 1 cm resolution 2125 cm reads 836.6 in or 69.718 ft; at 0.1 cm it reads 836.61 in or
  // 69.7178 ft.
  switch (unit) {
    case LengthUnit::mm:
      return 0;
    case LengthUnit::in:
      return fine ? 2 : 1;
    case LengthUnit::ft:
      return fine ? 4 : 3;
    case LengthUnit::cm:
      // Centimetres leave the switch for the return below it, which also gives the function a
      // value on every path.
      break;
  }
  return fine ? 1 : 0;
}

// The number for JSON and CSV; length_number gives the text. Both take their decimals from
// length_decimals, so the forms of the report agree.
double length_value(double cm, double resolution_cm, LengthUnit unit) {
  return rounded(in_unit(cm, unit), length_decimals(resolution_cm, unit));
}

std::string length_number(double cm, double resolution_cm, LengthUnit unit) {
  return fixed(in_unit(cm, unit), length_decimals(resolution_cm, unit));
}

std::string length_text(double cm, double resolution_cm, LengthUnit unit) {
  return length_number(cm, resolution_cm, unit) + " " + unit_name(unit);
}

// "shorten by 55 cm, to 2199 cm", or "add 12 cm of wire, to 2125 cm".
std::string cut_text(const LoopCut& cut, double resolution_cm, LengthUnit unit) {
  // Negative when wire comes off: built 2254 and new 2199 give -55, printed as "shorten by 55 cm".
  // The sign lives in the wording, so the length itself is printed without it.
  const double change = cut.new_cm - cut.built_cm;
  const std::string by = length_text(std::abs(change), resolution_cm, unit);
  const std::string to = length_text(cut.new_cm, resolution_cm, unit);
  return change < 0 ? "shorten by " + by + ", to " + to : "add " + by + " of wire, to " + to;
}

std::string mhz_text(double mhz) {
  return fixed(mhz, 3) + " MHz";
}

// Drops the sign, so -0.0123 gives "1.23 %"; the caller must add "longer" or "shorter".
std::string percent_text(double fraction) {
  const std::string text = fixed(std::abs(fraction) * 100.0, 2) + " %";
  return text;
}

std::string line_text(const LineRun& line) {
  return short_decimal(line.length_m, 2) + " m of " + short_decimal(line.z0_ohms, 1) +
         "-ohm line (VF " + short_decimal(line.velocity_factor, 3) + ")";
}

// Describes the measurement in one sentence, with the line it was taken through if there was one.
std::string measured_text(const Measurement& m) {
  std::string text = "Measured: ";
  // Reads the first and last points, so a sweep must hold at least one, and its points must be in
  // order of frequency for "from" and "to" to be true.
  if (m.kind == MeasuredKind::sweep) {
    text += m.source + ", " + std::to_string(m.points.size()) + " points from " +
            fixed(m.points.front().frequency_mhz, 3) + " to " +
            mhz_text(m.points.back().frequency_mhz) + " on " + short_decimal(m.reference_ohms, 1) +
            " ohms";
  } else {
    // The choice between two literals is a plain pointer, which cannot be joined to another
    // literal with +; wrapping it in a string makes the sum work.
    text += std::string(m.kind == MeasuredKind::dip ? "the SWR dip" : "X = 0") + " at " +
            mhz_text(m.frequency_mhz);
  }
  if (m.line) text += ", through " + line_text(*m.line);
  // For a sweep, frequency_mhz holds the dip at the feed and not a value the user typed, so it
  // comes after the line and is named as such.
  if (m.kind == MeasuredKind::sweep) text += "; its dip at the feed " + mhz_text(m.frequency_mhz);
  return text;
}

std::string fit_text(const ModelFit& fit, const Measurement& m) {
  // The factor is a ratio around 1, so 1 is taken off before it is shown: 1.0123 reads "1.23 %
  // longer" and 0.99 reads "1.00 % shorter".
  std::string text = "Fitted: every loop " + percent_text(fit.factor - 1.0) +
                     (fit.factor >= 1.0 ? " longer" : " shorter") + " electrically than cut";
  // The driver's offset is a fraction around 0, unlike the factor, and comes on top of it; hence
  // the test against 0 and the word "again".
  if (fit.driver_fitted) {
    text += ", the driver " + percent_text(fit.driver_offset) +
            (fit.driver_offset >= 0 ? " longer" : " shorter") + " again";
  } else if (m.kind == MeasuredKind::sweep) {
    // Said of a sweep alone; after a single dip or resonance the text passes over the driver in
    // silence.
    text += "; the driver not told apart from the other loops";
  }
  text +=
      ". The fitted model's " + std::string(m.kind == MeasuredKind::resonance ? "X = 0" : "dip");
  text +=
      fit.model_frequency_mhz ? " is at " + mhz_text(*fit.model_frequency_mhz) : " is not found";
  // Present only when the fit compared reflections point by point; the count of points goes with
  // it.
  if (fit.largest_difference)
    text += "; its |reflection| is within " + fixed(*fit.largest_difference, 3) +
            " of the measured over " + std::to_string(fit.points_fitted) + " points";
  return text + ".";
}

void text_figures(std::string& out, const TuneResult& r, const TuneDesign& design) {
  // The order must match the headings written out below, as nothing else ties a column to its
  // name. The pointers refer into r, which outlives them.
  const TunedFigures* columns[] = {&r.designed, &r.as_built, &r.all_loops.predicted,
                                   &r.reflector_alone.predicted};
  // Writes one row by applying cell to the four sets of figures. The label takes 22 characters and
  // each cell 14, the widths the heading line is spaced to; resize would clip a longer cell.
  // Blanks at the end are stripped.
  const auto row = [&](std::string label, const auto& cell) {
    label.resize(22, ' ');
    for (const TunedFigures* figures : columns) {
      std::string text = cell(*figures);
      text.resize(14, ' ');
      label += text;
    }
    while (!label.empty() && label.back() == ' ') label.pop_back();
    out += label + "\n";
  };
  out += "\n                      Designed      As built      Every loop    Reflector alone\n";
  row("Resonant (X = 0)", [](const TunedFigures& f) {
    return f.resonance_mhz ? fixed(*f.resonance_mhz, 3) : std::string("beyond 5 %");
  });
  row("Feed at " + fixed(design.built.frequency_mhz, 3),
      [](const TunedFigures& f) { return impedance_text(f.feed); });
  row("SWR on " + short_decimal(design.z0_ohms, 1) + " ohms",
      [](const TunedFigures& f) { return swr_text(f.swr); });
  row("Front to back (dB)", [](const TunedFigures& f) { return fixed(f.front_to_back_db, 1); });
  row("Forward gain (dBi)", [](const TunedFigures& f) { return fixed(f.gain_dbi, 2); });
}

// Prints one of the two ways to correct the antenna, listing the loops that need a cut. The
// predicted figures are not repeated here, as text_figures has shown them side by side.
void text_correction(std::string& out, const std::string& heading, const Correction& c,
                     const TuneDesign& design, LengthUnit unit) {
  out += "\n" + heading + "\n";
  if (c.cuts.empty()) out += "  nothing to cut: every loop is within the resolution\n";
  for (const LoopCut& cut : c.cuts) {
    std::string label = "  " + element_label(cut.loop);
    label.resize(16, ' ');
    out += label + cut_text(cut, design.resolution_cm, unit) + "\n";
  }
  // The cuts above still stand in this case; the note explains that the driver's length was not
  // found by bringing the model to resonance.
  if (!c.driver_resonant)
    out += wrapped(
        "No driver within 6 % makes the fitted model resonant at the design frequency; "
        "the driver is cut back by the fitted factor alone.",
        2);
}

Json figures_json(const TunedFigures& f) {
  // A resonance that was not found and an SWR that is not finite both become null, the default
  // value of Json.
  return Json{{"resonance_mhz", f.resonance_mhz ? Json(rounded(*f.resonance_mhz, 4)) : Json()},
              {"feed_r_ohms", rounded(f.feed.real(), 2)},
              {"feed_x_ohms", rounded(f.feed.imag(), 2)},
              {"swr_z0", std::isfinite(f.swr) ? Json(rounded(f.swr, 3)) : Json()},
              {"front_to_back_db", rounded(f.front_to_back_db, 2)},
              {"gain_dbi", rounded(f.gain_dbi, 2)}};
}

// Lists every loop, unlike the text, which takes c.cuts and leaves out those with nothing to cut.
// One index serves both arrays, so the built quad must have at least as many loops as the
// corrected one.
Json correction_json(const Correction& c, const TuneDesign& design, LengthUnit unit) {
  Json loops = Json::array();
  for (std::size_t i = 0; i < c.lengths.loop_cm.size(); ++i) {
    const double built = design.built.loop_cm[i], cut = c.lengths.loop_cm[i];
    // The change is rounded from the exact difference and can differ by one in the last digit from
    // cut_to less built: at a 1 cm resolution 100.4 and 102.6 print as 100 and 103, but the change
    // as 2.
    loops.push_back(Json{{"element", element_label(i)},
                         {"built", length_value(built, design.resolution_cm, unit)},
                         {"cut_to", length_value(cut, design.resolution_cm, unit)},
                         {"change", length_value(cut - built, design.resolution_cm, unit)}});
  }
  return Json{{"loops", loops},
              {"driver_resonant", c.driver_resonant},
              {"predicted", figures_json(c.predicted)}};
}

Json measured_json(const Measurement& m) {
  // Indexed by the enumerator's value, so the names must keep the order of MeasuredKind.
  const char* kinds[] = {"dip", "resonance", "sweep"};
  Json json{{"kind", kinds[static_cast<int>(m.kind)]},
            {"source", m.source},
            {"reference_ohms", m.reference_ohms},
            {"frequency_mhz", rounded(m.frequency_mhz, 4)},
            {"points", m.points.size()}};
  json["line"] = m.line ? Json{{"z0_ohms", m.line->z0_ohms},
                               {"velocity_factor", m.line->velocity_factor},
                               {"length_m", m.line->length_m}}
                        : Json();
  return json;
}

// Puts the whole report in one object, the heading's keys first. format_tune removes some of those
// keys again for CSV, so a key renamed in the heading must be renamed there too.
Json report_json(const ReportHeading& heading, const Measurement& m, const TuneDesign& design,
                 const TuneResult& r, LengthUnit unit) {
  Json json = heading_json(heading, unit);
  json["z0_ohms"] = design.z0_ohms;
  json["cut_resolution_mm"] = rounded(design.resolution_cm * 10.0, 1);
  json["measured"] = measured_json(m);
  const ModelFit& fit = r.fit;
  // An unfitted driver offset is null, so that it cannot be read as a fitted offset of zero. Five
  // decimals of the factor are finer than the text, which shows 0.01 %.
  json["fit"] =
      Json{{"factor", rounded(fit.factor, 5)},
           {"driver_fitted", fit.driver_fitted},
           {"driver_offset", fit.driver_fitted ? Json(rounded(fit.driver_offset, 5)) : Json()},
           {"model_frequency_mhz",
            fit.model_frequency_mhz ? Json(rounded(*fit.model_frequency_mhz, 4)) : Json()},
           {"largest_reflection_difference",
            fit.largest_difference ? Json(rounded(*fit.largest_difference, 4)) : Json()},
           {"points_fitted", fit.points_fitted}};
  json["designed"] = figures_json(r.designed);
  json["as_built"] = figures_json(r.as_built);
  json["every_loop"] = correction_json(r.all_loops, design, unit);
  json["reflector_alone"] = correction_json(r.reflector_alone, design, unit);
  return json;
}

// The measurement the options name, read and checked against the design frequency.
Outcome<Measurement> measurement_of(const TuneOptions& options, const FeedLine& feed,
                                    double design_mhz) {
  // Once this test has passed, options.measured may be dereferenced below.
  if (!options.measured)
    return Failure{status_usage, "tune needs a measurement: --dip, --resonance or --s1p"};
  // A line exists only if its length was given; its impedance and velocity factor come from the
  // feed line passed in. Without it the measurement counts as taken at the feed.
  const std::optional<LineRun> line =
      options.line_length_m ? std::optional<LineRun>(LineRun{feed.z0_ohms, feed.velocity_factor,
                                                             *options.line_length_m})
                            : std::nullopt;
  // A dip or a resonance is one frequency from the options, with the feed line's impedance as
  // reference. A sweep goes on to the file, so s1p_file must be set for that kind.
  if (*options.measured != MeasuredKind::sweep)
    return single_measurement(*options.measured, options.measured_mhz, feed.z0_ohms, line,
                              design_mhz);
  const Outcome<Touchstone> file = read_touchstone(*options.s1p_file);
  if (!file) return file.failure();
  return sweep_measurement(*file, *options.s1p_file, line, design_mhz);
}

// Runs the fit and the corrections in a session and gives the report.
Outcome<std::string> tune_in_session(const RunOptions& run, const OutputOptions& output,
                                     ReportHeading heading, const Measurement& measurement,
                                     const TuneDesign& design, const std::string& name,
                                     const std::function<QuadProbe(NecSession&)>& probe_of) {
  // The session's callback can return only success or failure, so the result leaves through this
  // variable. It is empty until the fit succeeds and is read only after the check of ran.
  std::optional<TuneResult> result;
  const Checked ran = in_session(session_settings(run), "tuning the quad",
                                 [&](NecSession& session, const std::string& engine) {
                                   heading.engine = engine;
                                   // The probe is made here and not by the caller because it needs
                                   // the open session; probe_of hides whether the model is a
                                   // single quad or a band of a nested one.
                                   auto found = tune_design(design, measurement, probe_of(session));
                                   if (!found)
                                     return Checked(named_failure(found.failure(), name + ": "));
                                   result = std::move(*found);
                                   return Checked(Done{});
                                 });
  if (!ran) return ran.failure();
  return format_tune(heading, measurement, design, *result, output.format, output.unit);
}

}  // namespace

std::string format_tune(const ReportHeading& heading, const Measurement& measurement,
                        const TuneDesign& design, const TuneResult& result, ReportFormat format,
                        LengthUnit unit) {
  // Built for all three forms, though the text below is written straight from the result.
  const Json json = report_json(heading, measurement, design, result, unit);
  if (format == ReportFormat::json) return json.dump(2) + "\n";
  if (format == ReportFormat::csv) {
    std::string out = heading_csv(heading, unit);
    Json figures = json;
    // heading_csv has already written these, so they come out of the copy to avoid appearing
    // twice. Erasing a key that is not there does nothing, which suits a heading without a table.
    for (const char* sheet : {"frequency_mhz", "element_count", "units", "elements", "boom"})
      figures.erase(sheet);
    csv_rows(out, figures);
    return out;
  }
  std::string out = heading_text(heading, unit) + "\n";
  out += wrapped(measured_text(measurement), 0);
  out += wrapped(fit_text(result.fit, measurement), 0);
  text_figures(out, result, design);
  text_correction(out, "To cut, every loop", result.all_loops, design, unit);
  text_correction(out, "Or the reflector alone", result.reflector_alone, design, unit);
  return out;
}

// One band of a multiband sheet, in the whole antenna with the other drivers idle.
Outcome<std::string> run_band_tune(const TuneOptions& tune, const RunOptions& run,
                                   const OutputOptions& output,
                                   const DesignFileOptions& sheet_file) {
  const std::string& file = *sheet_file.design_file;
  // Tested before the sheet is read: one measurement can tune one band, so unlike the tolerance
  // run there is no default of all bands.
  if (!sheet_file.band_mhz)
    return Failure{status_usage, "tune --design of a multiband sheet needs --band F"};
  const Outcome<MultibandSheet> sheet = sheet_of(sheet_file);
  if (!sheet) return sheet.failure();
  const Outcome<std::size_t> band = band_of(*sheet, sheet_file.band_mhz, file);
  if (!band) return band.failure();
  const QuadDimensions built = band_dimensions(sheet->quad, *band);
  // The line measured through is described by run.line, while the SWR in the results is taken on
  // the sheet's own z0_ohms. The check is against this band's frequency.
  const Outcome<Measurement> measurement = measurement_of(tune, run.line, built.frequency_mhz);
  if (!measurement) return measurement.failure();
  const Outcome<NestedModel> model = nested_model(sheet->quad, sheet->options, sheet->segment_m);
  if (!model) return Failure{status_failure, file + ": " + model.failure().message};
  if (Checked outputs = check_output_paths(run); !outputs) return outputs.failure();
  // The 1 stands where run_tune passes driver_index(quad), so here the driver is taken to be the
  // band's second loop, counted from 0. The cut resolution is the step that tolerance_step_cm
  // gives for this frequency.
  const TuneDesign design{built, 1, 0, tolerance_step_cm(built.frequency_mhz), sheet->line.z0_ohms};
  const NestedBandModel antenna{sheet->quad,      *band,       sheet->options,
                                model->segment_m, sheet->idle, sheet->line.z0_ohms};
  const ReportHeading heading{"Tuning the " + band_name(sheet->quad.bands[*band]) +
                                  " band of the multiband quad of " + file + " as built",
                              nested_description(*sheet, *model),
                              {},
                              {},
                              {}};
  // Capturing by reference is sound because tune_in_session calls the function before it returns,
  // while antenna still exists.
  return tune_in_session(run, output, heading, *measurement, design, file,
                         [&](NecSession& session) { return nested_probe(session, antenna); });
}

Outcome<std::string> run_tune(const CommandWords& words, const TuneOptions& tune,
                              const DeckOptions& deck, const RunOptions& run,
                              const OutputOptions& output, const DesignFileOptions& sheet_file) {
  const Outcome<ModelledDesign> modelled =
      modelled_design(words, deck, run, sheet_file, std::nullopt);
  if (!modelled) return modelled.failure();
  // The bindings follow the order of ModelledDesign's members, so a member added or moved there
  // changes what these names mean.
  const auto& [design, name, quad, model, line, notes] = *modelled;
  std::string described = model_description(model.options, model.deck);
  for (const std::string& note : notes) described += "; " + note;
  const Outcome<Measurement> measurement = measurement_of(tune, run.line, quad.frequency_mhz);
  if (!measurement) return measurement.failure();
  if (Checked outputs = check_output_paths(run); !outputs) return outputs.failure();
  // The lengths to correct are those of the modelled quad, taken as the lengths it was built to.
  const TuneDesign tuned{quad, driver_index(quad), 0, tolerance_step_cm(quad.frequency_mhz),
                         line.z0_ohms};
  const ReportHeading heading{"Tuning the " + std::to_string(quad.loop_cm.size()) +
                                  "-element quad for " + design.input->frequency_text +
                                  " MHz as built",
                              described,
                              {},
                              design.input,
                              design.table};
  // A named copy, since model is a structured binding and clang before 16 cannot capture one in a
  // lambda.
  const ModelOptions modelled_options = model.options;
  return tune_in_session(run, output, heading, *measurement, tuned, name, [&](NecSession& session) {
    return engine_probe(session, modelled_options);
  });
}

}  // namespace quadcalc
