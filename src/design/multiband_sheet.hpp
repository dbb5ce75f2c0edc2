// A multiband build sheet read back: the JSON that `quadcalc multiband --format json` writes,
// as the nested antenna it describes and how it was modelled.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "design/feed_lines.hpp"
#include "design/nested_geometry.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

struct MultibandSheet {
  NestedQuad quad;  // in centimetres
  ModelOptions options;
  IdleFeed idle = IdleFeed::short_circuit;
  FeedLine line = default_feed_line();
  std::optional<double> segment_m;  // as the figures were computed; automatic when missing
};

// Reads the sheet from the text of a file, and checks its model; a failure names the file and
// the field.
Outcome<MultibandSheet> parse_multiband_sheet(std::string_view text, const std::string& file);

}  // namespace quadcalc
