#include "cli/check_report.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "cli/plots.hpp"
#include "cli/report_text.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// An SWR to two decimals; one that reflects everything has none.
std::string swr_text(double value) {
  return std::isfinite(value) ? fixed(value, 2) : "inf";
}

// A loop length the table did not print: to the nearest centimetre, the builder's resolution,
// then in the chosen unit with the table's precision for it.
std::string whole_length_text(double cm, LengthUnit unit) {
  return length_text(std::round(cm), unit);
}

std::string mhz_text(double mhz) {
  return fixed(mhz, 3);
}

std::string band_text(const std::optional<Band>& band) {
  if (!band) return "nowhere in the sweep";
  std::string text = (band->low_open ? "below " : "") + mhz_text(band->low) + " to " +
                     (band->high_open ? "above " : "") + mhz_text(band->high) + " MHz (" +
                     (band->low_open || band->high_open ? "at least " : "") +
                     fixed(band->width() * 1000.0, 0) + " kHz)";
  return text;
}

std::string optional_degrees(const std::optional<double>& degrees) {
  return degrees ? fixed(*degrees, 1) + " deg" : "no -3 dB edge";
}

std::string line_text(double z0) {
  return fixed(z0, std::abs(z0 - std::round(z0)) < 1e-9 ? 0 : 1) + " ohms";
}

std::string text_report(const CheckFigures& figures, const DesignInput& input,
                        const TableOutcome& table, LengthUnit unit, bool with_plot) {
  std::string out;
  const auto line = [&](const std::string& label, const std::string& value) {
    out +=
        "  " + label + std::string(label.size() < 24 ? 24 - label.size() : 1, ' ') + value + "\n";
  };
  out += "Design check of the " + std::to_string(figures.elements) + "-element quad for " +
         input.frequency_text + " MHz\n";
  out += "Model: " + figures.model + "\n";
  out += "Engine: " + figures.nec2c_version + "\n\n";
  out += format_table(input, table, TableFormat::text, unit);

  out += "\nAt " + mhz_text(figures.frequency_mhz) + " MHz\n";
  line("Feed impedance", impedance_text(figures.feed) + " ohms");
  std::string swrs = swr_text(swr(figures.feed, 50.0)) + " on 50 ohms, " +
                     swr_text(swr(figures.feed, 75.0)) + " on 75 ohms";
  if (figures.z0_ohms != 50.0 && figures.z0_ohms != 75.0)
    swrs +=
        ", " + swr_text(swr(figures.feed, figures.z0_ohms)) + " on " + line_text(figures.z0_ohms);
  line("SWR", swrs);
  line("Forward gain", fixed(figures.gain_dbi, 2) + " dBi");
  line("Front to back", fixed(figures.front_to_back_db, 1) + " dB");
  line("Beamwidth (-3 dB)", optional_degrees(figures.azimuth_beamwidth_deg) + " azimuth, " +
                                optional_degrees(figures.elevation_beamwidth_deg) + " elevation");
  if (figures.takeoff_deg) line("Take-off angle", fixed(*figures.takeoff_deg, 1) + " deg");

  const double low = figures.frequency_mhz * (1.0 - figures.span_fraction);
  const double high = figures.frequency_mhz * (1.0 + figures.span_fraction);
  out += "\nOver " + mhz_text(low) + " to " + mhz_text(high) + " MHz (+-" +
         fixed(figures.span_fraction * 100.0, figures.span_fraction * 100.0 < 1 ? 2 : 1) + " %)\n";
  const std::string on_line = " on " + line_text(figures.z0_ohms);
  line("SWR" + on_line, "lowest " + swr_text(figures.lowest_swr.y) + " at " +
                            mhz_text(figures.lowest_swr.x) + " MHz, highest " +
                            swr_text(figures.highest_swr.y) + " at " +
                            mhz_text(figures.highest_swr.x) + " MHz");
  line("SWR under 2:1", band_text(figures.swr_band));
  line("F/B 20 dB or more", band_text(figures.front_to_back_band));
  if (with_plot) out += "\n" + swr_text_plot(figures, 72, 11);

  out +=
      "\nWhere it is tuned (searched over +-" + fixed(figures.search_fraction * 100.0, 0) + " %)\n";
  line("Feed resonant (X = 0)",
       figures.feed_resonance_mhz ? mhz_text(*figures.feed_resonance_mhz) + " MHz" : "not found");
  line("Best front to back", fixed(figures.best_front_to_back.y, 1) + " dB at " +
                                 mhz_text(figures.best_front_to_back.x) + " MHz");
  for (const auto& loop : figures.loops)
    line(loop.element + " alone", loop.frequency_mhz
                                      ? "resonant at " + mhz_text(*loop.frequency_mhz) + " MHz"
                                      : "not resonant in the search");

  out += "\nAdvice\n";
  const std::string units = unit_name(unit);
  if (figures.advised_driver_cm) {
    line("Driver loop", whole_length_text(*figures.advised_driver_cm, unit) + " " + units +
                            " (the table's " + whole_length_text(figures.table_driver_cm, unit) +
                            " " + units + ")");
    line("Feed with it", impedance_text(figures.advised_feed) + " ohms at " +
                             mhz_text(figures.frequency_mhz) + " MHz");
  } else {
    line("Driver loop", "no length within reach makes the feed resonant");
  }
  const double quarter_wave_m = wavelength_m(figures.frequency_mhz) / 4.0;
  if (figures.match.direct) {
    line("Match" + on_line, "feed it directly, SWR " + swr_text(figures.match.direct_swr) +
                                " (within " + fixed(direct_feed_swr_limit, 1) + ":1)");
  } else {
    line("Match" + on_line, "quarter-wave of " + fixed(figures.match.quarter_wave_ohms, 1) +
                                "-ohm line, " + fixed(quarter_wave_m, 2) + " m x its VF");
    line("", "(fed directly: SWR " + swr_text(figures.match.direct_swr) + ")");
  }
  return out;
}

std::string json_number(double value, int decimals) {
  return std::isfinite(value) ? fixed(value, decimals) : "null";
}

std::string json_optional(const std::optional<double>& value, int decimals) {
  return value ? json_number(*value, decimals) : "null";
}

std::string json_band(const std::optional<Band>& band) {
  if (!band) return "null";
  return "{\"low_mhz\": " + json_number(band->low, 4) +
         ", \"high_mhz\": " + json_number(band->high, 4) +
         ", \"low_open\": " + (band->low_open ? "true" : "false") +
         ", \"high_open\": " + (band->high_open ? "true" : "false") + "}";
}

std::string json_report(const CheckFigures& figures, const DesignInput& input,
                        const TableOutcome& table, LengthUnit unit) {
  std::string build_sheet = format_table(input, table, TableFormat::json, unit);
  while (!build_sheet.empty() && build_sheet.back() == '\n') build_sheet.pop_back();
  std::string out = "{\n";
  out += "  \"frequency_mhz\": " + json_number(figures.frequency_mhz, 4) + ",\n";
  out += "  \"elements\": " + std::to_string(figures.elements) + ",\n";
  out += "  \"model\": " + json_string(figures.model) + ",\n";
  out += "  \"nec2c\": " + json_string(figures.nec2c_version) + ",\n";
  out += "  \"build_sheet\": " + build_sheet + ",\n";
  out += "  \"z0_ohms\": " + json_number(figures.z0_ohms, 2) + ",\n";
  out += "  \"design\": {\"feed_r_ohms\": " + json_number(figures.feed.real(), 2) +
         ", \"feed_x_ohms\": " + json_number(figures.feed.imag(), 2) +
         ", \"swr_50\": " + json_number(swr(figures.feed, 50.0), 3) +
         ", \"swr_75\": " + json_number(swr(figures.feed, 75.0), 3) +
         ", \"swr_z0\": " + json_number(swr(figures.feed, figures.z0_ohms), 3) +
         ", \"gain_dbi\": " + json_number(figures.gain_dbi, 2) +
         ", \"front_to_back_db\": " + json_number(figures.front_to_back_db, 2) +
         ", \"azimuth_beamwidth_deg\": " + json_optional(figures.azimuth_beamwidth_deg, 1) +
         ", \"elevation_beamwidth_deg\": " + json_optional(figures.elevation_beamwidth_deg, 1) +
         ", \"takeoff_deg\": " + json_optional(figures.takeoff_deg, 1) + "},\n";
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
    out += "      {\"mhz\": " + json_number(sample.frequency_mhz, 4) +
           ", \"r_ohms\": " + json_number(sample.feed.real(), 2) +
           ", \"x_ohms\": " + json_number(sample.feed.imag(), 2) +
           ", \"swr_z0\": " + json_number(swr(sample.feed, figures.z0_ohms), 3) +
           ", \"gain_dbi\": " + json_number(sample.gain_dbi, 2) +
           ", \"front_to_back_db\": " + json_number(sample.front_to_back_db, 2) + "}" +
           (i + 1 < figures.sweep.size() ? "," : "") + "\n";
  }
  out += "    ]},\n";
  out += "  \"tuning\": {\"search_percent\": " + json_number(figures.search_fraction * 100.0, 1) +
         ", \"feed_resonance_mhz\": " + json_optional(figures.feed_resonance_mhz, 4) +
         ", \"best_front_to_back_mhz\": " + json_number(figures.best_front_to_back.x, 4) +
         ", \"best_front_to_back_db\": " + json_number(figures.best_front_to_back.y, 2) +
         ",\n    \"loops_alone\": [";
  for (std::size_t i = 0; i < figures.loops.size(); ++i)
    out += std::string(i == 0 ? "" : ", ") +
           "{\"element\": " + json_string(figures.loops[i].element) +
           ", \"resonance_mhz\": " + json_optional(figures.loops[i].frequency_mhz, 4) + "}";
  out += "]},\n";
  out +=
      "  \"advice\": {\"units\": " + json_string(unit_name(unit)) +
      ", \"table_driver_loop\": " + whole_length_text(figures.table_driver_cm, unit) +
      ", \"driver_loop\": " +
      (figures.advised_driver_cm ? whole_length_text(*figures.advised_driver_cm, unit) : "null") +
      ", \"feed_r_ohms\": " +
      (figures.advised_driver_cm ? json_number(figures.advised_feed.real(), 2) : "null") +
      ", \"feed_x_ohms\": " +
      (figures.advised_driver_cm ? json_number(figures.advised_feed.imag(), 2) : "null") +
      ", \"direct_feed\": " + (figures.match.direct ? "true" : "false") +
      ", \"direct_swr\": " + json_number(figures.match.direct_swr, 3) +
      ", \"quarter_wave_ohms\": " + json_number(figures.match.quarter_wave_ohms, 1) + "}\n";
  out += "}\n";
  return out;
}

std::string csv_report(const CheckFigures& figures, const DesignInput& input,
                       const TableOutcome& table, LengthUnit unit) {
  std::string out = format_table(input, table, TableFormat::csv, unit);
  out += "\nfigure,value,unit\n";
  const auto row = [&](const std::string& figure, const std::string& value,
                       const std::string& what) {
    out += figure + "," + value + "," + what + "\n";
  };
  const auto band_rows = [&](const std::string& name, const std::optional<Band>& band) {
    row(name + "_low", band ? json_number(band->low, 4) : "", "MHz");
    row(name + "_high", band ? json_number(band->high, 4) : "", "MHz");
  };
  row("frequency", json_number(figures.frequency_mhz, 4), "MHz");
  row("feed_r", json_number(figures.feed.real(), 2), "ohm");
  row("feed_x", json_number(figures.feed.imag(), 2), "ohm");
  row("swr_50", json_number(swr(figures.feed, 50.0), 3), "");
  row("swr_75", json_number(swr(figures.feed, 75.0), 3), "");
  row("swr_z0", json_number(swr(figures.feed, figures.z0_ohms), 3), "");
  row("z0", json_number(figures.z0_ohms, 2), "ohm");
  row("gain", json_number(figures.gain_dbi, 2), "dBi");
  row("front_to_back", json_number(figures.front_to_back_db, 2), "dB");
  row("azimuth_beamwidth", json_optional(figures.azimuth_beamwidth_deg, 1), "deg");
  row("elevation_beamwidth", json_optional(figures.elevation_beamwidth_deg, 1), "deg");
  if (figures.takeoff_deg) row("takeoff", json_number(*figures.takeoff_deg, 1), "deg");
  row("lowest_swr", json_number(figures.lowest_swr.y, 3), "");
  row("lowest_swr_frequency", json_number(figures.lowest_swr.x, 4), "MHz");
  row("highest_swr", json_number(figures.highest_swr.y, 3), "");
  row("highest_swr_frequency", json_number(figures.highest_swr.x, 4), "MHz");
  band_rows("swr_2_band", figures.swr_band);
  band_rows("front_to_back_20_band", figures.front_to_back_band);
  row("feed_resonance", json_optional(figures.feed_resonance_mhz, 4), "MHz");
  row("best_front_to_back_frequency", json_number(figures.best_front_to_back.x, 4), "MHz");
  row("best_front_to_back", json_number(figures.best_front_to_back.y, 2), "dB");
  for (const auto& loop : figures.loops) {
    std::string name = loop.element;
    for (auto& c : name) c = c == ' ' ? '_' : static_cast<char>(std::tolower(c));
    row(name + "_alone_resonance", json_optional(loop.frequency_mhz, 4), "MHz");
  }
  row("driver_loop_advised",
      figures.advised_driver_cm ? whole_length_text(*figures.advised_driver_cm, unit) : "",
      unit_name(unit));
  row("direct_feed", figures.match.direct ? "yes" : "no", "");
  row("quarter_wave_impedance", json_number(figures.match.quarter_wave_ohms, 1), "ohm");
  return out;
}

}  // namespace

std::string format_check(const CheckFigures& figures, const DesignInput& input,
                         const TableOutcome& table, TableFormat format, LengthUnit unit,
                         bool with_plot) {
  switch (format) {
    case TableFormat::json:
      return json_report(figures, input, table, unit);
    case TableFormat::csv:
      return csv_report(figures, input, table, unit);
    case TableFormat::text:
      break;
  }
  return text_report(figures, input, table, unit, with_plot);
}

}  // namespace quadcalc
