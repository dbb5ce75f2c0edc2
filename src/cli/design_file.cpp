#include "cli/design_file.hpp"

#include "design/build_sheet.hpp"

namespace quadcalc {

DesignOutcome design_from_sheet(const std::string& path, const std::string& text) {
  const Outcome<BuildSheet> sheet = parse_build_sheet(text, path);
  if (!sheet) {
    std::string message = sheet.failure().message;
    // Where the file is some other JSON, which command writes a sheet.
    if (message == path + ": " + std::string(not_a_build_sheet))
      message += " (quadcalc table --format json)";
    return {{}, {}, message, false};
  }
  // The sheet's own lengths are the design: the calculator's limits are not the sheet's.
  DesignOutcome design =
      read_design_input(sheet->frequency_text, std::to_string(sheet->quad.loop_cm.size()));
  if (!design.error.empty()) {
    design.error = path + ": " + design.error;
    design.usage_error = false;
    return design;
  }
  design.table = sheet_table(sheet->quad, sheet->units == "mm" ? 0.1 : 1.0);
  return design;
}

DesignOutcome design_of(const CommandOptions& options) {
  if (options.design_file && options.design_text)
    return design_from_sheet(*options.design_file, *options.design_text);
  return calculate_design(options.operands[0], options.operands[1]);
}

std::string design_label(const CommandOptions& options, const DesignInput& input) {
  return options.design_file ? *options.design_file : design_name(input);
}

}  // namespace quadcalc
