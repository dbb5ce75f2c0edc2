// A build sheet read back: the JSON that `quadcalc table --format json` and `quadcalc optimize
// --format json` write, as the quad it describes.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "calculator/calculator.hpp"
#include "design/feed_lines.hpp"
#include "design/quad_model.hpp"
#include "design/sheet_file.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

struct BuildSheet {
  QuadDimensions quad;               // in centimetres, whatever the file's unit
  std::string frequency_text;        // the frequency as the file has it, "14.2"
  std::string units;                 // "cm", "mm", "in" or "ft"
  std::optional<ModelOptions> deck;  // the model it was designed for, where the sheet says
  std::optional<SheetWire> wire;     // the wire and the line it was designed for, where it says
};

// The sheet's "wire" and "line" as read_sheet_wire reads them back.
nlohmann::ordered_json wire_json(const WireKind& wire, double diameter_mm);
nlohmann::ordered_json line_json(const FeedLine& line);

// A sheet's unit ("cm", "mm", "in", "ft") in centimetres; nothing for any other name.
std::optional<double> centimetres_per(const std::string& unit);

// What a sheet's failure says of JSON that holds no sheet at all, after "FILE: ".
inline constexpr std::string_view not_a_build_sheet = "not a build sheet";

// Reads the sheet from the text of a file; name says which file in the messages, and every
// message names the field that is wrong: "quad.json: elements[2].loop: missing".
Outcome<BuildSheet> parse_build_sheet(std::string_view text, const std::string& name);

// The sheet from its parsed JSON, as parse_build_sheet.
Outcome<BuildSheet> read_build_sheet_json(const SheetJson& sheet, const std::string& name);

// A design as the table prints it: the same rows, the corner value being the side over the
// square root of two, to the resolution; the boom the spacings' sum.
TableOutcome sheet_table(const QuadDimensions& quad, double resolution_cm);

}  // namespace quadcalc
