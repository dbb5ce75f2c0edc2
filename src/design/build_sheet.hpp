// A build sheet read back: the JSON that `quadcalc table --format json` and `quadcalc optimize
// --format json` write, as the quad it describes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "calculator/calculator.hpp"
#include "design/quad_model.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

struct BuildSheet {
  QuadDimensions quad;         // in centimetres, whatever the file's unit
  std::string frequency_text;  // the frequency as the file has it, "14.2"
  std::string units;           // "cm", "mm", "in" or "ft"
};

// A sheet's unit ("cm", "mm", "in", "ft") in centimetres; nothing for any other name.
std::optional<double> centimetres_per(const std::string& unit);

// What a sheet's failure says of JSON that holds no sheet at all, after "FILE: ".
inline constexpr std::string_view not_a_build_sheet = "not a build sheet";

// Reads the sheet from the text of a file; name says which file in the messages, and every
// message names the field that is wrong: "quad.json: elements[2].loop: missing".
Outcome<BuildSheet> parse_build_sheet(std::string_view text, const std::string& name);

// The text of a sheet's file, single-band or multiband, read once: a failure says why the
// file cannot be read, or that it is too large to be a sheet.
Outcome<std::string> read_sheet_text(const std::string& path);

// A design as the table prints it: the same rows, the corner value being the side over the
// square root of two, to the resolution; the boom the spacings' sum.
TableOutcome sheet_table(const QuadDimensions& quad, double resolution_cm);

}  // namespace quadcalc
