/*
 * Turns the JSON text of a multiband build sheet into a nested antenna and the settings it was
 * modelled with, stopping at the first field that doesn't fit and naming it. Bands are read first,
 * then the optional model settings, and finally the combined result is run through the geometry
 * builder as a whole. Lengths are converted from the sheet's unit to centimetres as they are read,
 * so the unit must be known before any band. One error object is passed down through the readers,
 * so that each failure carries the file's name and the path of its field.
 */
#include "design/multiband_sheet.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "design/build_sheet.hpp"
#include "design/limits.hpp"
#include "design/multiband.hpp"
#include "design/sheet_file.hpp"

namespace quadcalc {
namespace {

// A failure of the sheet, said as "FILE: why", or of one field as "FILE: field "F": why".
struct SheetError {
  // Held by reference, so the file name must outlive this object.
  const std::string& file;
  Failure operator()(const std::string& why) const { return {status_failure, file + ": " + why}; }
  Failure operator()(const std::string& field, const std::string& why) const {
    return (*this)("field \"" + field + "\": " + why);
  }
};

// A count, where the object gives one, is the count of what it lists; the reason if not.
std::optional<std::string> count_wrong(const SheetJson& object, std::size_t listed) {
  // The count is optional, so a sheet without one passes. An empty result means there is nothing
  // to report.
  if (!object.contains("element_count")) return std::nullopt;
  const std::optional<double> count = number_field(object, "element_count");
  if (!count) return "a count of the elements";
  // Compared as doubles, so a fractional count such as 2.5 matches no list instead of being
  // truncated to 2.
  if (*count == static_cast<double>(listed)) return std::nullopt;
  return number_text(*count) + ", but " + std::to_string(listed) + " elements are listed";
}

// The sheet's unit: its name and centimetres per one.
struct SheetUnit {
  std::string name;
  // Multiplies a length in the sheet's unit. Messages keep the unit as written, while stored
  // lengths are centimetres.
  double to_cm;
};

// One band's frequency, loops and spacings, in centimetres, each length near its wavelength.
Outcome<NestedBand> read_band(const SheetJson& entry, const std::string& where,
                              const SheetUnit& unit, std::vector<double>& spacing,
                              const SheetError& bad) {
  const auto mhz = number_field(entry, "frequency_mhz");
  if (!mhz || !design_mhz_range.contains(*mhz))
    return bad(where + ".frequency_mhz", "a frequency from 0.98 to 1e+06 MHz");
  // A missing field becomes a null value, which fails the array test below. The reference keeps
  // the temporary alive until the function returns.
  const SheetJson& elements = entry.contains("elements") ? entry["elements"] : SheetJson();
  if (!elements.is_array() || elements.size() < min_multiband_elements ||
      elements.size() > max_multiband_elements)
    return bad(where + ".elements", "an array of 2 to 4 elements");
  if (const auto why = count_wrong(entry, elements.size()))
    return bad(where + ".element_count", *why);
  // Limits are checked in wavelengths of this band. At 14 MHz a wavelength is about 2141 cm, so a
  // spacing of 300 cm counts as about 0.14.
  const double lambda_cm = wavelength_m(*mhz) * 100.0;
  const auto wavelengths = [&](double length) {
    return number_text(length) + " " + unit.name + " is " +
           wavelengths_text(length * unit.to_cm / lambda_cm) + " wavelengths";
  };
  NestedBand band{*mhz, {}};
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const std::string at = where + ".elements[" + std::to_string(e) + "]";
    const auto loop = number_field(elements[e], "loop");
    // Written as a negated comparison so that NaN is refused along with zero and negative lengths.
    if (!loop || !(*loop > 0.0)) return bad(at + ".loop", "a positive length");
    if (!loop_wavelengths_range.contains(*loop * unit.to_cm / lambda_cm))
      return bad(at + ".loop", wavelengths(*loop) + "; a quad's loop is about one");
    band.loop_cm.push_back(*loop * unit.to_cm);
    // A spacing runs from an element to the next one, so n elements give n - 1 spacings and the
    // last may only hold null or leave the field out.
    if (e + 1 == elements.size()) {
      if (elements[e].contains("spacing") && !elements[e]["spacing"].is_null())
        return bad(at + ".spacing", "the last element has none (null)");
      continue;
    }
    const auto space = number_field(elements[e], "spacing");
    if (!space || !(*space > 0.0)) return bad(at + ".spacing", "a positive length");
    if (!spacing_wavelengths_range.contains(*space * unit.to_cm / lambda_cm))
      return bad(at + ".spacing", wavelengths(*space) + "; elements are 0.01 to 1 apart");
    spacing.push_back(*space * unit.to_cm);
  }
  return band;
}

// Every band, on the one boom that they share, in ascending frequency.
Checked read_bands(const SheetJson& sheet, const SheetUnit& unit, NestedQuad& quad,
                   const SheetError& bad) {
  const SheetJson& bands = sheet["bands"];
  if (!bands.is_array() || bands.size() < min_bands || bands.size() > max_bands)
    return bad("bands", "an array of 2 to 5 bands");
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const std::string where = "bands[" + std::to_string(b) + "]";
    std::vector<double> spacing;
    const Outcome<NestedBand> band = read_band(bands[b], where, unit, spacing, bad);
    if (!band) return band.failure();
    if (b == 0) {
      // The first band sets the boom's spacings and the number of elements that later bands are
      // compared with.
      quad.spacing_cm = spacing;
      if (const auto why = count_wrong(sheet, band->loop_cm.size()))
        return bad("element_count", *why);
    } else if (band->loop_cm.size() != quad.bands.front().loop_cm.size()) {
      return bad(where + ".elements", "every band has as many elements as the first");
    } else {
      // Equal loop counts were established above, so both lists have the same length and the index
      // stays in range. The tolerance is relative: at 200 cm, a difference up to 0.0002 cm passes.
      for (std::size_t i = 0; i < spacing.size(); ++i)
        if (std::abs(spacing[i] - quad.spacing_cm[i]) > 1e-6 * quad.spacing_cm[i])
          return bad(where + ".elements[" + std::to_string(i) + "].spacing",
                     "the bands share one boom, so their spacings are the same");
    }
    // Strictly ascending, so a repeated frequency is refused too. This must come before the push,
    // while back() is still the previous band.
    if (b > 0 && !(band->frequency_mhz > quad.bands.back().frequency_mhz))
      return bad(where + ".frequency_mhz", "the bands in ascending frequency");
    quad.bands.push_back(*band);
  }
  return Done{};
}

// The wire and the line the sheet was designed for, where its model records them.
Checked read_model_wire(const SheetJson& model, MultibandSheet& sheet, const SheetError& bad) {
  // The line is read only together with a wire; without one, the options and line set so far
  // stand.
  if (!model.contains("wire")) return Done{};
  const Outcome<SheetWire> wire =
      read_sheet_wire(model["wire"], model.value("line", SheetJson(nullptr)), "model.", bad);
  if (!wire) return wire.failure();
  sheet.options.wire = wire->wire;
  sheet.options.wire_diameter_mm = wire->diameter_mm;
  if (model.contains("line")) sheet.line = wire->line;
  return Done{};
}

// How the antenna was modelled: the deck options as the single-band sheet has them, then the
// segment length, the idle drivers, the line and the wire.
Checked read_model(const SheetJson& model, MultibandSheet& sheet, const SheetError& bad) {
  if (!model.is_object()) return bad("model", "an object");
  const Outcome<ModelOptions> deck = read_sheet_deck(model, "model.", bad);
  if (!deck) return deck.failure();
  // Replaces the options whole, so it has to come before the wire is written into them below.
  sheet.options = *deck;
  if (model.contains("segment_mm")) {
    const auto mm = number_field(model, "segment_mm");
    // Infinity would pass the positive test, hence the separate check for a finite value.
    if (!mm || !(*mm > 0.0) || !std::isfinite(*mm))
      return bad("model.segment_mm", "a positive length");
    sheet.segment_m = *mm / 1000.0;
  }
  if (model.contains("idle")) {
    const std::optional<std::string> name = string_field(model, "idle");
    const auto idle = name ? idle_named(*name) : std::nullopt;
    if (!idle) return bad("model.idle", "short, open or z0");
    sheet.idle = *idle;
  }
  if (model.contains("z0_ohms")) {
    const auto z0 = number_field(model, "z0_ohms");
    if (!z0 || !z0_ohms_range.contains(*z0))
      return bad("model.z0_ohms", "a line impedance from 1 to 1000 ohms");
    sheet.line = line_of_impedance(*z0);
  }
  // Comes after z0_ohms, so a line recorded with the wire replaces the one made from the impedance
  // alone.
  if (Checked wire = read_model_wire(model, sheet, bad); !wire) return wire.failure();
  return Done{};
}

}  // namespace

Outcome<MultibandSheet> parse_multiband_sheet(std::string_view text, const std::string& file) {
  const SheetError bad{file};
  const Outcome<SheetJson> parsed = parse_sheet_json(text, file);
  if (!parsed) return parsed.failure();
  const SheetJson& sheet = *parsed;
  if (!sheet.is_object()) return bad("not a build sheet: the top is not an object");
  if (!sheet.contains("bands")) return bad("not a multiband build sheet: no field \"bands\"");
  const std::optional<std::string> units = string_field(sheet, "units");
  const std::optional<double> to_cm = units ? centimetres_per(*units) : std::nullopt;
  if (!to_cm) return bad("units", "cm, mm, in or ft");
  MultibandSheet result;
  if (Checked bands = read_bands(sheet, {*units, *to_cm}, result.quad, bad); !bands)
    return bands.failure();
  if (sheet.contains("model"))
    if (Checked model = read_model(sheet["model"], result, bad); !model) return model.failure();
  // The model is built only to see whether it can be, and is then dropped. This catches faults of
  // the whole antenna that the field checks can't see, and its message is passed on under the
  // file's name.
  if (const Outcome<NestedModel> checked =
          nested_model(result.quad, result.options, result.segment_m);
      !checked)
    return bad(checked.failure().message);
  return result;
}

}  // namespace quadcalc
