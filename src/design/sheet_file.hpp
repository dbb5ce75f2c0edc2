// A build sheet's file and its JSON, as both kinds of sheet are read: the file's checks, the
// parse with its depth bounded, and the typed look-ups every field goes through.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "design/feed_lines.hpp"
#include "design/quad_model.hpp"
#include "design/wire.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

using SheetJson = nlohmann::json;

// A sheet of 19 elements is a few kilobytes; anything near this is some other file.
inline constexpr std::size_t most_sheet_bytes = std::size_t{1} << 20;
// A sheet is a few levels deep; anything deeper is refused as it is parsed, so that nothing
// built from it can recurse far.
inline constexpr int most_sheet_depth = 32;

// The file's text: a regular file, not a link, of at most most_sheet_bytes.
Outcome<std::string> read_sheet_text(const std::string& path);

// The JSON of a sheet; a failure names the file and says what is wrong.
Outcome<SheetJson> parse_sheet_json(std::string_view text, const std::string& name);

// Whether the JSON is a multiband antenna's sheet (an object with "bands").
bool is_multiband_sheet(const SheetJson& sheet);

// The number at key in an object; none when either is missing or of another type.
std::optional<double> number_field(const SheetJson& object, const char* key);

// The string at key in an object; none as number_field.
std::optional<std::string> string_field(const SheetJson& object, const char* key);

// A field's failure from its name and what it should be, as each reader words it.
using FieldFailure = std::function<Failure(const std::string& field, const std::string& why)>;

// The model's deck options as a sheet records them (shape, wire_diameter_mm, segments,
// height_m, ground, fast_ground), each in the options' range; prefix names the object in a
// field's failure ("model.").
Outcome<ModelOptions> read_sheet_deck(const SheetJson& model, const std::string& prefix,
                                      const FieldFailure& wrong);

// The wire a design was made for and the line it was matched to, which a sheet the optimizer
// or multiband wrote records, so that a check of the sheet models what was designed.
struct SheetWire {
  WireKind wire;
  double diameter_mm = 2.0;
  FeedLine line = default_feed_line();
};

// The sheet's "wire" and "line": {"conductor": "copper", "diameter_mm": 2, "insulation_mm": 0,
// "dielectric": "PVC", "permittivity": 3.5} and {"z0_ohms": 50, "velocity_factor": 0.66}, each
// in the options' range; a null line is the default's. prefix names the object as
// read_sheet_deck's does.
Outcome<SheetWire> read_sheet_wire(const SheetJson& wire, const SheetJson& line,
                                   const std::string& prefix, const FieldFailure& wrong);

// A number as a message shows what a file said: so many digits at most, whatever its size.
std::string number_text(double value, int digits = 6);

// A length's count of wavelengths as a message gives it: "10.68".
inline std::string wavelengths_text(double wavelengths) {
  return number_text(wavelengths, 4);
}

}  // namespace quadcalc
