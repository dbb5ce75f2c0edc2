// The subcommands' options: one table of every option (its name, its value, its range, its line
// of help), and one reader that takes a subcommand's words by it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/table.hpp"
#include "design/feed_lines.hpp"
#include "design/measurement.hpp"
#include "design/nested_geometry.hpp"
#include "design/optimize.hpp"
#include "design/quad_model.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// Everything a subcommand's words can say; each subcommand reads the fields its options set.
struct CommandOptions {
  std::vector<std::string_view> operands;  // the words that are not options, in order
  std::vector<std::string_view> given;     // the options' names as given, each once
  bool help = false;                       // --help: print the subcommand's usage, do nothing else

  ReportFormat format = ReportFormat::text;
  LengthUnit unit = LengthUnit::cm;

  ModelOptions deck;
  bool ground_chosen = false;  // --ground or --fast-ground, which mean nothing in free space

  std::optional<std::string> design_file;  // a build sheet in place of FREQ ELEMENTS
  std::optional<std::string> design_text;  // its text, read once before the subcommand runs
  std::optional<double> band_mhz;          // the band of a multiband sheet

  FeedLine line = default_feed_line();  // the feed line the builder has
  std::optional<double> span_percent;   // each subcommand has its own default
  std::optional<std::string> svg_file;
  std::optional<std::string> keep_directory;
  std::optional<double> timeout_s;
  std::optional<std::string> nec2c_program;  // the session's own choice when empty

  OptimizeGoal goal = OptimizeGoal::balanced;
  std::optional<double> max_boom_m;  // the table's boom when empty
  bool keep_spacing = false;

  // tune's measurement: a frequency read off the analyser or a sweep's file, and how much of
  // the feed line it was measured through.
  std::optional<MeasuredKind> measured;
  double measured_mhz = 0.0;
  std::optional<std::string> s1p_file;
  std::optional<double> line_length_m;

  int elements = 2;                 // multiband's elements on the boom
  std::optional<double> spacing_m;  // multiband's fixed spacing; searched when empty
  IdleFeed idle = IdleFeed::short_circuit;
};

// One option: "--z0" with the value "OHMS", read into CommandOptions by read. A flag has no
// value name, and its reader is given an empty value.
struct OptionEntry {
  std::string_view name;
  std::string_view value_name;
  std::string_view help;
  Checked (*read)(std::string_view value, CommandOptions& options);
};

// The options that go together in --help, as subcommands take them.
struct OptionGroup {
  std::string_view heading;
  std::span<const OptionEntry> options;
};

extern const OptionGroup output_options;       // --format, --units
extern const OptionGroup deck_options;         // the NEC-2 model's: --shape ... --fast-ground
extern const OptionGroup check_options;        // the check's: --span, --svg
extern const OptionGroup run_options;          // the model's runs: --z0, --keep, --timeout, --nec2c
extern const OptionGroup tune_options;         // --dip, --resonance, --s1p, --line-length
extern const OptionGroup design_file_options;  // --design, --band
extern const OptionGroup multiband_options;    // --elements, --spacing, --idle
extern const OptionGroup optimize_options;     // --goal, --max-boom, --keep-spacing

// Reads a subcommand's words (those after its name) by the options of its groups, plus --help.
// A word that starts with a minus and then a digit or a point is a negative number, not an
// option. Reading stops at --help. A failure is a usage error that names the word.
Outcome<CommandOptions> read_options(const std::vector<std::string_view>& words,
                                     std::span<const OptionGroup* const> groups);

// Whether the words gave the option of this name ("--height").
bool option_given(const CommandOptions& options, std::string_view name);

// The rule that nec, check and any later subcommand of the model share; a design from a build
// sheet is left to deck_over_sheet, as the sheet may give the height.
Checked check_ground_has_height(const CommandOptions& options);
Checked check_one_feed_line(const CommandOptions& options);

// The --help lines of a group: "  --z0 OHMS   the line's ...", each ending in a newline.
std::string option_help(const OptionGroup& group);

}  // namespace quadcalc
