/*
 * Runs whole command lines inside the test process and checks the exit status, standard output and
 * standard error they return. A table of argument lists covers the messages; further tests take
 * the option ranges, the usage texts, the table in its formats and units, the NEC decks and the
 * build sheets read back from files. Long tables are compared with rows computed directly by the
 * calculator. The last tests leave the command line and call the text helpers and the check
 * report, which must fit the terminal or remain valid JSON.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/calculator.hpp"
#include "cli/check_report.hpp"
#include "cli/report_text.hpp"
#include "cli/table.hpp"
#include "cli/writes.hpp"
#include "console/line_input.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc::testing {
namespace {

// Takes the words after the program name. The views only borrow the strings, which is enough
// because the caller's vector outlives the call.
CommandOutcome run(const std::vector<std::string>& words) {
  const std::vector<std::string_view> views(words.begin(), words.end());
  return run_command_words(views);
}

// Without a newline find gives npos, and substr then returns the whole text; an empty text gives
// an empty line, which is how a case with no error compares equal.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

struct ArgumentCase {
  std::vector<std::string> words;
  int status;
  std::string error;  // the first line on stderr; empty: nothing on stderr
};

// GoogleTest prints a failing parameter through this operator. The brackets make an empty word or
// a leading space visible, as in [table][ 14.2][5].
std::ostream& operator<<(std::ostream& out, const ArgumentCase& c) {
  for (const std::string& word : c.words) out << '[' << word << ']';
  return out;
}

class ArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

// Checks one row three ways: the status, the first line of standard error, and that output appears
// exactly when the command succeeds. A failure after part of a table was written would leave a
// script with half a result.
TEST_P(ArgumentTest, StatusAndMessage) {
  const ArgumentCase& c = GetParam();
  const CommandOutcome outcome = run(c.words);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(first_line(outcome.standard_error), c.error);
  if (c.status != 0) {
    EXPECT_EQ(outcome.standard_output, "") << "no output after a failure";
  } else {
    EXPECT_NE(outcome.standard_output, "");
  }
  // A usage error is its message and where to read more, not the whole usage.
  if (c.status == status_usage) {
    // Compares the whole of standard error, not just its first line, so a usage error is held to
    // exactly two lines.
    EXPECT_EQ(outcome.standard_error, c.error + "\nTry 'quadcalc --help' for more information.\n");
  }
}

// Status 2 is for words that cannot be taken as a command, 1 for a design that was read but cannot
// be calculated or modelled. Several rows stand in pairs on a limit: 0.98 MHz passes with 2
// elements and 0.97 overflows; 19 elements are 17 directors and pass, 20 do not. The geometry rows
// follow from the 14.2 MHz reflector of 2254 cm: an eighth of it is the 2.8175 m below the boom,
// and a side of 5635 mm in 999 segments gives 5.6 mm each, less than a 6 mm wire.
const ArgumentCase argument_cases[] = {
    {{"--version"}, 0, ""},
    {{"-V"}, 0, ""},
    {{"--help"}, 0, ""},
    {{"-h"}, 0, ""},
    {{"--help", "table"}, 2, "quadcalc: unexpected argument table"},
    {{"--bogus"}, 2, "quadcalc: unknown argument --bogus"},
    {{"-v"}, 2, "quadcalc: unknown argument -v"},
    {{"Table", "14.2", "5"}, 2, "quadcalc: unknown argument Table (did you mean table?)"},
    {{""}, 2, "quadcalc: unknown argument "},
    {{"table"}, 2, "quadcalc: table needs FREQ and ELEMENTS"},
    {{"table", "14.2"}, 2, "quadcalc: table needs FREQ and ELEMENTS"},
    {{"table", "14.2", "5", "6"}, 2, "quadcalc: unexpected argument 6"},
    // Strict numbers: the form would read all of these, most of them as 0.
    {{"table", "14.2x", "5"}, 2, "quadcalc: FREQ 14.2x is not a number"},
    {{"table", "14.2", "5e"}, 2, "quadcalc: ELEMENTS 5e is not a number"},
    {{"table", " 14.2", "5"}, 2, "quadcalc: FREQ  14.2 is not a number"},
    {{"table", "", "5"}, 2, "quadcalc: FREQ  is not a number"},
    {{"table", ".", "5"}, 2, "quadcalc: FREQ . is not a number"},
    {{"table", "&H10", "5"}, 2, "quadcalc: FREQ &H10 is not a number"},
    {{"table", "14,2", "5"}, 2, "quadcalc: FREQ 14,2 is not a number: use a decimal point (14.2)"},
    {{"table", "14.2MHz", "5"},
     2,
     "quadcalc: FREQ 14.2MHz is not a number: give the number alone (14.2)"},
    {{"table", "14.2", "5el"},
     2,
     "quadcalc: ELEMENTS 5el is not a number: give the number alone (5)"},
    {{"tabel", "14.2", "5"}, 2, "quadcalc: unknown argument tabel (did you mean table?)"},
    {{"chek", "14.2", "5"}, 2, "quadcalc: unknown argument chek (did you mean check?)"},
    {{"optimise", "14.2", "5"}, 2, "quadcalc: unknown argument optimise (did you mean optimize?)"},
    {{"14.2", "5"},
     2,
     "quadcalc: unknown argument 14.2: a subcommand is missing (quadcalc table 14.2 5)"},
    {{"table", "1d3", "5"}, 2, "quadcalc: FREQ 1d3 is not a number"},
    {{"table", "-"}, 2, "quadcalc: table needs FREQ and ELEMENTS"},
    // Any number in the plain syntax is a number; beyond the form's reach it still overflows
    // where it is stored, as the numbers just inside it do.
    {{"table", "1e306", "5"}, 1, "quadcalc: 1e306 MHz: overflow"},
    {{"table", "1e307", "5"}, 1, "quadcalc: 1e307 MHz: overflow"},
    {{"table", "1.8e308", "5"}, 1, "quadcalc: 1.8e308 MHz: overflow"},
    {{"table", "1e999", "5"}, 1, "quadcalc: 1e999 MHz: overflow"},
    {{"table", "14.2", "-1e999"}, 1, "quadcalc: -1e999 elements: overflow"},
    {{"table", "1234567890123456789", "5"}, 0, ""},
    // A count beyond what a Single holds exactly would head the table with another count.
    {{"table", "14.2", "-4294967291"},
     1,
     "quadcalc: -4294967291 elements: out of range (at most 16777216 either way)"},
    {{"table", "14.2", "16777216"}, 1, "quadcalc: 16777216 elements: more than 17 directors"},
    {{"table", "14.2", "16777217"},
     1,
     "quadcalc: 16777217 elements: out of range (at most 16777216 either way)"},
    {{"table", "14.2", "-16777217"},
     1,
     "quadcalc: -16777217 elements: out of range (at most 16777216 either way)"},
    // A subcommand's design: a positive frequency and a whole count.
    {{"table", "-14.2", "5"}, 2, "quadcalc: FREQ -14.2 is not a frequency above 0"},
    {{"table", "14.2", "2.5"}, 2, "quadcalc: ELEMENTS 2.5 is not a whole count above 0"},
    {{"table", "14.2", "0"}, 2, "quadcalc: ELEMENTS 0 is not a whole count above 0"},
    {{"nec", "14.2", "5", "6"}, 2, "quadcalc: unexpected argument 6"},
    {{"table", "14.2", "5", "--format", "xml"}, 2, "quadcalc: --format xml: text, csv or json"},
    {{"table", "14.2", "5", "--units", "m"}, 2, "quadcalc: --units m: cm, mm, in or ft"},
    {{"table", "14.2", "5", "--units"}, 2, "quadcalc: --units needs a value"},
    {{"table", "14.2", "5", "--segments", "9"}, 2, "quadcalc: unknown option --segments"},
    {{"table", "14.2", "5", "--form", "json"}, 2, "quadcalc: unknown option --form"},
    {{"table", "14.2", "5", "-v"}, 2, "quadcalc: unknown option -v"},
    {{"table", "14.2", "5", "--format="}, 2, "quadcalc: --format needs a value"},
    {{"table", "14.2", "5", "--form"}, 2, "quadcalc: unknown option --form"},
    {{"table", "14.2", "5", "--help=x"}, 2, "quadcalc: unknown option --help=x"},
    {{"table", "14.2", "5", "--format=json"}, 0, ""},
    {{"check", "14.2", "5", "--span", "1e-15", "--svg", "s.svg"},
     2,
     "quadcalc: --span 1e-15: a percentage from 0.01 to 50"},
    // The last of an option given twice would win unseen.
    {{"table", "14.2", "5", "--format", "csv", "--format", "json"},
     2,
     "quadcalc: --format is given twice"},
    {{"nec", "--design", "a.json", "--design=b.json"}, 2, "quadcalc: --design is given twice"},
    {{"check", "14.2", "5", "--fast-ground", "--fast-ground"},
     2,
     "quadcalc: --fast-ground is given twice"},
    {{"check", "14.2", "5", "--line", "75", "--z0", "50"},
     2,
     "quadcalc: --line and --z0 both name the feed line: give one"},
    {{"table", "--", "-14.2", "5"}, 2, "quadcalc: FREQ -14.2 is not a frequency above 0"},
    {{"table", "--help"}, 0, ""},
    {{"nec", "--help"}, 0, ""},
    {{"check", "--help"}, 0, ""},
    {{"check", "14.2", "--bogus", "--help"}, 2, "quadcalc: unknown option --bogus"},
    // Numbers the calculation takes, and what it reports.
    {{"table", "14.2", "5"}, 0, ""},
    {{"table", "--format", "json", "14.2", "5"}, 0, ""},
    {{"table", "+1.42E1", "5.0"}, 0, ""},
    {{"table", "-14.2", "4"}, 2, "quadcalc: FREQ -14.2 is not a frequency above 0"},
    {{"table", "14.2", "4.5"}, 2, "quadcalc: ELEMENTS 4.5 is not a whole count above 0"},
    {{"table", "14.2", "-5"}, 2, "quadcalc: ELEMENTS -5 is not a whole count above 0"},
    {{"table", "0.98", "2"}, 0, ""},
    {{"table", "14.2", "19"}, 0, ""},
    {{"table", "0", "5"}, 2, "quadcalc: FREQ 0 is not a frequency above 0"},
    {{"table", "-0.0", "5"}, 2, "quadcalc: FREQ -0.0 is not a frequency above 0"},
    {{"table", "0.97", "2"}, 1, "quadcalc: 0.97 MHz: overflow"},
    {{"table", "1e-30", "2"}, 1, "quadcalc: 1e-30 MHz: overflow"},
    {{"table", "1e39", "5"}, 1, "quadcalc: 1e39 MHz: overflow"},
    {{"table", "14.2", "1e39"}, 1, "quadcalc: 1e39 elements: overflow"},
    {{"table", "14.2", "20"}, 1, "quadcalc: 20 elements: more than 17 directors"},
    {{"table", "14.2", "1000"}, 1, "quadcalc: 1000 elements: more than 17 directors"},
    // The deck's options and its checks.
    {{"nec", "14.2", "5"}, 0, ""},
    {{"nec", "14.2", "5", "--shape", "diamond", "--height", "20", "--ground", "perfect"}, 0, ""},
    {{"nec", "14.2", "5", "--height", "12.5", "--fast-ground"}, 0, ""},
    {{"nec", "14.2", "5", "--segments", "1"}, 0, ""},
    {{"nec", "14.2"}, 2, "quadcalc: nec needs FREQ and ELEMENTS"},
    {{"nec", "14.2", "5", "--format", "csv"}, 2, "quadcalc: unknown option --format"},
    {{"nec", "14.2", "5", "--ground", "poor"}, 2, "quadcalc: a ground needs --height"},
    {{"nec", "14.2", "5", "--fast-ground"}, 2, "quadcalc: a ground needs --height"},
    {{"nec", "14.2", "5", "--ground", "wet", "--height", "9"},
     2,
     "quadcalc: --ground wet: the ground is average, poor, good or perfect"},
    {{"nec", "14.2", "5", "--shape", "round"},
     2,
     "quadcalc: --shape round: the shape is square or diamond"},
    {{"nec", "14.2", "5", "--segments", "10"},
     2,
     "quadcalc: --segments 10: segments per side are an odd number from 1 to 999"},
    {{"nec", "14.2", "5", "--segments", "1001"},
     2,
     "quadcalc: --segments 1001: segments per side are an odd number from 1 to 999"},
    {{"nec", "14.2", "5", "--segments", "9.0"},
     2,
     "quadcalc: --segments 9.0: segments per side are an odd number from 1 to 999"},
    {{"nec", "14.2", "5", "--height", "-1"},
     2,
     "quadcalc: --height -1: a height above 0, at most 1000 m"},
    {{"nec", "14.2", "5", "--wire-diameter", "2mm"},
     2,
     "quadcalc: --wire-diameter 2mm: a diameter from 0.01 to 100 mm"},
    {{"nec", "14.2", "5", "--wire-diameter"}, 2, "quadcalc: --wire-diameter needs a value"},
    {{"nec", "0", "5"}, 2, "quadcalc: FREQ 0 is not a frequency above 0"},
    {{"nec", "14.2", "20"}, 1, "quadcalc: 20 elements: more than 17 directors"},
    {{"nec", "-14.2", "5"}, 2, "quadcalc: FREQ -14.2 is not a frequency above 0"},
    {{"nec", "30000", "3"},
     1,
     "quadcalc: 30000 MHz, 3 elements: Reflector to Driver spacing is 0 cm: spacings must be "
     "positive"},
    {{"nec", "1000", "5", "--wire-diameter", "100"},
     1,
     "quadcalc: 1000 MHz, 5 elements: a 100 mm wire makes Reflector and Driver touch (spacing "
     "6 cm)"},
    {{"nec", "14.2", "5", "--segments", "999", "--wire-diameter", "6"},
     1,
     "quadcalc: 14.2 MHz, 5 elements: Reflector: 999 segments of 5.6 mm are shorter than the "
     "wire is thick"},
    {{"nec", "14.2", "5", "--height", "2.8"},
     1,
     "quadcalc: 14.2 MHz, 5 elements: at 2.8 m the lowest wire reaches the ground (2.8175 m "
     "below the boom)"},
};

// Each row becomes a test of its own, numbered by its place in the array, so a row put in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, ArgumentTest, ::testing::ValuesIn(argument_cases));

// Every numeric option has a range, and a value outside it is a usage error before any
// calculation: huge values once overflowed the model's and the engine's arithmetic.
struct RangeCase {
  // The values are kept as typed text, because the error message must repeat them unchanged: 1e63
  // has to come back as 1e63.
  std::string option;
  std::vector<std::string> inside;
  std::vector<std::string> outside;
};

// Both sides of each limit are tried, so a range that is widened or narrowed by accident shows:
// for --span 50 is read and 50.01 refused. The lists also hold zero, negative and huge values and,
// for --z0, inf and nan.
TEST(OptionRangeTest, EveryNumberOutsideItsRangeIsAUsageError) {
  const RangeCase cases[] = {
      {"--z0", {"1", "50", "1000"}, {"0.99", "1000.1", "1e63", "1e300", "-50", "inf", "nan"}},
      {"--span", {"0.01", "50"}, {"0", "50.01", "-2", "1e300"}},
      {"--timeout", {"0.5", "604800"}, {"0", "604801", "1e30", "-1"}},
      {"--height", {"3", "1000"}, {"0", "1000.5", "1e15", "1e300", "-3"}},
      {"--wire-diameter", {"0.01", "2", "100"}, {"0.00001", "0.0001", "100.5", "1e300", "0"}},
      {"--segments", {"1", "9", "999"}, {"0", "2", "1001", "-9", "1e3", "99999999999"}},
  };
  for (const RangeCase& c : cases) {
    // FREQ and ELEMENTS are valid here, so the option is the one thing left to object to, and the
    // status must be that of a usage error.
    for (const std::string& value : c.outside) {
      // check reads every option before it calculates or runs anything.
      const CommandOutcome outcome = run({"check", "14.2", "5", c.option, value});
      EXPECT_EQ(outcome.status, status_usage) << c.option << " " << value;
      // Searching backwards from position 0 can only match at the start, so a result of 0 means
      // that the line begins with the option and the value as typed. The wording of the range
      // after the colon is left to the argument cases.
      EXPECT_EQ(
          first_line(outcome.standard_error).rfind("quadcalc: " + c.option + " " + value + ": ", 0),
          0u)
          << outcome.standard_error;
    }
    // The command is left incomplete on purpose: an accepted value can be tested without running
    // nec2c, since the complaint about ELEMENTS shows that the option got through.
    for (const std::string& value : c.inside) {
      // Inside the range the option is read; the missing ELEMENTS is what stops the check.
      const CommandOutcome outcome = run({"check", "14.2", c.option, value});
      EXPECT_EQ(first_line(outcome.standard_error), "quadcalc: check needs FREQ and ELEMENTS")
          << c.option << " " << value;
    }
  }
}

// Holds each subcommand's help to its own options, and every line of it to 80 columns.
TEST(CommandLineTest, EachSubcommandPrintsItsOwnUsage) {
  for (const std::string name : {"table", "nec", "check"}) {
    const CommandOutcome outcome = run({name, "--help"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.standard_output, subcommand_usage(name));
    // -h as the whole command line takes it.
    EXPECT_EQ(run({name, "-h"}).standard_output, outcome.standard_output);
    EXPECT_EQ(
        first_line(outcome.standard_output).rfind("Usage: quadcalc " + name + " FREQ ELEMENTS", 0),
        0u);
    std::istringstream lines(outcome.standard_output);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  EXPECT_NE(subcommand_usage("check").find("  --z0 OHMS "), std::string::npos);
  EXPECT_EQ(subcommand_usage("table").find("--z0"), std::string::npos);
  EXPECT_EQ(subcommand_usage("nec").find("--format"), std::string::npos);
  // Only the subcommands that run nec2c end with its statuses.
  EXPECT_EQ(subcommand_usage("table").find("nec2c cannot be run"), std::string::npos);
  EXPECT_EQ(subcommand_usage("nec").find("nec2c cannot be run"), std::string::npos);
  EXPECT_NE(subcommand_usage("check").find("nec2c cannot be run"), std::string::npos);
  // An unknown name yields an empty text and no error, so a caller has to check the name itself.
  EXPECT_EQ(subcommand_usage("bogus"), "");
}

TEST(CommandLineTest, VersionAndHelpGoToStandardOutput) {
  const std::string version = run({"--version"}).standard_output;
  EXPECT_EQ(version.rfind("quadcalc ", 0), 0u);
  EXPECT_EQ(version.back(), '\n');
  const std::string help = run({"--help"}).standard_output;
  // The command must print the usage text unaltered, so the checks below on the printed help hold
  // for usage_text as well.
  EXPECT_EQ(help, usage_text());
  EXPECT_NE(help.find("New Calculation (Y/N) :"), std::string::npos) << "how to leave";
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

// Pins the layout to the character, column widths included. The figures can be checked by hand: a
// side is a quarter of the loop, 222 / 4 = 55.50, and the boom is the sum of the spacings, 42 + 52
// + 52 + 52 = 198. The last director has nothing after it and so no spacing.
TEST(TableTest, TheWorkedExampleAsText) {
  EXPECT_EQ(run({"table", "144.3", "5"}).standard_output,
            "144.3 MHz, 5 elements; lengths in cm\n"
            "Element      Loop   Side  Center to Corner  Space on boom\n"
            "Reflector     222  55.50                39             42\n"
            "Driver        208  52.00                37             52\n"
            "Director 1    205  51.25                36             52\n"
            "Director 2    204  51.00                36             52\n"
            "Director 3    203  50.75                36\n"
            "Boom length   198\n");
}

// Lengths are numbers in the chosen unit, and the last element's spacing is null, not 0 or left
// out. The side keeps its quarter centimetres: 2261 cm / 4 is 565.25 cm, or 5652.5 mm. The boom is
// 4240 + 5300 = 9540.
TEST(TableTest, JsonHoldsTheInputsTheUnitAndEveryElement) {
  EXPECT_EQ(run({"table", "14.15", "3", "--format", "json", "--units", "mm"}).standard_output,
            "{\n"
            "  \"frequency_mhz\": 14.15,\n"
            "  \"element_count\": 3,\n"
            "  \"units\": \"mm\",\n"
            "  \"elements\": [\n"
            "    {\"element\": \"Reflector\", \"loop\": 22610, \"side\": 5652.5, "
            "\"center_to_corner\": 4000, \"spacing\": 4240},\n"
            "    {\"element\": \"Driver\", \"loop\": 21200, \"side\": 5300.0, "
            "\"center_to_corner\": 3750, \"spacing\": 5300},\n"
            "    {\"element\": \"Director 1\", \"loop\": 20920, \"side\": 5230.0, "
            "\"center_to_corner\": 3700, \"spacing\": null}\n"
            "  ],\n"
            "  \"boom\": 9540\n"
            "}\n");
}

struct UnitCase {
  std::string unit;
  std::string reflector_row;  // the CSV row of the reflector of 144.3 MHz: 222, 39, 42 cm
};

// The conversion starts from the centimetres already rounded for the table, so all units describe
// the same antenna: 222 / 2.54 = 87.40 in and 222 / 30.48 = 7.283 ft. The unit also goes into
// every length column's name, which scripts may read.
TEST(TableTest, UnitsConvertTheWholeCentimetres) {
  const UnitCase cases[] = {
      {"cm", "Reflector,222,55.50,39,42"},
      {"mm", "Reflector,2220,555.0,390,420"},
      {"in", "Reflector,87.40,21.85,15.35,16.54"},
      {"ft", "Reflector,7.283,1.821,1.280,1.378"},
  };
  for (const UnitCase& c : cases) {
    const std::string csv =
        run({"table", "144.3", "5", "--format", "csv", "--units", c.unit}).standard_output;
    EXPECT_EQ(first_line(csv), "element,loop_" + c.unit + ",side_" + c.unit + ",center_to_corner_" +
                                   c.unit + ",spacing_" + c.unit);
    // Cuts off the heading line, newline included, so that first_line returns the reflector's row.
    EXPECT_EQ(first_line(csv.substr(csv.find('\n') + 1)), c.reflector_row) << c.unit;
  }
}

// The deck starts from the decimal the user typed, not from the Single's binary neighbour.
TEST(NecCommandTest, TheSweepStartsFromTheTypedFrequency) {
  // The FR card asks for 41 frequencies, from 0.98 times the design frequency in steps of a
  // thousandth of it: 141.414 + 40 x 0.1443 ends at 147.186, or 1.02 times 144.3. Starting from a
  // Single would put stray digits into both numbers.
  const std::string deck = run({"nec", "144.3", "5"}).standard_output;
  EXPECT_EQ(first_line(deck), "CM quadcalc: 5-element cubical quad for 144.3 MHz");
  EXPECT_NE(deck.find("\nFR 0 41 0 0 141.414 0.1443\n"), std::string::npos) << deck;
  EXPECT_NE(run({"nec", "1.8375", "2"}).standard_output.find("\nFR 0 41 0 0 1.80075 0.0018375\n"),
            std::string::npos);
}

// A build sheet is the builder's lengths, which the calculator's limits do not bound: a sheet of
// 20 elements or for 0.9 MHz is modelled, where FREQ ELEMENTS would be refused.
TEST(NecCommandTest, ASheetBeyondTheCalculatorsLimitsIsModelled) {
  struct Case {
    double mhz;
    int elements;
    double loop_cm;
  };
  // The first case passes the limit of 17 directors, the second the lowest frequency that the
  // calculator can store its lengths for.
  for (const Case c : {Case{28.5, 20, 1100}, Case{0.9, 2, 33300}}) {
    nlohmann::json sheet = {
        {"frequency_mhz", c.mhz}, {"element_count", c.elements}, {"units", "cm"}};
    // Each loop is shorter than the one before by 1 percent of the first, 1100, 1089, 1078 cm and
    // so on, and the spacing is a tenth of the first loop. The last element has a null spacing, as
    // in the sheets that table writes. Sides and corners are 0, and the sheet must be accepted
    // even so.
    for (int i = 0; i < c.elements; ++i)
      sheet["elements"].push_back(
          {{"element", i == 0 ? "Reflector" : "Driver"},
           {"loop", c.loop_cm * (1.0 - 0.01 * i)},
           {"side", 0},
           {"center_to_corner", 0},
           {"spacing", i + 1 < c.elements ? nlohmann::json(0.1 * c.loop_cm) : nlohmann::json()}});
    // The element count in the name gives each case its own file.
    const std::string path = ::testing::TempDir() + "sheet-" + std::to_string(c.elements) + ".json";
    // The stream is a temporary, destroyed at the end of this statement, which writes out and
    // closes the file before the command opens it. A named stream would need closing first.
    std::ofstream(path) << sheet.dump();
    const CommandOutcome outcome = run({"nec", "--design", path});
    EXPECT_EQ(outcome.status, 0) << outcome.standard_error;
    std::istringstream deck(outcome.standard_output);
    int wires = 0;
    // The comparison adds 1 for each line that starts with "GW ", the card for a wire. A loop has
    // four sides, so 20 elements must give 80 wires and 2 must give 8.
    for (std::string line; std::getline(deck, line);) wires += line.rfind("GW ", 0) == 0;
    EXPECT_EQ(wires, 4 * c.elements) << c.mhz << " MHz";
  }
}

// The design layer says a file is no sheet; the command line adds which command writes one.
TEST(NecCommandTest, JsonThatIsNoSheetIsToldWhichCommandWritesOne) {
  const std::string path = ::testing::TempDir() + "no-sheet.json";
  // This is valid JSON, so it gets past the parser and is refused for its content. The status is
  // that of a failure and not of a usage error, because the command line itself was in order.
  std::ofstream(path) << "[1, 2]";
  const CommandOutcome outcome = run({"nec", "--design", path});
  EXPECT_EQ(outcome.status, status_failure);
  EXPECT_EQ(outcome.standard_error,
            "quadcalc: " + path + ": not a build sheet (quadcalc table --format json)\n");
}

// Only the heading spells the unit out, and cm stays short even there; the CSV column names and
// the JSON keep the abbreviation.
TEST(TableTest, TheHeadingNamesTheUnitInFull) {
  const std::pair<std::string, std::string> cases[] = {
      {"cm", "144.3 MHz, 5 elements; lengths in cm"},
      {"mm", "144.3 MHz, 5 elements; lengths in millimetres"},
      {"in", "144.3 MHz, 5 elements; lengths in inches"},
      {"ft", "144.3 MHz, 5 elements; lengths in feet"},
  };
  for (const auto& [unit, heading] : cases)
    EXPECT_EQ(first_line(run({"table", "144.3", "5", "--units", unit}).standard_output), heading);
}

// The decimals grow with the unit: none for cm and mm, two for inches, three for feet. The lengths
// are chosen to convert exactly, 254 / 2.54 = 100 and 3048 / 30.48 = 100, so the text shows the
// decimals alone.
TEST(TableTest, WholeCentimetresInEachUnit) {
  EXPECT_EQ(length_text(2113, LengthUnit::cm), "2113");
  EXPECT_EQ(length_text(2113, LengthUnit::mm), "21130");
  EXPECT_EQ(length_text(254, LengthUnit::in), "100.00");
  EXPECT_EQ(length_text(3048, LengthUnit::ft), "100.000");
  EXPECT_STREQ(unit_name(LengthUnit::ft), "ft");
}

// Splits at every comma and knows nothing of quotes, which is enough for the table's CSV, where
// neither the names nor the numbers hold a comma. It would not do for the check's report, whose
// warnings can be quoted.
std::vector<std::vector<std::string>> csv_rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
         start = comma + 1) {
      fields.push_back(line.substr(start, comma - start));
    }
    // What follows the last comma is a field even when it is empty, so a row without a spacing
    // still has its five fields.
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

// to_string of a double would write six decimals; through long, 222.0 becomes "222" as in the CSV.
// The cast cuts any fraction off, so it suits only whole centimetres.
std::string whole(double cm) {
  return std::to_string(static_cast<long>(cm));
}

// From 12 directors on the table scrolls off the screen; the rows come from the calculation.
TEST(TableTest, LongTablesHoldEveryRowTheCalculationPrints) {
  for (int directors = 12; directors <= 17; ++directors) {
    // Reflector and driver come on top of the directors, so the loop runs from 14 elements to 19,
    // the largest count the calculator takes.
    const std::string elements = std::to_string(directors + 2);
    const std::string csv = run({"table", "50.1", elements, "--format", "csv"}).standard_output;
    const std::vector<std::vector<std::string>> rows = csv_rows(csv);

    // The calculator is called directly from here on, so the test makes its own start_reset before
    // it parses and stores the two numbers.
    start_reset();
    Single frequency, count;
    store_single(frequency, parse_number("50.1", 0).value);
    store_single(count, parse_number(elements, 0).value);
    const TableOutcome table = calculate_table(frequency, count);
    ASSERT_FALSE(table.error);
    // The sizes are asserted, not just expected, because the loop below indexes the CSV rows by
    // the table's count and would run past the end of a short one.
    ASSERT_EQ(table.rows.size(), static_cast<std::size_t>(directors + 2));
    ASSERT_EQ(rows.size(), table.rows.size() + 2) << "a header, the elements, the boom";
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
      const TableRow& row = table.rows[i];
      // Row 0 is the heading, so element i stands in row i + 1.
      const std::vector<std::string>& fields = rows[i + 1];
      ASSERT_EQ(fields.size(), 5u);
      EXPECT_EQ(fields[1], whole(row.loop_cm)) << directors << " directors, row " << i;
      EXPECT_EQ(fields[3], whole(row.corner_cm)) << directors << " directors, row " << i;
      EXPECT_EQ(fields[4], row.spacing_cm ? whole(*row.spacing_cm) : "")
          << directors << " directors, row " << i;
    }
    EXPECT_EQ(rows.back(),
              (std::vector<std::string>{"Boom length", "", "", "", whole(*table.boom_cm)}));
    // Heading, reflector and driver take rows 0 to 2, so director n is in row n + 2: with 12
    // directors, row 14 must be "Director 12", the last before the boom.
    EXPECT_EQ(rows[directors + 2][0], "Director " + std::to_string(directors));
  }
}

// nec2c's version text and the file names are the reports' only strings from outside.
// A progress line that wraps in a narrow pane leaves a row behind at every update.
TEST(ProgressLineTest, FitsTheTerminalShortOfItsLastColumn) {
  // A text is cut to one character less than the columns: 30 columns show 29 characters, and a
  // text exactly as wide as the terminal loses its last one. With an unknown width it is left
  // whole.
  const std::string text = "quadcalc: tuning: 120 evaluations, goal 0.53, 4.2 s";
  const struct {
    std::optional<int> columns;
    std::string shown;
  } cases[] = {
      {std::nullopt, text},
      {80, text},
      {30, text.substr(0, 29)},
      {static_cast<int>(text.size()), text.substr(0, text.size() - 1)},
      {1, text},  // no width worth the name: the line as it is
  };
  // The carriage return goes back to the start of the line, and the escape sequence erases from
  // the cursor to the end, so a short line leaves no remains of a longer one.
  for (const auto& c : cases)
    EXPECT_EQ(progress_text(text, c.columns), "\r" + c.shown + "\033[K")
        << c.columns.value_or(0);
}

TEST(ReportTextTest, JsonStringsHoldAnyText) {
  std::string every_control;
  // Collects the control characters 1 to 31. NUL is tried as a text of its own, built with a
  // length because a plain literal would end at it.
  for (char c = 1; c < 0x20; ++c) every_control += c;
  const std::string texts[] = {"nec2c 1.3",          "",     every_control, std::string(1, '\0'),
                               "\"quoted\" \\ back", "\x7f", "G\xc3\xbcte"};
  for (const std::string& text : texts) {
    const std::string json = json_string(text);
    // JSON forbids raw control characters inside a string, so none of them may be left in the
    // result, while the parse on the next line shows that they were escaped and not dropped.
    EXPECT_EQ(json.find_first_of(every_control), std::string::npos) << json;
    EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), text) << json;
  }
  // Bytes that are not UTF-8 cannot be said in JSON; they stand as U+FFFD.
  EXPECT_EQ(nlohmann::json::parse(json_string("1.3\xff")).get<std::string>(), "1.3\xef\xbf\xbd");
}

TEST(CheckReportTest, TheJsonReportStaysValidWhateverTheEngineSays) {
  const DesignOutcome design = calculate_design("14.2", "5");
  // Stops the test here if the design fails, since its input is dereferenced further down.
  ASSERT_EQ(design.error, "");
  CheckFigures figures;
  figures.frequency_mhz = 14.2;
  figures.elements = 5;
  figures.model = "square loops";
  // Line ends, terminal escapes, a tab and quotes would each break a JSON string if copied in as
  // they are.
  figures.nec2c_version = "nec2c 1.3\r\n\x1b[1mbold\x1b[0m\t\"v\"";
  figures.loops = {{"Reflector", 14.02}, {"Driver", std::nullopt}};
  const std::string report =
      format_check(figures, *design.input, design.table, ReportFormat::json, LengthUnit::cm, 0);
  // The parser throws on invalid JSON, which GoogleTest reports as a failure. The version is then
  // compared after decoding, so a report that merely stripped the awkward characters would fail as
  // well.
  const nlohmann::json parsed = nlohmann::json::parse(report);
  EXPECT_EQ(parsed["nec2c"], figures.nec2c_version);
  EXPECT_EQ(parsed["build_sheet"]["element_count"], 5);
}

}  // namespace
}  // namespace quadcalc::testing
