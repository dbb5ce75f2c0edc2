/*
 * Renders the figures of a check as text, JSON or CSV, with format_check choosing the writer. Each
 * report contains format_table's build sheet in the same format, and the section functions append
 * to one string in a fixed order. The JSON is joined by hand, so that order matters: the earlier
 * sections end with a comma and json_advice closes the object. Shared helpers round the lengths
 * for all three formats. A missing value becomes words or an omitted line in text, null in JSON,
 * and an empty cell or an omitted row in CSV.
 */
#include "cli/check_report.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "cli/match_text.hpp"
#include "cli/plots.hpp"
#include "cli/report_text.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// An SWR to two decimals; one that reflects everything has none.
// A loop length the table did not print: to the nearest centimetre, the builder's resolution,
// then in the chosen unit with the table's precision for it.
std::string whole_length_text(double cm, LengthUnit unit) {
  // Rounding comes before the unit conversion, so 2070.4 cm is converted as 2070 cm, and inches or
  // feet describe the whole-centimetre length.
  return length_text(std::round(cm), unit);
}

// An advised length as it is cut, in the chosen unit to the resolution it was rounded to.
std::string cut_number(double cm, double resolution_cm, LengthUnit unit) {
  // At a resolution of 1 cm or coarser an advised length looks just like a table length. Below
  // that it gets enough decimals to keep the millimetre: 2113.4 cm gives 21134 in mm, 832.047 in
  // inches and 69.3373 in feet, whose last decimals are finer than a millimetre.
  if (resolution_cm >= 1.0) return whole_length_text(cm, unit);
  switch (unit) {
    case LengthUnit::mm:
      return fixed(cm * 10.0, 0);
    case LengthUnit::in:
      return fixed(cm / 2.54, 3);
    case LengthUnit::ft:
      return fixed(cm / 30.48, 4);
    case LengthUnit::cm:
      break;
  }
  // Centimetres leave the switch and end here, where one decimal is one millimetre.
  return fixed(cm, 1);
}

// The same for the text: in millimetres where it was cut to them, whatever the unit.
std::string cut_text(double cm, double resolution_cm, LengthUnit unit) {
  // The chosen unit is dropped here, so 2113.4 cm reads "21134 mm" even when inches were asked
  // for. JSON and CSV call cut_number instead and stay in the chosen unit, because they state that
  // unit in a field or column of its own.
  if (resolution_cm < 1.0) return fixed(cm * 10.0, 0) + " mm";
  return whole_length_text(cm, unit) + " " + unit_name(unit);
}

// Three decimals resolve one kilohertz.
std::string mhz_text(double mhz) {
  return fixed(mhz, 3);
}

std::string band_text(const std::optional<Band>& band) {
  if (!band) return "nowhere in the sweep";
  // An open edge means that the sweep ended while the band was still going on, so the true edge
  // lies further out. With low 14.0 open and high 14.25 closed the text begins "below 14.000 to
  // 14.250 MHz", and the width gets "at least" because one open edge is enough to make it a lower
  // bound.
  std::string text = (band->low_open ? "below " : "") + mhz_text(band->low) + " to " +
                     (band->high_open ? "above " : "") + mhz_text(band->high) + " MHz (" +
                     (band->low_open || band->high_open ? "at least " : "") +
                     fixed(band->width() * 1000.0, 0) + " kHz)";
  return text;
}

std::string optional_degrees(const std::optional<double>& degrees) {
  return degrees ? fixed(*degrees, 1) + " deg" : "no -3 dB edge";
}

// The tolerance lets an impedance that is whole but for rounding error print without decimals: 50
// gives "50 ohms", 37.5 gives "37.5 ohms".
std::string line_text(double z0) {
  return fixed(z0, std::abs(z0 - std::round(z0)) < 1e-9 ? 0 : 1) + " ohms";
}

// One line of the text report: the label in a column of its own, then the value.
void text_line(std::string& out, const std::string& label, const std::string& value) {
  // Values start after two spaces and 24 columns. The size is tested before the subtraction
  // because it is unsigned: a label longer than 24 would wrap to a huge padding count. Such a
  // label gets one space instead. An empty label gives a continuation line under the value above.
  out += "  " + label + std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') + value + "\n";
}

void text_at_design(std::string& out, const CheckFigures& figures) {
  out += "\nAt " + mhz_text(figures.frequency_mhz) + " MHz\n";
  text_line(out, "Feed impedance", impedance_text(figures.feed) + " ohms");
  std::string swrs = swr_text(swr(figures.feed, 50.0)) + " on 50 ohms, " +
                     swr_text(swr(figures.feed, 75.0)) + " on 75 ohms";
  // The line's own impedance is added only when it is neither 50 nor 75, so no SWR is listed
  // twice.
  if (figures.line.z0_ohms != 50.0 && figures.line.z0_ohms != 75.0)
    swrs += ", " + swr_text(swr(figures.feed, figures.line.z0_ohms)) + " on " +
            line_text(figures.line.z0_ohms);
  text_line(out, "SWR", swrs);
  text_line(out, "Forward gain", fixed(figures.gain_dbi, 2) + " dBi");
  // Efficiency, take-off angle and second lobe have no line here when they are empty, while the
  // JSON report keeps their keys with null.
  if (figures.efficiency)
    text_line(out, "Radiation efficiency",
              fixed(*figures.efficiency * 100.0, 1) + " % (the wire's loss, in the gain)");
  text_line(out, "Front to back", fixed(figures.front_to_back_db, 1) + " dB");
  text_line(out, "Beamwidth (-3 dB)",
            optional_degrees(figures.azimuth_beamwidth_deg) + " azimuth, " +
                optional_degrees(figures.elevation_beamwidth_deg) + " elevation");
  if (figures.takeoff_deg)
    text_line(out, "Take-off angle", fixed(*figures.takeoff_deg, 1) + " deg");
  // In second_lobe, x is the angle in degrees and y the gain in dBi.
  if (figures.second_lobe)
    text_line(out, "Second lobe",
              fixed(figures.second_lobe->y, 2) + " dBi at " + fixed(figures.second_lobe->x, 1) +
                  " deg, within 3 dB of the main");
}

void text_over_sweep(std::string& out, const CheckFigures& figures, int plot_width) {
  // The limits are worked out from the fraction: 14.2 MHz with 0.02 gives 13.916 to 14.484 MHz.
  const double low = figures.frequency_mhz * (1.0 - figures.span_fraction);
  const double high = figures.frequency_mhz * (1.0 + figures.span_fraction);
  // A span under 1 percent gets two decimals, so that 0.25 % keeps its last digit.
  out += "\nOver " + mhz_text(low) + " to " + mhz_text(high) + " MHz (+-" +
         fixed(figures.span_fraction * 100.0, figures.span_fraction * 100.0 < 1 ? 2 : 1) + " %)\n";
  const std::string on_line = " on " + line_text(figures.line.z0_ohms);
  text_line(out, "SWR" + on_line,
            "lowest " + swr_text(figures.lowest_swr.y) + " at " + mhz_text(figures.lowest_swr.x) +
                " MHz, highest " + swr_text(figures.highest_swr.y) + " at " +
                mhz_text(figures.highest_swr.x) + " MHz");
  text_line(out, "SWR under 2:1", band_text(figures.swr_band));
  text_line(out, "F/B 20 dB or more", band_text(figures.front_to_back_band));
  // A width of zero is the caller's way to ask for no plot.
  if (plot_width > 0) out += "\n" + swr_text_plot(figures, plot_width, 11);
}

// The range named here is search_fraction, a value separate from the sweep's span_fraction, so a
// resonance listed here can lie outside the sweep shown in the section before.
void text_tuning(std::string& out, const CheckFigures& figures) {
  out +=
      "\nWhere it is tuned (searched over +-" + fixed(figures.search_fraction * 100.0, 0) + " %)\n";
  text_line(
      out, "Feed resonant (X = 0)",
      figures.feed_resonance_mhz ? mhz_text(*figures.feed_resonance_mhz) + " MHz" : "not found");
  if (figures.insulation_shift) {
    // The shift is a signed fraction. The sign picks the word and the number is printed without
    // it: -0.03 reads "3.0 % below".
    const double percent = *figures.insulation_shift * 100.0;
    text_line(out, "Insulation",
              "with " + short_decimal(figures.wire.insulation_mm, 3) + " mm " +
                  figures.wire.dielectric.name + " the table's loops resonate");
    text_line(out, "",
              fixed(std::abs(percent), 1) + " % " + (percent < 0 ? "below" : "above") +
                  " its bare-wire figure");
  }
  text_line(out, "Best front to back",
            fixed(figures.best_front_to_back.y, 1) + " dB at " +
                mhz_text(figures.best_front_to_back.x) + " MHz");
  // These limits serve the loops without a resonance in the search, to say which end of it they
  // lie beyond.
  const double search_low = figures.frequency_mhz * (1.0 - figures.search_fraction);
  const double search_high = figures.frequency_mhz * (1.0 + figures.search_fraction);
  if (figures.loops_in_free_space) text_line(out, "Loops alone", "each modelled in free space");
  // The cases are tried in order: a found frequency wins, then the above and below flags, and a
  // loop with none of the three is called not resonant in the search.
  for (const auto& loop : figures.loops)
    text_line(out, loop.element + " alone",
              loop.frequency_mhz  ? "resonant at " + mhz_text(*loop.frequency_mhz) + " MHz"
              : loop.above_search ? "resonant above " + mhz_text(search_high) + " MHz"
              : loop.below_search ? "resonant below " + mhz_text(search_low) + " MHz"
                                  : "not resonant in the search");
}

void text_advice(std::string& out, const CheckFigures& figures, LengthUnit unit) {
  const std::string on_line = " on " + line_text(figures.line.z0_ohms);
  out += "\nAdvice\n";
  const std::string units = unit_name(unit);
  // advised_feed is a plain number with no empty state, so it is read only where advised_driver_cm
  // holds a value. The JSON and CSV writers keep the same rule.
  if (figures.advised_driver_cm) {
    text_line(out, "Driver loop",
              cut_text(*figures.advised_driver_cm, figures.cut_resolution_cm, unit) +
                  " (the table's " + whole_length_text(figures.table_driver_cm, unit) + " " +
                  units + ")");
    text_line(out, "Feed with it",
              impedance_text(figures.advised_feed) + " ohms at " + mhz_text(figures.frequency_mhz) +
                  " MHz");
  } else {
    text_line(out, "Driver loop", "no length within reach makes the feed resonant");
  }
  // The match is described for the feed the builder will have: the one with the advised driver
  // where there is advice, otherwise the feed of the table's design.
  const std::complex<double> matched_feed =
      figures.advised_driver_cm ? figures.advised_feed : figures.feed;
  const std::vector<std::string> match =
      match_lines(figures.match, swr(matched_feed, figures.line.z0_ohms));
  // The first line carries the label and the rest go under it with an empty one. An empty list
  // prints nothing.
  for (std::size_t i = 0; i < match.size(); ++i)
    text_line(out, i == 0 ? "Match" + on_line : "", match[i]);
  // Without reflector advice the text says nothing about it, unlike the driver, whose missing
  // advice is stated in words.
  if (figures.advised_reflector_cm) {
    text_line(out, "Reflector loop",
              cut_text(*figures.advised_reflector_cm, figures.cut_resolution_cm, unit) +
                  " (the table's " + whole_length_text(figures.table_reflector_cm, unit) + " " +
                  units + "),");
    text_line(out, "", "the best front to back at " + mhz_text(figures.frequency_mhz) + " MHz");
  }
  // These figures belong to the quad with the advice applied, so their SWR is worked out from
  // both.feed and not from the design's feed.
  if (figures.with_advice) {
    const AdvisedFigures& both = *figures.with_advice;
    text_line(out, "With both",
              impedance_text(both.feed) + " ohms, SWR " +
                  swr_text(swr(both.feed, figures.line.z0_ohms)) + on_line + ",");
    text_line(
        out, "",
        fixed(both.gain_dbi, 2) + " dBi, front to back " + fixed(both.front_to_back_db, 1) + " dB");
  }
  if (!figures.warnings.empty()) {
    out += "\nWarnings\n";
    for (const std::string& warning : figures.warnings) out += "  " + warning + "\n";
  }
}

std::string text_report(const CheckFigures& figures, const DesignInput& input,
                        const TableOutcome& table, LengthUnit unit, int plot_width) {
  std::string out;
  out += "Design check of the " + std::to_string(figures.elements) + "-element quad for " +
         input.frequency_text + " MHz\n";
  out += "Model: " + figures.model + "\n";
  out += "Engine: " + figures.nec2c_version + "\n\n";
  // The build sheet comes first, so the reader sees the table's lengths before the advice that
  // refers to them.
  out += format_table(input, table, ReportFormat::text, unit);

  text_at_design(out, figures);
  text_over_sweep(out, figures, plot_width);
  text_tuning(out, figures);
  text_advice(out, figures, unit);
  return out;
}

std::string json_number(double value, int decimals) {
  // JSON has no way to write infinity or NaN, so a figure such as the infinite SWR of a total
  // reflection becomes null.
  return std::isfinite(value) ? fixed(value, decimals) : "null";
}

std::string json_optional(const std::optional<double>& value, int decimals) {
  // A value that is present but not finite also ends as null, because it passes through
  // json_number.
  return value ? json_number(*value, decimals) : "null";
}

std::string json_band(const std::optional<Band>& band) {
  // No band gives null in place of the object, so a reader must test for it before asking for
  // low_mhz. The width is not written, as it follows from the two edges.
  if (!band) return "null";
  return "{\"low_mhz\": " + json_number(band->low, 4) +
         ", \"high_mhz\": " + json_number(band->high, 4) +
         ", \"low_open\": " + (band->low_open ? "true" : "false") +
         ", \"high_open\": " + (band->high_open ? "true" : "false") + "}";
}

// Every key is written whatever was found, with null for what is missing, so the object has the
// same shape for each design. Values that need scaling or a member of an optional are tested
// before they are read, and an empty optional is handed on in their place.
void json_design(std::string& out, const CheckFigures& figures) {
  out +=
      "  \"design\": {\"feed_r_ohms\": " + json_number(figures.feed.real(), 2) +
      ", \"feed_x_ohms\": " + json_number(figures.feed.imag(), 2) +
      ", \"swr_50\": " + json_number(swr(figures.feed, 50.0), 3) +
      ", \"swr_75\": " + json_number(swr(figures.feed, 75.0), 3) +
      ", \"swr_z0\": " + json_number(swr(figures.feed, figures.line.z0_ohms), 3) +
      ", \"gain_dbi\": " + json_number(figures.gain_dbi, 2) +
      ", \"front_to_back_db\": " + json_number(figures.front_to_back_db, 2) +
      ", \"efficiency_percent\": " +
      json_optional(figures.efficiency ? std::optional(*figures.efficiency * 100.0) : std::nullopt,
                    2) +
      ", \"azimuth_beamwidth_deg\": " + json_optional(figures.azimuth_beamwidth_deg, 1) +
      ", \"elevation_beamwidth_deg\": " + json_optional(figures.elevation_beamwidth_deg, 1) +
      ", \"takeoff_deg\": " + json_optional(figures.takeoff_deg, 1) + ", \"second_lobe_deg\": " +
      json_optional(figures.second_lobe ? std::optional(figures.second_lobe->x) : std::nullopt, 1) +
      ", \"second_lobe_dbi\": " +
      json_optional(figures.second_lobe ? std::optional(figures.second_lobe->y) : std::nullopt, 2) +
      "},\n";
}

// Appends the sweep's summary, its two bands and then the sampled points. Frequencies carry four
// decimals, which is 100 Hz at this scale, one digit more than the text report shows.
void json_sweep(std::string& out, const CheckFigures& figures) {
  out += "  \"sweep\": {\"span_percent\": " + json_number(figures.span_fraction * 100.0, 2) +
         ", \"lowest_swr\": " + json_number(figures.lowest_swr.y, 3) +
         ", \"lowest_swr_mhz\": " + json_number(figures.lowest_swr.x, 4) +
         ", \"highest_swr\": " + json_number(figures.highest_swr.y, 3) +
         ", \"highest_swr_mhz\": " + json_number(figures.highest_swr.x, 4) +
         ",\n    \"swr_2_band\": " + json_band(figures.swr_band) +
         ",\n    \"front_to_back_20_band\": " + json_band(figures.front_to_back_band) +
         ",\n    \"points\": [\n";
  for (std::size_t i = 0; i < figures.sweep.size(); ++i) {
    const auto& sample = figures.sweep[i];
    // The sample's feed is turned into an SWR here, on the line's own impedance, so the points
    // agree with lowest_swr only while both use the same z0_ohms.
    out += "      {\"mhz\": " + json_number(sample.frequency_mhz, 4) +
           ", \"r_ohms\": " + json_number(sample.feed.real(), 2) +
           ", \"x_ohms\": " + json_number(sample.feed.imag(), 2) +
           ", \"swr_z0\": " + json_number(swr(sample.feed, figures.line.z0_ohms), 3) +
           ", \"gain_dbi\": " + json_number(sample.gain_dbi, 2) +
           ", \"front_to_back_db\": " + json_number(sample.front_to_back_db, 2) + "}" +
           (i + 1 < figures.sweep.size() ? "," : "") + "\n";
  }
  // The sweep ends with a comma, so another member has to follow it.
  out += "    ]},\n";
}

void json_tuning(std::string& out, const CheckFigures& figures) {
  out += "  \"tuning\": {\"search_percent\": " + json_number(figures.search_fraction * 100.0, 1) +
         ", \"feed_resonance_mhz\": " + json_optional(figures.feed_resonance_mhz, 4) +
         ", \"insulation_shift_percent\": " +
         json_optional(figures.insulation_shift ? std::optional(*figures.insulation_shift * 100.0)
                                                : std::nullopt,
                       2) +
         ", \"best_front_to_back_mhz\": " + json_number(figures.best_front_to_back.x, 4) +
         ", \"best_front_to_back_db\": " + json_number(figures.best_front_to_back.y, 2) +
         ", \"loops_alone_in_free_space\": " + (figures.loops_in_free_space ? "true" : "false") +
         ",\n    \"loops_alone\": [";
  // The separator goes in front of every entry but the first, which also leaves a valid empty
  // array when there are no loops. A null in beyond_search says only that neither flag is set;
  // resonance_mhz tells whether the loop resonated.
  for (std::size_t i = 0; i < figures.loops.size(); ++i)
    out += std::string(i == 0 ? "" : ", ") +
           "{\"element\": " + json_string(figures.loops[i].element) +
           ", \"resonance_mhz\": " + json_optional(figures.loops[i].frequency_mhz, 4) +
           ", \"beyond_search\": " +
           (figures.loops[i].above_search   ? "\"above\""
            : figures.loops[i].below_search ? "\"below\""
                                            : "null") +
           "}";
  out += "]},\n";
}

void json_advice(std::string& out, const CheckFigures& figures, LengthUnit unit) {
  // The lengths are written as bare numbers, so their unit is given once here. The cut resolution
  // is in millimetres whatever that unit is: 0.1 cm gives 1 and 1 cm gives 10. The table's driver
  // loop is written in every case, but the table's reflector loop is null when there is no
  // reflector advice.
  out += "  \"advice\": {\"units\": " + json_string(unit_name(unit)) +
         ", \"cut_resolution_mm\": " + fixed(figures.cut_resolution_cm * 10.0, 0) +
         ", \"table_driver_loop\": " + whole_length_text(figures.table_driver_cm, unit) +
         ", \"driver_loop\": " +
         (figures.advised_driver_cm
              ? cut_number(*figures.advised_driver_cm, figures.cut_resolution_cm, unit)
              : "null") +
         ", \"feed_r_ohms\": " +
         (figures.advised_driver_cm ? json_number(figures.advised_feed.real(), 2) : "null") +
         ", \"feed_x_ohms\": " +
         (figures.advised_driver_cm ? json_number(figures.advised_feed.imag(), 2) : "null") +
         ",\n    \"match\": " + match_json(figures.match).dump() +
         ",\n    \"table_reflector_loop\": " +
         (figures.advised_reflector_cm ? whole_length_text(figures.table_reflector_cm, unit)
                                       : "null") +
         ", \"reflector_loop\": " +
         (figures.advised_reflector_cm
              ? cut_number(*figures.advised_reflector_cm, figures.cut_resolution_cm, unit)
              : "null") +
         ",\n    \"with_both\": ";
  // Without combined advice the whole object is null, not an object of nulls.
  if (figures.with_advice) {
    const AdvisedFigures& both = *figures.with_advice;
    out += "{\"feed_r_ohms\": " + json_number(both.feed.real(), 2) +
           ", \"feed_x_ohms\": " + json_number(both.feed.imag(), 2) +
           ", \"swr_z0\": " + json_number(swr(both.feed, figures.line.z0_ohms), 3) +
           ", \"gain_dbi\": " + json_number(both.gain_dbi, 2) +
           ", \"front_to_back_db\": " + json_number(both.front_to_back_db, 2) + "}";
  } else {
    out += "null";
  }
  // This closes the outermost object, which json_report opened, so nothing may be appended after
  // json_advice.
  out += "},\n  \"warnings\": [";
  for (std::size_t i = 0; i < figures.warnings.size(); ++i)
    out += std::string(i == 0 ? "" : ", ") + json_string(figures.warnings[i]);
  out += "]\n}\n";
}

std::string json_report(const CheckFigures& figures, const DesignInput& input,
                        const TableOutcome& table, LengthUnit unit) {
  // The sheet is placed as a value inside a larger object. Its trailing newlines are cut so that
  // the comma follows it directly and does not start a line of its own.
  std::string build_sheet = format_table(input, table, ReportFormat::json, unit);
  while (!build_sheet.empty() && build_sheet.back() == '\n') build_sheet.pop_back();
  std::string out = "{\n";
  out += "  \"frequency_mhz\": " + json_number(figures.frequency_mhz, 4) + ",\n";
  out += "  \"elements\": " + std::to_string(figures.elements) + ",\n";
  out += "  \"model\": " + json_string(figures.model) + ",\n";
  out += "  \"nec2c\": " + json_string(figures.nec2c_version) + ",\n";
  // The sheet is JSON already and goes in as it is; json_string would turn it into one long quoted
  // text.
  out += "  \"build_sheet\": " + build_sheet + ",\n";
  out += "  \"z0_ohms\": " + json_number(figures.line.z0_ohms, 2) + ",\n";
  out += "  \"velocity_factor\": " + json_number(figures.line.velocity_factor, 3) + ",\n";
  json_design(out, figures);
  json_sweep(out, figures);
  json_tuning(out, figures);
  json_advice(out, figures, unit);
  return out;
}

// A CSV cell: a missing value (none, or not finite) is an empty cell, and a text with a comma
// or a quote is quoted.
std::string csv_number(double value, int decimals) {
  // An infinite SWR leaves its cell empty, as JSON gives null, so a numeric column holds no words.
  return std::isfinite(value) ? fixed(value, decimals) : "";
}

std::string csv_optional(const std::optional<double>& value, int decimals) {
  return value ? csv_number(*value, decimals) : "";
}

std::string csv_text(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  // A quote inside a quoted cell is doubled: the text a "b", c becomes "a ""b"", c" with its outer
  // quotes.
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string csv_report(const CheckFigures& figures, const DesignInput& input,
                       const TableOutcome& table, LengthUnit unit) {
  std::string out = format_table(input, table, ReportFormat::csv, unit);
  // The figures form a second table with a heading of its own after the build sheet, so a reader
  // has to split the two before parsing columns.
  out += "\nfigure,value,unit\n";
  const auto row = [&](const std::string& figure, const std::string& value,
                       const std::string& what) {
    // Nothing is quoted here. A value that may hold a comma or a quote has to pass through
    // csv_text first, as the match rows and the warnings do.
    out += figure + "," + value + "," + what + "\n";
  };
  const auto yes_no = [](bool yes) { return std::string(yes ? "yes" : "no"); };
  // An open edge is where the sweep ends with the band going on, as JSON's low_open says.
  const auto band_rows = [&](const std::string& name, const std::optional<Band>& band) {
    // A missing band keeps its four rows with empty values, so an absent band differs from a
    // closed edge, which says "no".
    row(name + "_low", band ? csv_number(band->low, 4) : "", "MHz");
    row(name + "_low_open", band ? yes_no(band->low_open) : "", "");
    row(name + "_high", band ? csv_number(band->high, 4) : "", "MHz");
    row(name + "_high_open", band ? yes_no(band->high_open) : "", "");
  };
  const auto length_row = [&](const std::string& name, const std::optional<double>& cm) {
    // The unit is written even when the length is missing, so the row keeps its meaning with an
    // empty value.
    row(name, cm ? cut_number(*cm, figures.cut_resolution_cm, unit) : "", unit_name(unit));
  };
  row("frequency", csv_number(figures.frequency_mhz, 4), "MHz");
  row("feed_r", csv_number(figures.feed.real(), 2), "ohm");
  row("feed_x", csv_number(figures.feed.imag(), 2), "ohm");
  row("swr_50", csv_number(swr(figures.feed, 50.0), 3), "");
  row("swr_75", csv_number(swr(figures.feed, 75.0), 3), "");
  row("swr_z0", csv_number(swr(figures.feed, figures.line.z0_ohms), 3), "");
  row("z0", csv_number(figures.line.z0_ohms, 2), "ohm");
  row("velocity_factor", csv_number(figures.line.velocity_factor, 3), "");
  row("gain", csv_number(figures.gain_dbi, 2), "dBi");
  row("front_to_back", csv_number(figures.front_to_back_db, 2), "dB");
  row("efficiency",
      csv_optional(figures.efficiency ? std::optional(*figures.efficiency * 100.0) : std::nullopt,
                   2),
      "%");
  row("azimuth_beamwidth", csv_optional(figures.azimuth_beamwidth_deg, 1), "deg");
  row("elevation_beamwidth", csv_optional(figures.elevation_beamwidth_deg, 1), "deg");
  if (figures.takeoff_deg) row("takeoff", csv_number(*figures.takeoff_deg, 1), "deg");
  // The second lobe's rows depend on the take-off angle: without one they are left out, and with
  // one but no second lobe they stand with empty values. A reader should therefore find rows by
  // name and not by position.
  if (figures.takeoff_deg) {
    row("second_lobe", figures.second_lobe ? csv_number(figures.second_lobe->x, 1) : "", "deg");
    row("second_lobe_gain", figures.second_lobe ? csv_number(figures.second_lobe->y, 2) : "",
        "dBi");
  }
  row("span", csv_number(figures.span_fraction * 100.0, 2), "%");
  row("lowest_swr", csv_number(figures.lowest_swr.y, 3), "");
  row("lowest_swr_frequency", csv_number(figures.lowest_swr.x, 4), "MHz");
  row("highest_swr", csv_number(figures.highest_swr.y, 3), "");
  row("highest_swr_frequency", csv_number(figures.highest_swr.x, 4), "MHz");
  band_rows("swr_2_band", figures.swr_band);
  band_rows("front_to_back_20_band", figures.front_to_back_band);
  row("search", csv_number(figures.search_fraction * 100.0, 1), "%");
  row("feed_resonance", csv_optional(figures.feed_resonance_mhz, 4), "MHz");
  row("insulation_shift",
      csv_optional(figures.insulation_shift ? std::optional(*figures.insulation_shift * 100.0)
                                            : std::nullopt,
                   2),
      "%");
  row("best_front_to_back_frequency", csv_number(figures.best_front_to_back.x, 4), "MHz");
  row("best_front_to_back", csv_number(figures.best_front_to_back.y, 2), "dB");
  row("loops_alone_in_free_space", yes_no(figures.loops_in_free_space), "");
  for (const auto& loop : figures.loops) {
    std::string name = loop.element;
    // Works on a copy of the element's name, so the figures stay as they are. An element called
    // "Director 1" gives rows that start with "director_1_alone".
    for (auto& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(c));
    row(name + "_alone_resonance", csv_optional(loop.frequency_mhz, 4), "MHz");
    row(name + "_alone_beyond_search",
        loop.above_search   ? "above"
        : loop.below_search ? "below"
                            : "",
        "");
  }
  row("cut_resolution", fixed(figures.cut_resolution_cm * 10.0, 0), "mm");
  // The table's lengths go through the whole-centimetre rounding, while the advised ones use the
  // cut resolution, so the two rows can differ in their decimals.
  row("driver_loop_table", whole_length_text(figures.table_driver_cm, unit), unit_name(unit));
  length_row("driver_loop_advised", figures.advised_driver_cm);
  row("advised_feed_r", figures.advised_driver_cm ? csv_number(figures.advised_feed.real(), 2) : "",
      "ohm");
  row("advised_feed_x", figures.advised_driver_cm ? csv_number(figures.advised_feed.imag(), 2) : "",
      "ohm");
  // Each entry pairs a figure's name with a value and its unit. The value can be free text, so it
  // is quoted where needed.
  for (const auto& [figure, value] : match_rows(figures.match))
    row(figure, csv_text(value.first), value.second);
  row("reflector_loop_table",
      figures.advised_reflector_cm ? whole_length_text(figures.table_reflector_cm, unit) : "",
      unit_name(unit));
  length_row("reflector_loop_advised", figures.advised_reflector_cm);
  // This refers to the optional itself, so it must be tested before each use. Without combined
  // advice the five rows remain with empty values.
  const auto& both = figures.with_advice;
  row("with_both_feed_r", both ? csv_number(both->feed.real(), 2) : "", "ohm");
  row("with_both_feed_x", both ? csv_number(both->feed.imag(), 2) : "", "ohm");
  row("with_both_swr_z0", both ? csv_number(swr(both->feed, figures.line.z0_ohms), 3) : "", "");
  row("with_both_gain", both ? csv_number(both->gain_dbi, 2) : "", "dBi");
  row("with_both_front_to_back", both ? csv_number(both->front_to_back_db, 2) : "", "dB");
  // Every warning gets a row with the same name, so names in this table are not unique and a
  // reader that keys rows by name would keep just one.
  for (const std::string& warning : figures.warnings) row("warning", csv_text(warning), "");
  return out;
}

}  // namespace

std::string format_check(const CheckFigures& figures, const DesignInput& input,
                         const TableOutcome& table, ReportFormat format, LengthUnit unit,
                         int plot_width) {
  // JSON and CSV return from inside the switch, and text falls out of it to the last line, so the
  // function has a return value on every path. The plot width is passed on only to the text
  // report.
  switch (format) {
    case ReportFormat::json:
      return json_report(figures, input, table, unit);
    case ReportFormat::csv:
      return csv_report(figures, input, table, unit);
    case ReportFormat::text:
      break;
  }
  return text_report(figures, input, table, unit, plot_width);
}

}  // namespace quadcalc
