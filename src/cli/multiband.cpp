/*
 * Tunes a quad of several bands nested on one boom and reports it as text, JSON or CSV; it also
 * reads a design sheet back, to write a deck from it or to check one of its bands. In the tuning
 * path the frequencies become starting loops and spacings, the setup is checked before a nec2c
 * session opens, and the finished design goes to the plot and the chosen report. In the sheet
 * paths the command line's options are laid over the sheet first, and the band is picked and
 * modelled after that. Throughout, the nested and alone figures share the index of their band in
 * the quad, and lengths stay in centimetres until they are written.
 */
#include "cli/multiband.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "cli/check.hpp"
#include "cli/design_file.hpp"
#include "cli/match_text.hpp"
#include "cli/multiband_plot.hpp"
#include "cli/report_text.hpp"
#include "cli/search_progress.hpp"
#include "cli/session_run.hpp"
#include "cli/writes.hpp"
#include "design/sheet_file.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

// Units: the factor from centimetres and the decimals of a loop and of a side.
struct Scale {
  // Multiplies a length in centimetres. Loops and sides have their own decimals because a side is
  // a quarter of its loop, so rounding matters more there.
  double per_cm;
  int loop_decimals;
  int side_decimals;
};

// Centimetres leave the switch and share the final return, which also serves a value outside the
// enumeration.
Scale scale_of(LengthUnit unit) {
  switch (unit) {
    case LengthUnit::mm:
      return {10.0, 0, 1};
    case LengthUnit::in:
      return {1.0 / 2.54, 2, 2};
    case LengthUnit::ft:
      return {1.0 / 30.48, 3, 3};
    case LengthUnit::cm:
      break;
  }
  return {1.0, 0, 2};
}

// Every length of the reports passes through here, so text, JSON and CSV round alike. A side of
// 353.55 cm is written 353.55 in cm, 3535.5 in mm and 139.19 in inches; as a loop length it would
// lose its decimals in mm and cm.
std::string length(double cm, LengthUnit unit, bool side = false) {
  const Scale scale = scale_of(unit);
  return fixed(cm * scale.per_cm, side ? scale.side_decimals : scale.loop_decimals);
}

std::string band_text(const std::optional<Band>& band) {
  if (!band) return "none";
  return (band->low_open ? "<" : "") + fixed(band->low, 3) + "-" + (band->high_open ? ">" : "") +
         fixed(band->high, 3) + " (" + fixed(band->width() * 1000.0, 0) + " kHz)";
}

// Appended rather than joined to a literal, which GCC 12's -Wrestrict misreads when optimising.
std::string signed_text(double value, int decimals) {
  // A value that rounds to zero is written +0, never -0.
  const double shown = std::round(value * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
  // The plus is added by hand, while a minus comes from fixed. With one decimal, -0.26 is rounded
  // to -0.3 and gets no prefix; -0.04 is rounded to negative zero, which compares equal to zero,
  // so it takes the plus and is replaced by a positive zero.
  std::string text = shown >= 0 ? "+" : "";
  text += fixed(shown == 0.0 ? 0.0 : shown, decimals);
  return text;
}

// Fills on the left by default, which aligns numbers to the right; false aligns labels to the
// left. Text wider than the column is returned whole. The comparison comes before the subtraction
// because the sizes are unsigned and would wrap round to a huge fill.
std::string pad(const std::string& text, std::size_t width, bool left = true) {
  const std::string fill(width > text.size() ? width - text.size() : 0, ' ');
  return left ? fill + text : text + fill;
}

// Changes just the first letter, and just from A to Z, so that an element's label can stand inside
// a sentence.
std::string lower_case(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

// Where every element's largest loop puts the spreader's tip, and the longest of them.
struct Spreader {
  // The distance stays in centimetres, and the two indices below say which band and which of its
  // loops set it.
  double hub_to_corner_cm = 0.0;
  std::size_t band = 0;
  std::size_t element = 0;
};

// The comparison is strict, so of equal distances the first found is kept. A quad without loops
// gives zero length with indices of zero, so a caller that looks up the band's name needs at least
// one band.
Spreader longest_spreader(const NestedQuad& quad) {
  Spreader longest;
  for (std::size_t b = 0; b < quad.bands.size(); ++b)
    for (std::size_t e = 0; e < quad.bands[b].loop_cm.size(); ++e)
      if (hub_to_corner_cm(quad.bands[b].loop_cm[e]) > longest.hub_to_corner_cm)
        longest = {hub_to_corner_cm(quad.bands[b].loop_cm[e]), b, e};
  return longest;
}

// The spacings lie between neighbouring elements, so their sum is the distance from the first
// element to the last: 300 and 250 cm make a boom of 550 cm for three elements. With no spacings
// it is zero.
double boom_cm(const NestedQuad& quad) {
  double boom = 0.0;
  for (const double spacing : quad.spacing_cm) boom += spacing;
  return boom;
}

std::string model_text(const ModelOptions& options, const NestedModel& model) {
  std::string text = options.shape == LoopShape::square
                         ? "square loops, corners on spreaders at 45 degrees"
                         : "diamond loops, corners on upright and level spreaders";
  text += ", wire " + fixed(options.wire_diameter_mm, options.wire_diameter_mm < 10 ? 1 : 0) +
          " mm" + wire_kind_text(options.wire) + ", ";
  if (!options.height_m) {
    text += "free space";
  } else {
    // Indexed by the numeric value of GroundKind, so the order here must follow the enumeration,
    // and a new kind needs its word in the same place.
    static constexpr const char* grounds[] = {"average", "poor", "good", "perfect"};
    text += "boom " + fixed(*options.height_m, 1) + " m over " +
            grounds[static_cast<int>(options.ground)] + " ground";
    // A perfect ground is written without a method, since the choice between reflection
    // coefficients and Sommerfeld concerns ground with losses.
    if (options.ground != GroundKind::perfect)
      text += options.fast_ground ? " (reflection coefficients)" : " (Sommerfeld)";
  }
  text += ", " + std::to_string(model.total_segments) + " segments of about " +
          fixed(model.segment_m * 1000.0, 0) + " mm";
  return text;
}

// The impedance is used just for drivers ended in the line; the other two states do not depend on
// it.
std::string idle_text(IdleFeed idle, double z0_ohms) {
  switch (idle) {
    case IdleFeed::open:
      return "open (the feed segment a very high impedance)";
    case IdleFeed::line:
      return "ended in " + fixed(z0_ohms, 0) + " ohms (the line's impedance)";
    case IdleFeed::short_circuit:
      break;
  }
  return "shorted (continuous wire, as a remote switch grounding the unused lines)";
}

// One band's build sheet in the table's columns, the spreader distance for the corner column.
std::string text_sheet(const NestedQuad& quad, std::size_t b, LengthUnit unit) {
  const NestedBand& band = quad.bands[b];
  std::string out = band_name(band) + "\n";
  // The headings are the first row of the same table, so the width pass below counts them and a
  // column is never narrower than its title.
  std::vector<std::array<std::string, 5>> rows = {
      {"Element", "Loop", "Side", "Hub to corner", "Space on boom"}};
  // There is one spacing fewer than there are elements, so the last element's boom cell stays
  // empty. The side is a quarter of the loop, taken before rounding: a loop of 1414.2 cm has a
  // side of 353.55 cm.
  for (std::size_t e = 0; e < band.loop_cm.size(); ++e)
    rows.push_back({element_label(e), length(band.loop_cm[e], unit),
                    length(band.loop_cm[e] / 4.0, unit, true),
                    length(hub_to_corner_cm(band.loop_cm[e]), unit, true),
                    e < quad.spacing_cm.size() ? length(quad.spacing_cm[e], unit) : ""});
  std::array<std::size_t, 5> widths{};
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  for (const auto& row : rows) {
    // The first column is aligned left and the others right. Trailing blanks are then cut, such as
    // those under the boom heading in the last row. The cut looks at the last character without
    // testing for an empty string, so a row must hold something other than spaces.
    std::string text = "  " + pad(row[0], widths[0], false);
    for (std::size_t c = 1; c < row.size(); ++c) text += "  " + pad(row[c], widths[c]);
    while (text.back() == ' ') text.pop_back();
    out += text + "\n";
  }
  return out;
}

std::string text_figures(const BandFigures& nested, const BandFigures& alone,
                         const FeedLine& feed_line) {
  std::string out;
  // Lays out one row of the comparison: label, nested value, value alone, cost. It appends to the
  // string above, so the order of the calls is the order of the rows. As with the sheet, at least
  // one argument must hold visible text for the trimming to stop.
  const auto line = [&](const std::string& label, const std::string& a, const std::string& b,
                        const std::string& cost) {
    // A value as wide as its column still stands apart from the next.
    std::string text = "  " + pad(label, 20, false) + pad(a, 26) + " " + pad(b, 25) + "  " + cost;
    while (text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line("", "nested", "alone", "cost of nesting");
  // The feed's change is nested minus alone, the opposite way round from the losses below: 48+j5
  // nested against 52-j1 alone gives -4.0 ohms R and +6.0 ohms X.
  const std::complex<double> dz = nested.feed - alone.feed;
  line("Feed (ohms)", compact_impedance_text(nested.feed), compact_impedance_text(alone.feed),
       signed_text(dz.real(), 1) + " ohms R, " + signed_text(dz.imag(), 1) + " ohms X");
  line("SWR on " + fixed(feed_line.z0_ohms, 0) + " ohms", swr_text(nested.swr), swr_text(alone.swr),
       "");
  line("Match", match_short(nested.match), match_short(alone.match), "");
  line("SWR with the match", swr_text(nested.match.swr), swr_text(alone.match.swr), "");
  // The cost is alone minus nested, so a positive figure is what nesting loses: 8.90 dBi alone and
  // 8.60 nested cost 0.30 dB. Efficiency and front-to-back follow the same sign.
  line("Gain (dBi)", fixed(nested.gain_dbi, 2), fixed(alone.gain_dbi, 2),
       fixed(alone.gain_dbi - nested.gain_dbi, 2) + " dB");
  // The row needs both efficiencies, because its last column is their difference.
  if (nested.efficiency && alone.efficiency)
    line("Efficiency (%)", fixed(*nested.efficiency * 100.0, 1),
         fixed(*alone.efficiency * 100.0, 1),
         fixed((*alone.efficiency - *nested.efficiency) * 100.0, 1) + " %");
  line("F/B (dB)", fixed(nested.front_to_back_db, 1), fixed(alone.front_to_back_db, 1),
       fixed(alone.front_to_back_db - nested.front_to_back_db, 1) + " dB");
  if (nested.takeoff_deg)
    line("Take-off (deg)", fixed(*nested.takeoff_deg, 0), fixed(alone.takeoff_deg.value_or(0.0), 0),
         "");
  // The offset is measured from the band's own design frequency: a resonance of 14.242 MHz for
  // 14.2 MHz reads "14.242 (+0.30%)". With no resonance recorded the cell reads "outside".
  const auto resonance = [](const BandFigures& f) {
    return f.resonance_mhz
               ? fixed(*f.resonance_mhz, 3) + " (" +
                     signed_text((*f.resonance_mhz / f.frequency_mhz - 1.0) * 100.0, 2) + "%)"
               : "outside";
  };
  line("Resonance (MHz)", resonance(nested), resonance(alone), "");
  line("2:1 matched (MHz)", band_text(nested.swr_band), band_text(alone.swr_band), "");
  line("F/B >= 20 dB (MHz)", band_text(nested.front_to_back_band),
       band_text(alone.front_to_back_band), "");
  out += "  The match to cut, on " + line_text(feed_line) + ":\n";
  // The advice is for the quad as built, so it takes the nested match, and the nested SWR as the
  // figure for feeding directly.
  for (const std::string& text : match_lines(nested.match, nested.swr)) out += "    " + text + "\n";
  return out;
}

// What the reports say of the command line's choices.
struct ReportChoices {
  // A reference, not a copy: the options it is bound to must live until the report has been
  // written.
  const ModelOptions& deck;
  IdleFeed idle;
  FeedLine line;
  LengthUnit unit;
};

// Builds the report from the top down: the model, a sheet for each band, the shared spreader and
// boom, the figures of each band, then the cost of the search. The nested and alone lists are read
// by the band's index, so each must hold an entry for every band of the tuned quad.
std::string text_report(const MultibandDesign& design, const ReportChoices& options,
                        const std::string& version) {
  const NestedQuad& quad = design.tuned;
  std::string out = "Multiband quad: ";
  for (std::size_t b = 0; b < quad.bands.size(); ++b)
    out += (b ? ", " : "") + band_name(quad.bands[b]);
  out += "; " + std::to_string(quad.spacing_cm.size() + 1) + " elements on one boom\n";
  out += "Model: " + model_text(options.deck, design.model) + "\n";
  out += "Feeds: each band's driver at its " +
         std::string(options.deck.shape == LoopShape::square ? "bottom side's middle"
                                                             : "bottom corner") +
         "; idle drivers " + idle_text(options.idle, options.line.z0_ohms) + "\n";
  out += "Engine: " + version + "\n";
  out += "Lengths in " + std::string(unit_name(options.unit)) + "\n\n";
  for (std::size_t b = 0; b < quad.bands.size(); ++b)
    out += text_sheet(quad, b, options.unit) + "\n";
  const Spreader spreader = longest_spreader(quad);
  out += "Spreaders: " + length(spreader.hub_to_corner_cm, options.unit, true) + " " +
         unit_name(options.unit) + " from the hub to the " + band_name(quad.bands[spreader.band]) +
         " " + lower_case(element_label(spreader.element)) + "'s corner; boom " +
         length(boom_cm(quad), options.unit) + " " + unit_name(options.unit) + "\n";
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    out += "\nAt " + band_name(quad.bands[b]) + ", the other drivers idle\n";
    out += text_figures(design.nested[b], design.alone[b], options.line);
  }
  const SearchRecord& search = design.search;
  // The time for one evaluation is the whole search's seconds over its count: 90 s for 1200
  // evaluations is 75 ms. The count is held to at least 1 so that a search without evaluations
  // does not divide by zero.
  out += "\nSearched: " + std::to_string(search.evaluations) + " evaluations (" +
         std::to_string(quad.bands.size()) + " nec2c runs each, at once) by " + search.method +
         " in " + fixed(search.seconds, 1) +
         " s: " + fixed(search.seconds / std::max(1, search.evaluations) * 1000.0, 0) +
         " ms an evaluation; one plain nec2c run of the whole model " +
         fixed(search.plain_run_seconds * 1000.0, 0) + " ms\n";
  return out;
}

// A band that was not found becomes null, which keeps its key in the document. Unlike the CSV, the
// JSON says which edges are open.
Json json_band(const std::optional<Band>& band) {
  if (!band) return nullptr;
  return Json{{"low_mhz", band->low},
              {"high_mhz", band->high},
              {"low_open", band->low_open},
              {"high_open", band->high_open}};
}

// Figures that may be missing are written as null, and so is an SWR that is not finite, since JSON
// has no number for it. The take-off angle differs: its key is left out when there is no angle.
Json json_figures(const BandFigures& f) {
  Json figures = {
      {"feed_r_ohms", f.feed.real()},
      {"feed_x_ohms", f.feed.imag()},
      {"swr", std::isfinite(f.swr) ? Json(f.swr) : Json(nullptr)},
      {"match", match_json(f.match)},
      {"gain_dbi", f.gain_dbi},
      {"efficiency_percent", f.efficiency ? Json(*f.efficiency * 100.0) : Json(nullptr)},
      {"front_to_back_db", f.front_to_back_db},
      {"resonance_mhz", f.resonance_mhz ? Json(*f.resonance_mhz) : Json(nullptr)},
      {"swr_2_band", json_band(f.swr_band)},
      {"front_to_back_20_band", json_band(f.front_to_back_band)}};
  if (f.takeoff_deg) figures["takeoff_deg"] = *f.takeoff_deg;
  return figures;
}

// A length as a JSON number in the unit, at the report's precision.
Json json_length(double cm, LengthUnit unit, bool side = false) {
  // The length is first written as text and then read as a number, so the JSON holds the rounded
  // value of the text report: a side of 353.5534 cm becomes 353.55.
  return json_decimal(length(cm, unit, side));
}

// The band's entry: the table's schema (frequency, elements with their loops, sides, corners
// and spacings, boom), so that a reader of one band's sheet reads it too.
Json json_sheet(const NestedQuad& quad, std::size_t b, LengthUnit unit) {
  const NestedBand& band = quad.bands[b];
  // The spacing belongs to the gap after the element, so the last element gets null instead of a
  // number. The boom is the same for every band, because the bands share their spacings.
  Json elements = Json::array();
  for (std::size_t e = 0; e < band.loop_cm.size(); ++e)
    elements.push_back(
        {{"element", element_label(e)},
         {"loop", json_length(band.loop_cm[e], unit)},
         {"side", json_length(band.loop_cm[e] / 4.0, unit, true)},
         {"center_to_corner", json_length(hub_to_corner_cm(band.loop_cm[e]), unit, true)},
         {"spacing",
          e < quad.spacing_cm.size() ? json_length(quad.spacing_cm[e], unit) : Json(nullptr)}});
  return {{"frequency_mhz", band.frequency_mhz},
          {"element_count", band.loop_cm.size()},
          {"units", unit_name(unit)},
          {"elements", elements},
          {"boom", json_length(boom_cm(quad), unit)}};
}

// Records what was modelled beside the lengths. The deck's fields come first, and the keys added
// after them replace any of the same name.
Json json_model(const ModelOptions& options, IdleFeed idle, const FeedLine& line,
                double segment_m) {
  Json model = deck_json(options);
  model["idle"] = idle_name(idle);
  model["z0_ohms"] = line.z0_ohms;
  // The wire and the line designed for, which nec --design and check --design model.
  model["wire"] = wire_json(options.wire, options.wire_diameter_mm);
  model["line"] = line_json(line);
  // The segmentation the figures were computed with, so that a reading models the same wires.
  model["segment_mm"] = std::round(segment_m * 1e6) / 1e3;
  return model;
}

// What the bands share, such as spacings, boom and spreader, stands at the top level, and each
// band's entry repeats the sheet's own fields beside its feed and figures.
std::string json_report(const MultibandDesign& design, const ReportChoices& options,
                        const std::string& version) {
  const NestedQuad& quad = design.tuned;
  Json report = {{"kind", "multiband"},
                 {"element_count", quad.spacing_cm.size() + 1},
                 {"units", unit_name(options.unit)}};
  report["model"] = json_model(options.deck, options.idle, options.line, design.model.segment_m);
  report["engine"] = version;
  Json spacing = Json::array();
  for (const double s : quad.spacing_cm) spacing.push_back(json_length(s, options.unit));
  report["spacing"] = spacing;
  report["boom"] = json_length(boom_cm(quad), options.unit);
  report["spreader"] = json_length(longest_spreader(quad).hub_to_corner_cm, options.unit, true);
  Json bands = Json::array();
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    Json band = json_sheet(quad, b, options.unit);
    // The model's feeds are read by the band's index, so they must stand in the order of the tuned
    // quad's bands.
    band["feed"] = {{"tag", design.model.antenna.feeds[b].tag},
                    {"segment", design.model.antenna.feeds[b].segment}};
    band["nested"] = json_figures(design.nested[b]);
    band["alone"] = json_figures(design.alone[b]);
    bands.push_back(band);
  }
  report["bands"] = bands;
  report["search"] = {{"method", design.search.method},
                      {"evaluations", design.search.evaluations},
                      {"seconds", design.search.seconds},
                      {"plain_run_seconds", design.search.plain_run_seconds}};
  return json_document(report);
}

std::string efficiency_cell(const BandFigures& f) {
  return f.efficiency ? fixed(*f.efficiency * 100.0, 2) : "";
}

// Two tables in one output, parted by an empty line: first a row for each element of each band,
// then two rows of figures for each band, nested and alone. Each table has its own header, so a
// reader has to split them before parsing.
std::string csv_report(const MultibandDesign& design, const ReportChoices& options) {
  const NestedQuad& quad = design.tuned;
  const std::string unit = unit_name(options.unit);
  std::string out = "band_mhz,element,loop_" + unit + ",side_" + unit + ",hub_to_corner_" + unit +
                    ",spacing_" + unit + "\n";
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    const NestedBand& band = quad.bands[b];
    for (std::size_t e = 0; e < band.loop_cm.size(); ++e)
      out += fixed(band.frequency_mhz, 3) + "," + element_label(e) + "," +
             length(band.loop_cm[e], options.unit) + "," +
             length(band.loop_cm[e] / 4.0, options.unit, true) + "," +
             length(hub_to_corner_cm(band.loop_cm[e]), options.unit, true) + "," +
             (e < quad.spacing_cm.size() ? length(quad.spacing_cm[e], options.unit) : "") + "\n";
  }
  out +=
      "\nband_mhz,model,feed_r_ohms,feed_x_ohms,swr,gain_dbi,front_to_back_db,resonance_mhz,"
      "swr_2_low_mhz,swr_2_high_mhz,fb_20_low_mhz,fb_20_high_mhz,efficiency_percent,match,"
      "matched_swr\n";
  // Writes one row of the second table, whose order must match the header above. A missing
  // resonance, band edge or efficiency leaves an empty cell, so the later columns keep their
  // places. Open edges are written as plain numbers, without the marks of the text report.
  const auto row = [&](const BandFigures& f, const char* model) {
    const auto optional = [](const std::optional<double>& v) { return v ? fixed(*v, 4) : ""; };
    const auto low = [](const std::optional<Band>& band) {
      return band ? fixed(band->low, 4) : "";
    };
    const auto high = [](const std::optional<Band>& band) {
      return band ? fixed(band->high, 4) : "";
    };
    out += fixed(f.frequency_mhz, 3) + "," + model + "," + fixed(f.feed.real(), 2) + "," +
           fixed(f.feed.imag(), 2) + "," + swr_text(f.swr) + "," + fixed(f.gain_dbi, 2) + "," +
           fixed(f.front_to_back_db, 2) + "," + optional(f.resonance_mhz) + "," + low(f.swr_band) +
           "," + high(f.swr_band) + "," + low(f.front_to_back_band) + "," +
           high(f.front_to_back_band) + "," + efficiency_cell(f) + "," +
           std::string(match_kind_name(f.match.kind)) + "," + swr_text(f.match.swr) + "\n";
  };
  for (std::size_t b = 0; b < quad.bands.size(); ++b) {
    row(design.nested[b], "nested");
    row(design.alone[b], "alone");
  }
  return out;
}

// Each band's starting loops: the table's own pass for its frequency and the element count.
Outcome<MultibandSetup> setup_of(const CommandWords& words, const MultibandOptions& options,
                                 const DeckOptions& deck, const CheckOptions& check,
                                 const FeedLine& line, LengthUnit unit) {
  // Filled in steps that depend on each other: the loops and mean spacings from the frequencies,
  // then the sorting, then the checks and the spacing limits that use the sorted order.
  MultibandSetup setup;
  const std::string elements = std::to_string(options.elements);
  for (const std::string_view word : words.operands) {
    // A failed calculation ends the setup at once, with the usage status for a wrong argument and
    // the failure status for the rest.
    const DesignOutcome design = calculate_design(word, elements);
    if (!design.error.empty())
      return Failure{design.usage_error ? status_usage : status_failure, design.error};
    const QuadDimensions dimensions = quad_dimensions(*design.input, design.table);
    setup.start.bands.push_back({dimensions.frequency_mhz, dimensions.loop_cm});
    if (setup.start.spacing_cm.empty())
      setup.start.spacing_cm.assign(dimensions.spacing_cm.size(), 0.0);
    // Every band must share one set of spacings, so the start is the mean of what each would have
    // alone. Each adds its share: with two bands, 300 and 200 cm add 150 and 100, giving 250 cm.
    // The list was sized from the first band, and the equal element count keeps the later ones to
    // that size.
    for (std::size_t i = 0; i < dimensions.spacing_cm.size(); ++i)
      setup.start.spacing_cm[i] +=
          dimensions.spacing_cm[i] / static_cast<double>(words.operands.size());
  }
  // Sorting puts equal frequencies side by side, so the loop below finds a repeat by comparing
  // neighbours, and makes the front and back of the list the lowest and highest bands, as the
  // message about the spacing relies on.
  std::sort(
      setup.start.bands.begin(), setup.start.bands.end(),
      [](const NestedBand& a, const NestedBand& b) { return a.frequency_mhz < b.frequency_mhz; });
  for (std::size_t b = 1; b < setup.start.bands.size(); ++b)
    if (setup.start.bands[b].frequency_mhz == setup.start.bands[b - 1].frequency_mhz)
      return Failure{status_usage, band_name(setup.start.bands[b]) + " is given twice"};
  setup.options = deck.model;
  // The span is given in percent and kept as a fraction, so 4 percent becomes 0.04.
  setup.options.sweep_fraction = check.span_percent.value_or(check_span_percent) / 100.0;
  setup.idle = options.idle;
  setup.line = line;
  // The loop step is 1 mm when the report is in millimetres and 1 cm for the other units, which is
  // the last digit a loop shows in mm and in cm.
  setup.loop_step_cm = unit == LengthUnit::mm ? 0.1 : 1.0;
  if (options.spacing_m) {
    // A spacing from the command line, in metres, replaces every mean and is marked to be kept;
    // the search limits are then left unset.
    setup.keep_spacing = true;
    for (double& spacing : setup.start.spacing_cm) spacing = *options.spacing_m * 100.0;
  } else {
    std::vector<double> mhz;
    for (const NestedBand& band : setup.start.bands) mhz.push_back(band.frequency_mhz);
    const auto range = common_spacing_range(mhz);
    // The shortest spacing is set by the lowest band and the longest by the highest. At 14 and 28
    // MHz, 0.1 wavelength of the first is 2.14 m and 0.25 of the second 2.68 m, so a range exists;
    // at 14 and 50 MHz the upper limit falls to 1.50 m and nothing fits.
    if (!range)
      return Failure{status_failure, "no spacing lies within 0.1 to 0.25 wavelength of both " +
                                         band_name(setup.start.bands.front()) + " and " +
                                         band_name(setup.start.bands.back()) + ": give --spacing"};
    setup.spacing_low_cm = range->first;
    setup.spacing_high_cm = range->second;
    // The mean of the bands' own spacings can lie outside the range common to them, so each start
    // is moved to the nearest limit before the search begins.
    for (double& spacing : setup.start.spacing_cm)
      spacing = std::clamp(spacing, range->first, range->second);
  }
  return setup;
}

}  // namespace

Outcome<std::string> run_multiband(const CommandWords& words, const MultibandOptions& multiband,
                                   const DeckOptions& deck, const CheckOptions& check,
                                   const RunOptions& run, const OutputOptions& output) {
  // The numbers in the message are plain text, so they have to be changed together with min_bands
  // and max_bands.
  if (words.operands.size() < min_bands || words.operands.size() > max_bands)
    return Failure{status_usage, "multiband needs 2 to 5 frequencies"};
  const Outcome<MultibandSetup> setup =
      setup_of(words, multiband, deck, check, run.line, output.unit);
  if (!setup) return setup.failure();
  // The model is checked before nec2c is looked for.
  if (const Outcome<NestedModel> model = nested_model(setup->start, setup->options); !model)
    return model.failure();
  // The output paths are looked at before the tuning, so that a bad path is reported before the
  // long run and not after it.
  if (Checked outputs = check_output_paths(run, check.svg_file); !outputs) return outputs.failure();

  NecSettings settings = session_settings(run);
  SearchProgressLine progress(settings.show_progress);
  settings.show_progress = false;  // the tuning's own line says more
  // The bound is the total the progress line counts towards, worked out once from the setup before
  // the session takes it.
  const int bound = multiband_evaluation_bound(*setup);
  std::string version;
  // Filled inside the session's callback and read after it. It is empty until the tuning succeeds,
  // so the check of the session's outcome must stay ahead of the first use.
  std::optional<MultibandDesign> design;
  const Checked ran = in_session(settings, "modelling the multiband quad",
                                 [&](NecSession& session, const std::string& engine) -> Checked {
                                   version = engine;
                                   const auto show = [&](int evaluations, double best, double) {
                                     progress.show({"tuning", evaluations, bound, best, 0.0});
                                   };
                                   Outcome<MultibandDesign> outcome =
                                       design_multiband(session, *setup, show);
                                   // The line is erased before a failure can be returned or the
                                   // design is taken. The second call, after the session, covers a
                                   // session that ends without getting this far.
                                   progress.erase();
                                   if (!outcome) return outcome.failure();
                                   design = std::move(*outcome);
                                   return Done{};
                                 });
  progress.erase();
  if (!ran) return ran.failure();

  // The plot is written before the report is made, so if the file cannot be written the command
  // fails and gives no report.
  if (check.svg_file) {
    std::vector<MultibandPlotBand> plotted;
    for (std::size_t b = 0; b < design->tuned.bands.size(); ++b)
      plotted.push_back({design->nested[b], design->alone[b]});
    if (Checked written =
            write_output_file(*check.svg_file, multiband_svg(plotted, run.line.z0_ohms));
        !written)
      return written.failure();
  }
  const ReportChoices choices{deck.model, multiband.idle, run.line, output.unit};
  // JSON and CSV return from the switch, and text leaves it for the last line. The CSV form takes
  // no engine version because it has no column for one.
  switch (output.format) {
    case ReportFormat::json:
      return json_report(*design, choices, version);
    case ReportFormat::csv:
      return csv_report(*design, choices);
    case ReportFormat::text:
      break;
  }
  return text_report(*design, choices, version);
}

// The sheet of --design, whose text the command line has read.
Outcome<MultibandSheet> sheet_of(const DesignFileOptions& sheet_file) {
  // The file name is read without a check, so --design must have been given. Absent text is handed
  // to the parser as empty text.
  return parse_multiband_sheet(sheet_file.design_text.value_or(""), *sheet_file.design_file);
}

namespace {

// Every line ends in a newline, so the result can be put between two lines of a report, and with
// no notes it adds nothing at all.
std::string lines_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The sheet records the model it was designed for; an option given on the command line stands
// in its place, and each one that does is a line of the report.
Outcome<std::vector<std::string>> take_command_line(MultibandSheet& sheet,
                                                    const CommandWords& words,
                                                    const DeckOptions& deck_given,
                                                    const RunOptions& run,
                                                    std::optional<double> span_percent) {
  // Gathers the notes of both steps below, in the order deck and then line. The sheet is changed
  // in place, so callers must do this before they pick a band or build the model.
  std::vector<std::string> notes;
  // The sheet's segment length stands for its segmentation until --segments replaces it.
  if (option_given(words, "--segments")) sheet.segment_m.reset();
  Outcome<ModelOptions> deck =
      deck_over_sheet(sheet.options, words, deck_given, span_percent, notes);
  // On failure the sheet's options have not been replaced yet, since the merged ones are held
  // apart until they are known to be good.
  if (!deck) return deck.failure();
  sheet.options = *deck;
  sheet.line = line_over_sheet(sheet.line, words, run, notes);
  return notes;
}

}  // namespace

Outcome<std::size_t> band_of(const MultibandSheet& sheet, const std::optional<double>& mhz,
                             const std::string& file) {
  // Without a frequency the sheet's first band is taken. The check command refuses a missing
  // --band before it gets here, so this default serves the deck.
  if (!mhz) return std::size_t{0};
  for (std::size_t b = 0; b < sheet.quad.bands.size(); ++b)
    if (std::abs(sheet.quad.bands[b].frequency_mhz - *mhz) < 1e-6 * *mhz) return b;
  // No band matched, so the message lists those the file holds. A match allows for one part in a
  // million, about 14 Hz at 14.2 MHz, which covers a frequency that went through decimal text.
  std::string bands;
  for (const NestedBand& band : sheet.quad.bands) {
    if (!bands.empty()) bands += ", ";
    bands += band_name(band);
  }
  return Failure{status_usage, "--band " + fixed(*mhz, 3) + ": " + file + " holds " + bands};
}

// Describes the merged sheet and its model in one line. The segment length and count come from the
// model as built, not from the sheet, whose own segment length may be absent.
std::string nested_description(const MultibandSheet& sheet, const NestedModel& model) {
  const ModelOptions& options = sheet.options;
  std::string text = std::to_string(sheet.quad.bands.size()) + " bands of " +
                     std::string(loop_shape_name(options.shape)) + " loops nested, wire " +
                     short_decimal(options.wire_diameter_mm, 1) + " mm, ";
  text += options.height_m ? "boom " + fixed(*options.height_m, 1) + " m over " +
                                 std::string(ground_name(options.ground)) + " ground"
                           : std::string("free space");
  return text + ", idle drivers " + idle_name(sheet.idle) + ", segments of " +
         fixed(model.segment_m * 100.0, 1) + " cm, " + std::to_string(model.total_segments) +
         " in all";
}

Outcome<std::string> run_nec_design(const CommandWords& words, const DeckOptions& deck,
                                    const DesignFileOptions& sheet_file) {
  Outcome<MultibandSheet> sheet = sheet_of(sheet_file);
  if (!sheet) return sheet.failure();
  // Writing a deck starts no engine and sweeps nothing, so default run options and no span are
  // passed. The notes are kept for the deck itself, where they record what departs from the sheet.
  const auto notes = take_command_line(*sheet, words, deck, RunOptions{}, std::nullopt);
  if (!notes) return notes.failure();
  const Outcome<std::size_t> band = band_of(*sheet, sheet_file.band_mhz, *sheet_file.design_file);
  if (!band) return band.failure();
  // The sheet's segment length is passed along, so the deck divides the wires as the sheet
  // recorded them unless --segments has cleared it.
  const Outcome<NestedModel> model = nested_model(sheet->quad, sheet->options, sheet->segment_m);
  if (!model)
    return Failure{status_failure, *sheet_file.design_file + ": " + model.failure().message};
  // The chosen band is passed by its index and the others are idle in the state the sheet names.
  // The impedance is that of the line after the command line's changes.
  const Outcome<std::string> made =
      nested_deck(sheet->quad, *model, sheet->options, *band, sheet->idle, sheet->line.z0_ohms);
  if (!made) return made;
  return deck_with_notes(*made, *notes);
}

Outcome<std::string> run_check_design(const CommandWords& words, const DeckOptions& deck,
                                      const CheckOptions& check, const RunOptions& run,
                                      const OutputOptions& output,
                                      const DesignFileOptions& sheet_file) {
  // Asked for before the sheet is read, because a check concerns a single band and must not fall
  // back on the first.
  if (!sheet_file.band_mhz) return Failure{status_usage, "check --design needs --band F"};
  Outcome<MultibandSheet> sheet = sheet_of(sheet_file);
  if (!sheet) return sheet.failure();
  const auto notes = take_command_line(*sheet, words, deck, run, check.span_percent);
  if (!notes) return notes.failure();
  const Outcome<std::size_t> band = band_of(*sheet, sheet_file.band_mhz, *sheet_file.design_file);
  if (!band) return band.failure();
  if (Checked outputs = check_output_paths(run, check.svg_file); !outputs) return outputs.failure();
  // As in the tuning, the result is set inside the session's callback and may be read only after
  // the session's outcome has been tested.
  std::optional<BandCheck> checked;
  std::string version;
  const Checked ran = in_session(session_settings(run), "modelling the multiband quad",
                                 [&](NecSession& session, const std::string& engine) -> Checked {
                                   version = engine;
                                   // The band is analysed with the sheet's loops, idle state and
                                   // line as merged, and no tuning takes place: the lengths are
                                   // those of the sheet.
                                   Outcome<BandCheck> outcome = check_band(
                                       session, sheet->quad, sheet->options, sheet->segment_m,
                                       sheet->idle, sheet->line, *band);
                                   if (!outcome) return outcome.failure();
                                   checked = std::move(*outcome);
                                   return Done{};
                                 });
  if (!ran) return ran.failure();
  if (check.svg_file) {
    if (Checked written = write_output_file(
            *check.svg_file,
            multiband_svg({{checked->nested, checked->alone}}, sheet->line.z0_ohms));
        !written)
      return written.failure();
  }
  std::string report;
  const NestedBand& checked_band = sheet->quad.bands[*band];
  if (output.format == ReportFormat::json) {
    // The band's sheet is the base of the document, so its lengths stand at the top level. The
    // notes become an array under from_command_line, empty when nothing replaced the sheet's
    // values.
    Json out = json_sheet(sheet->quad, *band, output.unit);
    out["model"] = json_model(sheet->options, sheet->idle, sheet->line, checked->model.segment_m);
    out["engine"] = version;
    out["from_command_line"] = *notes;
    out["nested"] = json_figures(checked->nested);
    out["alone"] = json_figures(checked->alone);
    report = json_document(out);
  } else if (output.format == ReportFormat::csv) {
    report = "model,feed_r_ohms,feed_x_ohms,swr,gain_dbi,front_to_back_db\n";
    for (const auto& [name, f] :
         {std::pair{"nested", checked->nested}, std::pair{"alone", checked->alone}})
      report += std::string(name) + "," + fixed(f.feed.real(), 2) + "," + fixed(f.feed.imag(), 2) +
                "," + swr_text(f.swr) + "," + fixed(f.gain_dbi, 2) + "," +
                fixed(f.front_to_back_db, 2) + "," + efficiency_cell(f) + "," +
                std::string(match_kind_name(f.match.kind)) + "," + swr_text(f.match.swr) + "\n";
  } else {
    // The notes follow the model's line directly, so a reader sees at once which of its values did
    // not come from the sheet. The tables below are the ones the tuning report uses, for this band
    // alone.
    report = "Check of " + band_name(checked_band) + " in the multiband quad of " +
             *sheet_file.design_file + "\nModel: " + model_text(sheet->options, checked->model) +
             "\n" + lines_of(*notes) +
             "Idle drivers: " + idle_text(sheet->idle, sheet->line.z0_ohms) +
             "\nEngine: " + version + "\n\n" + text_sheet(sheet->quad, *band, output.unit) + "\n" +
             text_figures(checked->nested, checked->alone, sheet->line);
  }
  return report;
}

}  // namespace quadcalc
