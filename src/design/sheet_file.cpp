/*
 * Takes a build sheet from file to checked options: text of bounded size, then JSON of bounded
 * depth, then fields tested one by one. The field readers start from a result holding its
 * defaults, overwrite it as they go and stop at the first bad field, which the caller's wrong
 * turns into a Failure under its prefixed name. The typed look-ups return nothing for a missing
 * key and a wrong type alike, so a reader that must tell them apart asks contains first.
 */
#include "design/sheet_file.hpp"

#include <cmath>
#include <cstdio>

#include "design/limits.hpp"
#include "nec/files.hpp"

namespace quadcalc {

Outcome<std::string> read_sheet_text(const std::string& path) {
  // One byte past the most, to tell a file that is too large from one that fits.
  Outcome<std::string> text = read_file(path, most_sheet_bytes + 1);
  if (!text) return text.failure();
  if (text->size() > most_sheet_bytes)
    return Failure{status_failure, path + ": larger than a build sheet can be (1 MiB)"};
  return text;
}

Outcome<SheetJson> parse_sheet_json(std::string_view text, const std::string& name) {
  // Returning false from the callback only drops a value and the parser reads on, so without this
  // flag a deep sheet would come back as if whole, with parts missing.
  bool too_deep = false;
  // A value refused here is dropped with all it holds, so a deep document is never built.
  const SheetJson::parser_callback_t bounded = [&](int depth, SheetJson::parse_event_t,
                                                   SheetJson&) {
    // The outermost value has depth 0, so a value at depth 32 is still kept and one at 33 is
    // refused.
    if (depth <= most_sheet_depth) return true;
    too_deep = true;
    return false;
  };
  SheetJson sheet;
  try {
    sheet = SheetJson::parse(text.begin(), text.end(), bounded);
  } catch (const SheetJson::parse_error& error) {
    return Failure{status_failure,
                   name + ": not JSON (at byte " + std::to_string(error.byte) + ")"};
  } catch (const SheetJson::out_of_range&) {
    // The library's message repeats the number, which may be thousands of digits long.
    return Failure{status_failure, name + ": not JSON (a number beyond the range of a double)"};
  } catch (const SheetJson::exception&) {
    return Failure{status_failure, name + ": not JSON"};
  }
  if (too_deep)
    return Failure{status_failure, name + ": not a build sheet: nested deeper than " +
                                       std::to_string(most_sheet_depth) + " levels"};
  return sheet;
}

bool is_multiband_sheet(const SheetJson& sheet) {
  return sheet.is_object() && sheet.contains("bands");
}

std::optional<double> number_field(const SheetJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<std::string> string_field(const SheetJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Absent fields keep the defaults of ModelOptions; one that is present with a wrong type or value
// fails instead of falling back, a null height apart.
Outcome<ModelOptions> read_sheet_deck(const SheetJson& model, const std::string& prefix,
                                      const FieldFailure& wrong) {
  ModelOptions deck;
  if (model.contains("shape")) {
    const std::optional<std::string> shape = string_field(model, "shape");
    const std::optional<LoopShape> named = shape ? loop_shape_named(*shape) : std::nullopt;
    if (!named) return wrong(prefix + "shape", "square or diamond");
    deck.shape = *named;
  }
  if (model.contains("wire_diameter_mm")) {
    const auto mm = number_field(model, "wire_diameter_mm");
    if (!mm || !wire_diameter_mm_range.contains(*mm))
      return wrong(prefix + "wire_diameter_mm", "a diameter from 0.01 to 100 mm");
    deck.wire_diameter_mm = *mm;
  }
  if (model.contains("segments")) {
    const auto n = number_field(model, "segments");
    // Whole number and range are tested before the cast, since converting a double that an int
    // cannot hold is undefined; 7.5 fails at floor and 1001 at the range.
    if (!n || *n != std::floor(*n) || !(*n >= 1 && *n <= 999) ||
        !segments_per_side_valid(static_cast<int>(*n)))
      return wrong(prefix + "segments", "an odd number from 1 to 999");
    deck.segments_per_side = static_cast<int>(*n);
  }
  // A null height counts as none, which means free space. The contains test must come first, as []
  // on a const object needs the key to exist.
  const bool has_height = model.contains("height_m") && !model["height_m"].is_null();
  if (has_height) {
    const auto height = number_field(model, "height_m");
    if (!height || !height_m_range.contains(*height))
      return wrong(prefix + "height_m", "a height above 0, at most 1000 m");
    deck.height_m = *height;
  }
  // Runs before either value is read, so a sheet without a height is refused for merely naming one
  // of these, even with fast_ground false.
  for (const char* field : {"ground", "fast_ground"})
    if (!has_height && model.contains(field))
      return wrong(prefix + field, "a ground needs \"height_m\"");
  if (model.contains("ground")) {
    const std::optional<std::string> name = string_field(model, "ground");
    const auto ground = name ? ground_named(*name) : std::nullopt;
    if (!ground) return wrong(prefix + "ground", "average, poor, good or perfect");
    deck.ground = *ground;
  }
  if (model.contains("fast_ground")) {
    if (!model["fast_ground"].is_boolean()) return wrong(prefix + "fast_ground", "true or false");
    deck.fast_ground = model["fast_ground"].get<bool>();
  }
  return deck;
}

// The conductor and diameter_mm must be there; the insulation fields may be left out and then keep
// the defaults of WireKind.
Outcome<SheetWire> read_sheet_wire(const SheetJson& wire, const SheetJson& line,
                                   const std::string& prefix, const FieldFailure& wrong) {
  SheetWire result;
  const std::string at = prefix + "wire.";
  if (!wire.is_object())
    return wrong(prefix + "wire", "the wire's conductor, diameter and insulation");
  const std::optional<std::string> metal = string_field(wire, "conductor");
  const std::optional<Conductor> conductor = metal ? conductor_named(*metal) : std::nullopt;
  if (!conductor) return wrong(at + "conductor", "copper, aluminium, copper-clad-steel or perfect");
  result.wire.conductor = *conductor;
  const auto diameter = number_field(wire, "diameter_mm");
  if (!diameter || !wire_diameter_mm_range.contains(*diameter))
    return wrong(at + "diameter_mm", "a diameter from 0.01 to 100 mm");
  result.diameter_mm = *diameter;
  if (wire.contains("insulation_mm")) {
    const auto mm = number_field(wire, "insulation_mm");
    if (!mm || !insulation_mm_range.contains(*mm))
      return wrong(at + "insulation_mm", "a thickness from 0 to 10 mm");
    result.wire.insulation_mm = *mm;
  }
  if (wire.contains("permittivity")) {
    const auto permittivity = number_field(wire, "permittivity");
    if (!permittivity || !permittivity_range.contains(*permittivity))
      return wrong(at + "permittivity", "a permittivity from 1 to 100");
    result.wire.dielectric = *dielectric_named(short_decimal(*permittivity, 6));
  }
  // Comes after the permittivity, whose assignment replaces the whole dielectric and would wipe
  // out a name set earlier. A name that is not a string is ignored, not refused.
  if (const std::optional<std::string> name = string_field(wire, "dielectric"))
    result.wire.dielectric.name = *name;
  if (line.is_null()) return result;
  const auto z0 = number_field(line, "z0_ohms");
  const auto vf = number_field(line, "velocity_factor");
  // Both numbers go through feed_line_named as one text, joined by a colon, so a missing number
  // and a refused value end in the same failure below.
  const std::optional<FeedLine> feed =
      z0 && vf ? feed_line_named(short_decimal(*z0, 6) + ":" + short_decimal(*vf, 6))
               : std::nullopt;
  if (!feed)
    return wrong(prefix + "line", "z0_ohms from 1 to 1000 and velocity_factor from 0.1 to 1");
  result.line = *feed;
  return result;
}

std::string number_text(double value, int digits) {
  char text[32];
  // %g counts significant digits and turns to an exponent for large values: with 6 digits 1234567
  // gives 1.23457e+06, so even the largest double fits the buffer.
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace quadcalc
