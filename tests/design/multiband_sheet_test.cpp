// The multiband build sheet read back: a sheet as the report writes it, and each kind of file
// that is not one, told by the file and the field.
#include "design/multiband_sheet.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quadcalc {
namespace {

// Two bands of two elements in millimetres, over ground, on diamonds with open idle drivers.
const std::string good_sheet = R"({
  "kind": "multiband", "element_count": 2, "units": "mm",
  "model": {"shape": "diamond", "wire_diameter_mm": 1.5, "idle": "open", "z0_ohms": 75,
            "segment_mm": 250, "height_m": 15, "ground": "poor", "fast_ground": true},
  "bands": [
    {"frequency_mhz": 14.2, "elements": [{"element": "Reflector", "loop": 22160, "spacing": 2480},
                                         {"element": "Driver", "loop": 21230, "spacing": null}]},
    {"frequency_mhz": 21.2, "elements": [{"element": "Reflector", "loop": 14950, "spacing": 2480},
                                         {"element": "Driver", "loop": 14300, "spacing": null}]}
  ]
})";

// The sheet is in millimetres while the design holds loops and spacings in centimetres and
// segments in metres, so the expected numbers differ from the text by a factor of 10 or 1000.
TEST(MultibandSheet, ReadsTheSheetTheReportWrites) {
  const Outcome<MultibandSheet> sheet = parse_multiband_sheet(good_sheet, "a.json");
  // Stops here with the parser's own message, because every later line reads through the outcome.
  ASSERT_TRUE(sheet) << sheet.failure().message;
  ASSERT_EQ(sheet->quad.bands.size(), 2u);
  EXPECT_EQ(sheet->quad.bands[1].frequency_mhz, 21.2);
  // Index 1 is the driver, since elements keep the order of the sheet: 21230 mm becomes 2123 cm.
  EXPECT_DOUBLE_EQ(sheet->quad.bands[0].loop_cm[1], 2123.0);
  // One list serves both bands, which share a boom. The null of the last element adds no entry, so
  // two elements give a single spacing.
  EXPECT_EQ(sheet->quad.spacing_cm, std::vector<double>{248.0});
  EXPECT_EQ(sheet->options.shape, LoopShape::diamond);
  EXPECT_EQ(sheet->options.wire_diameter_mm, 1.5);
  EXPECT_EQ(sheet->idle, IdleFeed::open);
  // This sheet has no "line" object, so the impedance comes from the model's own "z0_ohms".
  EXPECT_EQ(sheet->line.z0_ohms, 75.0);
  EXPECT_EQ(sheet->segment_m, 0.25);
  EXPECT_EQ(sheet->options.height_m, 15.0);
  EXPECT_EQ(sheet->options.ground, GroundKind::poor);
  EXPECT_TRUE(sheet->options.fast_ground);
}

// Changes the first occurrence and leaves the caller's text alone, as the parameter is a copy. A
// spacing that stands in both bands therefore takes two nested calls to change throughout.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // If the text sought is absent, find gives npos and replace throws std::out_of_range, so a case
  // that no longer fits good_sheet fails instead of testing the unchanged sheet.
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A value of arrays nested so deep.
std::string nested(std::size_t depth) {
  // Brackets alone, still valid JSON: a depth of 3 gives [[[]]]. Built as a flat string, so even
  // 200000 levels need no recursion here.
  return std::string(depth, '[') + std::string(depth, ']');
}

// The wire and the line the design was made for, which nec --design and check --design model.
TEST(MultibandSheet, ReadsTheWireAndTheLine) {
  // Puts the "wire" and "line" objects in front of "idle" and leaves the older fields of the model
  // in place, so the sheet states the wire's diameter twice.
  const Outcome<MultibandSheet> sheet = parse_multiband_sheet(
      replaced(good_sheet, "\"idle\": \"open\"",
               R"("wire": {"conductor": "aluminium", "diameter_mm": 3, "insulation_mm": 0.5,
                                     "dielectric": "PE", "permittivity": 2.3},
                            "line": {"z0_ohms": 75, "velocity_factor": 0.82}, "idle": "open")"),
      "a.json");
  ASSERT_TRUE(sheet) << sheet.failure().message;
  EXPECT_EQ(sheet->options.wire.conductor, Conductor::aluminium);
  // The diameter in "wire" wins over the model's "wire_diameter_mm", which still says 1.5.
  EXPECT_EQ(sheet->options.wire_diameter_mm, 3.0);
  EXPECT_EQ(sheet->options.wire.insulation_mm, 0.5);
  // The permittivity is the number written in the sheet beside the dielectric's name.
  EXPECT_EQ(sheet->options.wire.dielectric.relative_permittivity, 2.3);
  EXPECT_EQ(sheet->line.velocity_factor, 0.82);
}

// Apart from a few texts written out whole, each case spoils the good sheet in one respect, so the
// message shows which check caught it. Paths count bands and elements from zero. The tiny spacing
// is set in both bands, as otherwise they would disagree about their boom, which is a different
// error.
TEST(MultibandSheet, NamesTheFileAndTheFieldOfWhatIsNotOne) {
  const struct {
    std::string text;
    // The expected beginning of the message. A loop of 221600 mm, for example, is divided by the
    // 21112 mm wavelength at 14.2 MHz to give the 10.5 quoted. In the last case the reflectors'
    // sides are 5540 and 5537.5 mm, and half the difference is the 1.25 mm named.
    std::string message;
  } cases[] = {
      {"{\"bands\": [", "a.json: not JSON"},
      {R"({"frequency_mhz": 14.2, "elements": []})",
       "a.json: not a multiband build sheet: no field \"bands\""},
      {replaced(good_sheet, "\"units\": \"mm\"", "\"units\": \"m\""),
       "a.json: field \"units\": cm, mm, in or ft"},
      {replaced(good_sheet, "\"loop\": 14300", "\"loop\": \"14300\""),
       "a.json: field \"bands[1].elements[1].loop\": a positive length"},
      {replaced(good_sheet, "\"frequency_mhz\": 21.2", "\"frequency_mhz\": 0"),
       "a.json: field \"bands[1].frequency_mhz\": a frequency from 0.98 to 1e+06 MHz"},
      {replaced(good_sheet, "\"loop\": 14950, \"spacing\": 2480",
                "\"loop\": 14950, \"spacing\": 2500"),
       "a.json: field \"bands[1].elements[0].spacing\": the bands share one boom, so their "
       "spacings are the same"},
      {replaced(good_sheet, "\"idle\": \"open\"", "\"idle\": \"shorted\""),
       "a.json: field \"model.idle\": short, open or z0"},
      {good_sheet + " x", "a.json: not JSON (at byte"},
      {replaced(good_sheet, "\"loop\": 14300", "\"loop\": 1e400"),
       "a.json: not JSON (a number beyond the range of a double)"},
      // Depth is refused as the text is parsed: nothing recurses over it afterwards.
      {replaced(good_sheet, "\"kind\"", "\"extra\": " + nested(200000) + ", \"kind\""),
       "a.json: not a build sheet: nested deeper than 32 levels"},
      {replaced(good_sheet, "\"element_count\": 2", "\"element_count\": " + nested(100000)),
       "a.json: not a build sheet: nested deeper than 32 levels"},
      // Every field is read with its type checked.
      {replaced(good_sheet, "\"fast_ground\": true", "\"fast_ground\": \"yes\""),
       "a.json: field \"model.fast_ground\": true or false"},
      {replaced(good_sheet, "\"fast_ground\": true", "\"fast_ground\": 1"),
       "a.json: field \"model.fast_ground\": true or false"},
      {replaced(good_sheet, "\"fast_ground\": true", "\"fast_ground\": [1]"),
       "a.json: field \"model.fast_ground\": true or false"},
      {replaced(good_sheet, "\"shape\": \"diamond\"", "\"shape\": [\"diamond\"]"),
       "a.json: field \"model.shape\": square or diamond"},
      {replaced(good_sheet, "\"element_count\": 2", "\"element_count\": \"2\""),
       "a.json: field \"element_count\": a count of the elements"},
      // The ranges of the options and of the single-band sheet.
      {replaced(good_sheet, "\"loop\": 22160", "\"loop\": 221600"),
       "a.json: field \"bands[0].elements[0].loop\": 221600 mm is 10.5 wavelengths; a quad's "
       "loop is about one"},
      {replaced(good_sheet, "\"loop\": 22160", "\"loop\": 1e308"),
       "a.json: field \"bands[0].elements[0].loop\": 1e+308 mm is 4.737e+303 wavelengths"},
      {replaced(good_sheet, "\"frequency_mhz\": 14.2", "\"frequency_mhz\": 1e-300"),
       "a.json: field \"bands[0].frequency_mhz\": a frequency from 0.98 to 1e+06 MHz"},
      {replaced(replaced(good_sheet, "\"spacing\": 2480", "\"spacing\": 1e-8"), "\"spacing\": 2480",
                "\"spacing\": 1e-8"),
       "a.json: field \"bands[0].elements[0].spacing\": 1e-08 mm is 4.737e-13 wavelengths; "
       "elements are 0.01 to 1 apart"},
      {replaced(good_sheet, "\"wire_diameter_mm\": 1.5", "\"wire_diameter_mm\": 1e-7"),
       "a.json: field \"model.wire_diameter_mm\": a diameter from 0.01 to 100 mm"},
      {replaced(good_sheet, "\"z0_ohms\": 75", "\"z0_ohms\": 1e-300"),
       "a.json: field \"model.z0_ohms\": a line impedance from 1 to 1000 ohms"},
      {replaced(good_sheet, "\"z0_ohms\": 75", "\"z0_ohms\": 1e308"),
       "a.json: field \"model.z0_ohms\": a line impedance from 1 to 1000 ohms"},
      {replaced(good_sheet, "\"element_count\": 2", "\"element_count\": 3"),
       "a.json: field \"element_count\": 3, but 2 elements are listed"},
      {replaced(good_sheet, "\"loop\": 14300, \"spacing\": null",
                "\"loop\": 14300, \"spacing\": 2480"),
       "a.json: field \"bands[1].elements[1].spacing\": the last element has none (null)"},
      {replaced(good_sheet, "\"height_m\": 15, ", ""),
       "a.json: field \"model.ground\": a ground needs \"height_m\""},
      {replaced(good_sheet, "\"segment_mm\": 250", "\"segment_mm\": 1e-9"),
       "a.json: segments of 0.00 mm would cut the 14.2 MHz reflector's sides into more than 999 "
       "each"},
      {replaced(good_sheet, "\"idle\": \"open\"",
                R"("wire": {"conductor": "gold", "diameter_mm": 2}, "idle": "open")"),
       "a.json: field \"model.wire.conductor\": copper, aluminium, copper-clad-steel or perfect"},
      {replaced(good_sheet, "\"idle\": \"open\"",
                R"("wire": {"conductor": "copper", "diameter_mm": 2, "insulation_mm": "0.5"},
                    "idle": "open")"),
       "a.json: field \"model.wire.insulation_mm\": a thickness from 0 to 10 mm"},
      // Lengths that read as numbers but cannot be a nested quad.
      {replaced(good_sheet, "\"loop\": 14950", "\"loop\": 22150"),
       "a.json: the 14.2 MHz reflector's lower right side (wire 1) comes within 1.25 mm"},
  };
  for (const auto& c : cases) {
    const Outcome<MultibandSheet> sheet = parse_multiband_sheet(c.text, "a.json");
    // A sheet accepted by mistake has no failure to read, so this must stop the test. The expected
    // message is printed because the cases have no names.
    ASSERT_FALSE(sheet) << c.message;
    // Bad input of every kind listed ends in the same status; the message alone tells the cases
    // apart.
    EXPECT_EQ(sheet.failure().status, status_failure);
    // Compares as many characters as the case gives, so an entry may leave out a changeable tail
    // such as the byte offset after "not JSON". A message shorter than expected still fails.
    EXPECT_EQ(sheet.failure().message.substr(0, c.message.size()), c.message);
  }
}

}  // namespace
}  // namespace quadcalc
