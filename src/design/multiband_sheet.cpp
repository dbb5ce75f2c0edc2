#include "design/multiband_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "design/build_sheet.hpp"
#include "design/multiband.hpp"

namespace quadcalc {
namespace {

using Json = nlohmann::json;

// A failure of the sheet, said as "FILE: why".
struct SheetError {
  const std::string& file;
  Failure operator()(const std::string& why) const { return {status_failure, file + ": " + why}; }
};

std::optional<double> number_at(const Json& object, const char* key) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_number()) return std::nullopt;
  return object[key].get<double>();
}

// One band's frequency, loops and spacings, in centimetres.
Outcome<NestedBand> read_band(const Json& entry, const std::string& where, double to_cm,
                              std::vector<double>& spacing, const SheetError& bad) {
  const auto mhz = number_at(entry, "frequency_mhz");
  if (!mhz || !(*mhz > 0.0))
    return bad("field \"" + where + ".frequency_mhz\": a frequency in MHz");
  const Json& elements = entry.contains("elements") ? entry["elements"] : Json();
  if (!elements.is_array() || elements.size() < min_multiband_elements ||
      elements.size() > max_multiband_elements)
    return bad("field \"" + where + ".elements\": an array of 2 to 4 elements");
  NestedBand band{*mhz, {}};
  for (std::size_t e = 0; e < elements.size(); ++e) {
    const std::string at = where + ".elements[" + std::to_string(e) + "]";
    const auto loop = number_at(elements[e], "loop");
    if (!loop || !(*loop > 0.0)) return bad("field \"" + at + ".loop\": a positive length");
    band.loop_cm.push_back(*loop * to_cm);
    if (e + 1 == elements.size()) continue;
    const auto space = number_at(elements[e], "spacing");
    if (!space || !(*space > 0.0)) return bad("field \"" + at + ".spacing\": a positive length");
    spacing.push_back(*space * to_cm);
  }
  return band;
}

// Every band, on the one boom that they share, in ascending frequency.
Checked read_bands(const Json& bands, double to_cm, NestedQuad& quad, const SheetError& bad) {
  if (!bands.is_array() || bands.size() < min_bands || bands.size() > max_bands)
    return bad("field \"bands\": an array of 2 to 5 bands");
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const std::string where = "bands[" + std::to_string(b) + "]";
    std::vector<double> spacing;
    const Outcome<NestedBand> band = read_band(bands[b], where, to_cm, spacing, bad);
    if (!band) return band.failure();
    if (b == 0) {
      quad.spacing_cm = spacing;
    } else if (band->loop_cm.size() != quad.bands.front().loop_cm.size()) {
      return bad("field \"" + where + ".elements\": every band has as many elements as the first");
    } else {
      for (std::size_t i = 0; i < spacing.size(); ++i)
        if (std::abs(spacing[i] - quad.spacing_cm[i]) > 1e-6 * quad.spacing_cm[i])
          return bad("field \"" + where + ".elements[" + std::to_string(i) +
                     "].spacing\": the bands share one boom, so their spacings are the same");
    }
    if (b > 0 && !(band->frequency_mhz > quad.bands.back().frequency_mhz))
      return bad("field \"" + where + ".frequency_mhz\": the bands in ascending frequency");
    quad.bands.push_back(*band);
  }
  return Done{};
}

// The boom's height and the ground under it.
Checked read_height(const Json& model, ModelOptions& options, const SheetError& bad) {
  const auto height = number_at(model, "height_m");
  if (!height || !(*height > 0.0)) return bad("field \"model.height_m\": a positive height");
  options.height_m = *height;
  if (model.contains("ground")) {
    const auto ground = model["ground"].is_string()
                            ? ground_named(model["ground"].get<std::string>())
                            : std::nullopt;
    if (!ground) return bad("field \"model.ground\": average, poor, good or perfect");
    options.ground = *ground;
  }
  if (model.contains("fast_ground")) {
    if (!model["fast_ground"].is_boolean())
      return bad("field \"model.fast_ground\": true or false");
    options.fast_ground = model["fast_ground"].get<bool>();
  }
  return Done{};
}

// How the antenna was modelled: shape, wire, segments, idle drivers, line, height and ground.
Checked read_model(const Json& model, MultibandSheet& sheet, const SheetError& bad) {
  if (!model.is_object()) return bad("field \"model\": an object");
  if (model.contains("shape")) {
    const auto shape = model["shape"].is_string()
                           ? loop_shape_named(model["shape"].get<std::string>())
                           : std::nullopt;
    if (!shape) return bad("field \"model.shape\": square or diamond");
    sheet.options.shape = *shape;
  }
  if (model.contains("wire_diameter_mm")) {
    const auto mm = number_at(model, "wire_diameter_mm");
    if (!mm || !(*mm > 0.0)) return bad("field \"model.wire_diameter_mm\": a positive number");
    sheet.options.wire_diameter_mm = *mm;
  }
  if (model.contains("segments")) {
    const auto n = number_at(model, "segments");
    if (!n || *n != std::floor(*n) || *n < 1 || *n > max_segments_per_side ||
        static_cast<int>(*n) % 2 == 0)
      return bad("field \"model.segments\": an odd number from 1 to 999");
    sheet.options.segments_per_side = static_cast<int>(*n);
  }
  if (model.contains("segment_mm")) {
    const auto mm = number_at(model, "segment_mm");
    if (!mm || !(*mm > 0.0)) return bad("field \"model.segment_mm\": a positive length");
    sheet.segment_m = *mm / 1000.0;
  }
  if (model.contains("idle")) {
    const auto idle =
        model["idle"].is_string() ? idle_named(model["idle"].get<std::string>()) : std::nullopt;
    if (!idle) return bad("field \"model.idle\": short, open or z0");
    sheet.idle = *idle;
  }
  if (model.contains("z0_ohms")) {
    const auto z0 = number_at(model, "z0_ohms");
    if (!z0 || !(*z0 > 0.0)) return bad("field \"model.z0_ohms\": a positive impedance");
    sheet.z0_ohms = *z0;
  }
  if (model.contains("height_m")) return read_height(model, sheet.options, bad);
  return Done{};
}

}  // namespace

bool is_multiband_sheet(std::string_view text) {
  const Json sheet = Json::parse(text.begin(), text.end(), nullptr, false);
  return sheet.is_object() && sheet.contains("bands");
}

Outcome<MultibandSheet> parse_multiband_sheet(std::string_view text, const std::string& file) {
  const SheetError bad{file};
  Json sheet;
  try {
    sheet = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    return bad(std::string("not JSON (") + error.what() + ")");
  }
  if (!sheet.is_object()) return bad("not a build sheet: the top is not an object");
  if (!sheet.contains("bands")) return bad("not a multiband build sheet: no field \"bands\"");
  const Json& units = sheet.contains("units") ? sheet["units"] : Json();
  const std::optional<double> to_cm =
      units.is_string() ? centimetres_per(units.get<std::string>()) : std::nullopt;
  if (!to_cm) return bad("field \"units\": cm, mm, in or ft");
  MultibandSheet result;
  if (Checked bands = read_bands(sheet["bands"], *to_cm, result.quad, bad); !bands)
    return bands.failure();
  if (sheet.contains("model"))
    if (Checked model = read_model(sheet["model"], result, bad); !model) return model.failure();
  if (const Outcome<NestedModel> checked =
          nested_model(result.quad, result.options, result.segment_m);
      !checked)
    return bad(checked.failure().message);
  return result;
}

}  // namespace quadcalc
