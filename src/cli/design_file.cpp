/*
 * Turns a parsed build sheet into the same kind of DesignOutcome that typed operands give, then
 * lets command-line options replace parts of what the sheet records. A sheet's lengths become the
 * table rows directly, while its frequency and loop count still pass through the operand reader.
 * Each deck or feed line option that replaces a sheet value leaves a line in a notes list. Those
 * lines can then be written into the deck as comment cards, so the caller hands one list from the
 * merging functions on to deck_with_notes.
 */
#include "cli/design_file.hpp"

#include "design/build_sheet.hpp"
#include "design/sheet_file.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

// A failure here has no input and usage_error false, so failure_of reports it with status_failure.
// The element count is the number of loops: five loops are read as "5".
DesignOutcome design_from_sheet(const std::string& path, const std::string& text) {
  const Outcome<BuildSheet> sheet = parse_build_sheet(text, path);
  if (!sheet) {
    // The hint is added only on an exact match with the message for JSON that is no build sheet;
    // other parse failures pass through as they are.
    std::string message = sheet.failure().message;
    // Where the file is some other JSON, which command writes a sheet.
    if (message == path + ": " + std::string(not_a_build_sheet))
      message += " (quadcalc table --format json)";
    return {{}, {}, message, false, {}, {}};
  }
  // The sheet's own lengths are the design: the calculator's limits are not the sheet's.
  DesignOutcome design =
      read_design_input(sheet->frequency_text, std::to_string(sheet->quad.loop_cm.size()));
  // The reader flags a bad number as a usage error, but here the number came from the file and not
  // from the command line, so the flag is cleared and the path put in front.
  if (!design.error.empty()) {
    design.error = path + ": " + design.error;
    design.usage_error = false;
    return design;
  }
  design.table = sheet_table(sheet->quad, sheet->units == "mm" ? 0.1 : 1.0);
  design.sheet_deck = sheet->deck;
  // The wire record wins over the wire in the recorded deck. The feed line is known only from this
  // record, so a sheet without one leaves sheet_line empty.
  if (sheet->wire) {
    // A sheet that records its wire but not its deck was designed on the defaults' deck.
    ModelOptions& deck = design.sheet_deck.emplace(sheet->deck.value_or(ModelOptions{}));
    deck.wire = sheet->wire->wire;
    deck.wire_diameter_mm = sheet->wire->diameter_mm;
    design.sheet_line = sheet->wire->line;
  }
  return design;
}

namespace {

std::string height_text(const std::optional<double>& height_m) {
  return height_m ? number_text(*height_m) + " m" : "free space";
}

std::string insulation_text(const WireKind& wire) {
  return wire.insulated() ? number_text(wire.insulation_mm) + " mm" : "bare";
}

void note_over_sheet(std::vector<std::string>& notes, const std::string& option,
                     const std::string& sheet_says) {
  notes.push_back(option + " from the command line; the sheet's design: " + sheet_says);
}

}  // namespace

// Works on a copy of the sheet's options and replaces only the fields whose option is among the
// words. Each note is made before its field is assigned, because it quotes the value about to be
// lost.
Outcome<ModelOptions> deck_over_sheet(const ModelOptions& sheet, const CommandWords& words,
                                      const DeckOptions& deck_given,
                                      std::optional<double> span_percent,
                                      std::vector<std::string>& notes) {
  const auto note = [&](const std::string& option, const std::string& sheet_says) {
    note_over_sheet(notes, option, sheet_says);
  };
  ModelOptions deck = sheet;
  // These fields count only where option_given confirms the option; copying the others would put
  // unrequested values over the sheet's.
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
  if (option_given(words, "--conductor")) {
    note("--conductor " + std::string(conductor_name(given.wire.conductor)),
         std::string(conductor_name(deck.wire.conductor)));
    deck.wire.conductor = given.wire.conductor;
  }
  // Only the thickness changes here; the dielectric stays the sheet's unless --dielectric is given
  // too.
  if (option_given(words, "--insulation")) {
    note("--insulation " +
             (given.wire.insulated() ? number_text(given.wire.insulation_mm) : std::string("none")),
         insulation_text(deck.wire));
    deck.wire.insulation_mm = given.wire.insulation_mm;
  }
  if (option_given(words, "--dielectric")) {
    note("--dielectric " + dielectric_text(given.wire.dielectric),
         dielectric_text(deck.wire.dielectric));
    deck.wire.dielectric = given.wire.dielectric;
  }
  // The dereference relies on the option reader having filled segments_per_side whenever
  // --segments is among the words; --height relies on the same for height_m.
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
  // Tested after the merge, so the height may come from either side: a sheet designed at 10 m
  // accepts --ground alone, a free-space sheet needs --height with it.
  if ((option_given(words, "--ground") || option_given(words, "--fast-ground")) && !deck.height_m)
    return Failure{status_usage, "a ground needs --height or a sheet designed over ground"};
  // Percent becomes a fraction: 5 gives 0.05. No note is added for a span.
  if (span_percent) deck.sweep_fraction = *span_percent / 100.0;
  return deck;
}

// The result is one whole line, the given one or the sheet's, never a mix of their fields. With
// both options present, --line is tested first and is the one the note names.
FeedLine line_over_sheet(const FeedLine& sheet, const CommandWords& words, const RunOptions& run,
                         std::vector<std::string>& notes) {
  const FeedLine& given = run.line;
  if (option_given(words, "--line")) {
    note_over_sheet(
        notes, "--line " + number_text(given.z0_ohms) + ":" + number_text(given.velocity_factor),
        line_text(sheet));
    return given;
  }
  if (option_given(words, "--z0")) {
    note_over_sheet(notes, "--z0 " + number_text(given.z0_ohms),
                    number_text(sheet.z0_ohms) + " ohms");
    return given;
  }
  return sheet;
}

// Cards "CM a", "CM b", "CE" with one note become "CM a", "CM b", the note, "CE". NEC ends its
// comments at the CE card, so the notes have to go in before it. A deck that does not start with a
// CM card gets them at the very front.
std::string deck_with_notes(const std::string& deck, const std::vector<std::string>& notes) {
  // Offset just past the last leading comment card, moved on one line at a time.
  std::size_t end = 0;
  while (deck.compare(end, 3, "CM ") == 0) end = deck.find('\n', end) + 1;
  std::string cards;
  for (const std::string& note : notes) {
    cards += comment_card(note);
    cards += '\n';
  }
  return deck.substr(0, end) + cards + deck.substr(end);
}

// The sheet's text must already be loaded, as no file is read here. Without a sheet, the words
// must hold two operands, since they are indexed unchecked.
DesignOutcome design_of(const CommandWords& words, const DesignFileOptions& sheet_file) {
  if (sheet_file.design_file && sheet_file.design_text)
    return design_from_sheet(*sheet_file.design_file, *sheet_file.design_text);
  return calculate_design(words.operands[0], words.operands[1]);
}

std::string design_label(const DesignFileOptions& sheet_file, const DesignInput& input) {
  return sheet_file.design_file ? *sheet_file.design_file : design_name(input);
}

}  // namespace quadcalc
