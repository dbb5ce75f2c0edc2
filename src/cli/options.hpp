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

// The words of a subcommand that are no option's value, and the options they gave.
struct CommandWords {
  std::vector<std::string_view> operands;  // in order
  std::vector<std::string_view> given;     // the options' names as given, each once
  bool help = false;                       // --help: print the subcommand's usage, do nothing else
};

// Each group's options read into a record of their own, which the subcommands of the group are
// given.
struct OutputOptions {
  ReportFormat format = ReportFormat::text;
  LengthUnit unit = LengthUnit::cm;
};

struct DeckOptions {
  ModelOptions model;
  bool ground_chosen = false;  // --ground or --fast-ground, which mean nothing in free space
};

struct CheckOptions {
  std::optional<double> span_percent;  // each subcommand has its own default
  std::optional<std::string> svg_file;
};

struct RunOptions {
  FeedLine line = default_feed_line();  // the feed line the builder has
  std::optional<std::string> keep_directory;
  std::optional<double> timeout_s;
  std::optional<std::string> nec2c_program;  // the session's own choice when empty
};

struct DesignFileOptions {
  std::optional<std::string> design_file;  // a build sheet in place of FREQ ELEMENTS
  std::optional<std::string> design_text;  // its text, read once before the subcommand runs
  std::optional<double> band_mhz;          // the band of a multiband sheet
};

struct OptimizeOptions {
  OptimizeGoal goal = OptimizeGoal::balanced;
  std::optional<double> max_boom_m;  // the table's boom when empty
  bool keep_spacing = false;
};

// tune's measurement: a frequency read off the analyser or a sweep's file, and how much of the
// feed line it was measured through.
struct TuneOptions {
  std::optional<MeasuredKind> measured;
  double measured_mhz = 0.0;
  std::optional<std::string> s1p_file;
  std::optional<double> line_length_m;
};

struct MultibandOptions {
  int elements = 2;                 // on the boom
  std::optional<double> spacing_m;  // fixed; searched when empty
  IdleFeed idle = IdleFeed::short_circuit;
};

// What a subcommand's words said, each group's record apart; a subcommand reads only the
// records of its groups.
struct CommandOptions {
  CommandWords words;
  OutputOptions output;
  DeckOptions deck;
  CheckOptions check;
  RunOptions run;
  TuneOptions tune;
  DesignFileOptions design_file;
  OptimizeOptions optimize;
  MultibandOptions multiband;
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
bool option_given(const CommandWords& words, std::string_view name);

// --band without a multiband sheet, which the rules say of a --band without --design and the
// subcommands of a sheet that holds one band.
constexpr std::string_view band_needs_design =
    "--band is for a multiband build sheet given by --design FILE";

// The rules between options, each declared once for the subcommands that take its group.
Checked check_option_rules(std::span<const OptionGroup* const> groups,
                           const CommandOptions& options);

// A subcommand's own help for an option whose group's help would be wrong for it, such as
// --span's default and limit.
struct OwnHelp {
  std::string_view name;
  std::string_view help;
};

// The --help lines of a group: "  --z0 OHMS   the line's ...", each ending in a newline, with
// own's help in place of the group's for the options it names.
std::string option_help(const OptionGroup& group, std::span<const OwnHelp> own = {});

}  // namespace quadcalc
