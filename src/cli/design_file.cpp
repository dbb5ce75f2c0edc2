#include "cli/design_file.hpp"

#include "design/build_sheet.hpp"
#include "design/sheet_file.hpp"

namespace quadcalc {

DesignOutcome design_from_sheet(const std::string& path, const std::string& text) {
  const Outcome<BuildSheet> sheet = parse_build_sheet(text, path);
  if (!sheet) {
    std::string message = sheet.failure().message;
    // Where the file is some other JSON, which command writes a sheet.
    if (message == path + ": " + std::string(not_a_build_sheet))
      message += " (quadcalc table --format json)";
    return {{}, {}, message, false, {}};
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
  design.sheet_deck = sheet->deck;
  return design;
}

namespace {

std::string height_text(const std::optional<double>& height_m) {
  return height_m ? number_text(*height_m) + " m" : "free space";
}

}  // namespace

Outcome<ModelOptions> deck_over_sheet(const ModelOptions& sheet, const CommandWords& words,
                                      const DeckOptions& deck_given,
                                      std::optional<double> span_percent,
                                      std::vector<std::string>& notes) {
  const auto note = [&](const std::string& option, const std::string& sheet_says) {
    notes.push_back(option + " from the command line; the sheet's design: " + sheet_says);
  };
  ModelOptions deck = sheet;
  const ModelOptions& given = deck_given.model;
  if (option_given(words, "--shape")) {
    note("--shape " + std::string(loop_shape_name(given.shape)),
         std::string(loop_shape_name(deck.shape)));
    deck.shape = given.shape;
  }
  if (option_given(words, "--wire-diameter")) {
    note("--wire-diameter " + number_text(given.wire_diameter_mm),
         number_text(deck.wire_diameter_mm) + " mm");
    deck.wire_diameter_mm = given.wire_diameter_mm;
  }
  if (option_given(words, "--segments")) {
    note("--segments " + std::to_string(*given.segments_per_side),
         deck.segments_per_side ? std::to_string(*deck.segments_per_side) + " a side"
                                : "its own segmentation");
    deck.segments_per_side = given.segments_per_side;
  }
  if (option_given(words, "--height")) {
    note("--height " + number_text(*given.height_m), height_text(deck.height_m));
    deck.height_m = given.height_m;
  }
  if (option_given(words, "--ground")) {
    note("--ground " + std::string(ground_name(given.ground)),
         deck.height_m ? std::string(ground_name(deck.ground)) : "free space");
    deck.ground = given.ground;
  }
  if (option_given(words, "--fast-ground")) {
    note("--fast-ground", deck.fast_ground ? "the same" : "Sommerfeld's ground");
    deck.fast_ground = true;
  }
  if ((option_given(words, "--ground") || option_given(words, "--fast-ground")) && !deck.height_m)
    return Failure{status_usage, "a ground needs --height or a sheet designed over ground"};
  if (span_percent) deck.sweep_fraction = *span_percent / 100.0;
  return deck;
}

DesignOutcome design_of(const CommandWords& words, const DesignFileOptions& sheet_file) {
  if (sheet_file.design_file && sheet_file.design_text)
    return design_from_sheet(*sheet_file.design_file, *sheet_file.design_text);
  return calculate_design(words.operands[0], words.operands[1]);
}

std::string design_label(const DesignFileOptions& sheet_file, const DesignInput& input) {
  return sheet_file.design_file ? *sheet_file.design_file : design_name(input);
}

}  // namespace quadcalc
