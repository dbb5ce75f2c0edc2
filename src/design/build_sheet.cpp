/*
 * Writes the wire and line parts of a build sheet as JSON, reads a whole sheet back into a quad in
 * centimetres, and lays a quad out as table rows. Reading stops at the first wrong field and
 * returns a failure naming it, so a caller gets either a complete sheet or one message. The
 * frequency and the unit are settled before the elements, because each loop and spacing is
 * converted with the unit and then judged in wavelengths at that frequency.
 */
#include "design/build_sheet.hpp"

#include <cmath>

#include "design/limits.hpp"

namespace quadcalc {

namespace {

std::optional<double> positive(const SheetJson& object, const char* key) {
  const std::optional<double> number = number_field(object, key);
  // The negated comparison refuses NaN as well as zero and negative numbers; infinity needs the
  // separate test.
  if (!number || !(*number > 0.0) || !std::isfinite(*number)) return std::nullopt;
  return number;
}

}  // namespace

nlohmann::ordered_json wire_json(const WireKind& wire, double diameter_mm) {
  return {{"conductor", std::string(conductor_name(wire.conductor))},
          {"diameter_mm", diameter_mm},
          {"insulation_mm", wire.insulation_mm},
          {"dielectric", wire.dielectric.name},
          {"permittivity", wire.dielectric.relative_permittivity}};
}

nlohmann::ordered_json line_json(const FeedLine& line) {
  return {{"z0_ohms", line.z0_ohms}, {"velocity_factor", line.velocity_factor}};
}

std::optional<double> centimetres_per(const std::string& unit) {
  if (unit == "cm") return 1.0;
  if (unit == "mm") return 0.1;
  if (unit == "in") return 2.54;
  if (unit == "ft") return 30.48;
  return std::nullopt;
}

Outcome<BuildSheet> parse_build_sheet(std::string_view text, const std::string& name) {
  const Outcome<SheetJson> parsed = parse_sheet_json(text, name);
  if (!parsed) return parsed.failure();
  return read_build_sheet_json(*parsed, name);
}

Outcome<BuildSheet> read_build_sheet_json(const SheetJson& sheet, const std::string& name) {
  // Also handed to the readers of the deck and the wire, so that their messages take the same
  // form, with the file first and then the field.
  const auto wrong = [&](const std::string& field, const std::string& why) {
    return Failure{status_failure, name + ": " + field + ": " + why};
  };
  if (!sheet.is_object() || !sheet.contains("elements"))
    return Failure{status_failure, name + ": " + std::string(not_a_build_sheet)};
  for (const char* field : {"frequency_mhz", "units"})
    if (!sheet.contains(field)) return wrong(field, "missing");
  const auto frequency = number_field(sheet, "frequency_mhz");
  if (!frequency || !sheet_mhz_range.contains(*frequency))
    return wrong("frequency_mhz", "a frequency from 0.1 to 1e+06 MHz");
  const auto unit = string_field(sheet, "units");
  const auto per = unit ? centimetres_per(*unit) : std::nullopt;
  // Covers both a unit that is not a string and a name centimetres_per does not know; the match is
  // exact, so "CM" is refused.
  if (!per) return wrong("units", "cm, mm, in or ft");
  const double cm_per_unit = *per;
  const SheetJson& elements = sheet["elements"];
  if (!elements.is_array()) return wrong("elements", "a list of the elements");
  if (elements.size() < 2) return wrong("elements", "a quad has two elements or more");
  // The count is optional, but when given it must equal the length of the list, which catches an
  // element added or deleted by hand.
  if (sheet.contains("element_count")) {
    const auto count = number_field(sheet, "element_count");
    if (!count) return wrong("element_count", "a count of the elements");
    if (*count != static_cast<double>(elements.size()))
      return wrong("element_count", number_text(*count) + ", but " +
                                        std::to_string(elements.size()) + " elements are listed");
  }

  BuildSheet result;
  if (sheet.contains("deck")) {
    if (!sheet["deck"].is_object()) return wrong("deck", "an object");
    Outcome<ModelOptions> deck = read_sheet_deck(sheet["deck"], "deck.", wrong);
    if (!deck) return deck.failure();
    result.deck = *deck;
  }
  result.quad.frequency_mhz = *frequency;
  result.frequency_text = number_text(*frequency);
  result.units = *unit;
  // In centimetres, to match the converted lengths: about 2111 at 14.2 MHz.
  const double lambda = wavelength_m(*frequency) * 100.0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string at = "elements[" + std::to_string(i) + "]";
    const SheetJson& element = elements[i];
    if (!element.is_object()) return wrong(at, "an element with its loop and spacing");
    if (!element.contains("loop")) return wrong(at + ".loop", "missing");
    const auto loop = positive(element, "loop");
    if (!loop) return wrong(at + ".loop", "a length above 0");
    const double loop_cm = *loop * cm_per_unit;
    // A loop of 70 ft is 2133.6 cm, or about 1.01 wavelengths at 14.2 MHz. A wrong unit usually
    // shows up here, since the same 70 read as centimetres would be only 0.03.
    if (!loop_wavelengths_range.contains(loop_cm / lambda))
      return wrong(at + ".loop", number_text(*loop) + " " + result.units + " is " +
                                     wavelengths_text(loop_cm / lambda) + " wavelengths at " +
                                     result.frequency_text + " MHz; a quad's loop is about one");
    result.quad.loop_cm.push_back(loop_cm);
    const bool last = i + 1 == elements.size();
    // A null spacing counts as absent. The last element must have none and every other must have
    // one, so spacing_cm ends up one shorter than loop_cm: three elements give three loops and two
    // spacings.
    const bool has_spacing = element.contains("spacing") && !element["spacing"].is_null();
    if (last) {
      if (has_spacing) return wrong(at + ".spacing", "the last element has none (null)");
      continue;
    }
    if (!has_spacing) return wrong(at + ".spacing", "missing");
    const auto spacing = positive(element, "spacing");
    if (!spacing) return wrong(at + ".spacing", "a length above 0");
    const double spacing_cm = *spacing * cm_per_unit;
    if (!spacing_wavelengths_range.contains(spacing_cm / lambda))
      return wrong(at + ".spacing", number_text(*spacing) + " " + result.units + " is " +
                                        wavelengths_text(spacing_cm / lambda) +
                                        " wavelengths; elements are 0.01 to 1 apart");
    result.quad.spacing_cm.push_back(spacing_cm);
  }
  if (sheet.contains("wire")) {
    // A missing line is passed on as null. The line is read only together with a wire; without
    // one, result.wire stays empty.
    const Outcome<SheetWire> wire =
        read_sheet_wire(sheet["wire"], sheet.value("line", SheetJson(nullptr)), "", wrong);
    if (!wire) return wire.failure();
    result.wire = *wire;
  }
  return result;
}

TableOutcome sheet_table(const QuadDimensions& quad, double resolution_cm) {
  TableOutcome table;
  double boom = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    TableRow row{quad.loop_cm[i], 0.0, {}};
    // A quarter of the loop is the side, and the side over the square root of two is the distance
    // from centre to corner. A 2100 cm loop has a side of 525 and a corner at 371.23, printed as
    // 371 for a resolution of 1 or 371.2 for 0.1. The resolution must not be zero.
    row.corner_cm =
        std::round(quad.loop_cm[i] / 4.0 / std::sqrt(2.0) / resolution_cm) * resolution_cm;
    // The last loop has no spacing after it, so its row gets none and adds nothing to the boom.
    if (i < quad.spacing_cm.size()) {
      row.spacing_cm = quad.spacing_cm[i];
      boom += quad.spacing_cm[i];
    }
    table.rows.push_back(row);
  }
  table.boom_cm = boom;
  return table;
}

}  // namespace quadcalc
