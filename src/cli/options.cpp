/*
 * Turns a subcommand's words into a CommandOptions record, driven by tables in which each option
 * has its name, help and reader function. read_options lets getopt_long split the words, checks
 * its findings against the original words and hands each value to the option's reader, which
 * stores it or returns a usage failure. check_option_rules then tests the filled record for
 * combinations that no single reader can judge, so it must run after reading. option_help prints
 * from the same tables. The getopt_long state is global to the process, so two calls of
 * read_options must not overlap.
 */
#include "cli/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "design/limits.hpp"
#include "design/multiband.hpp"

namespace quadcalc {
namespace {

Failure usage(std::string message) {
  return {status_usage, std::move(message)};
}

// Builds messages such as "--z0 0.5: a line impedance from 1 to 1000 ohms". The limits in the
// expected text are prose and must be kept in step with the range checked.
Checked invalid(std::string_view name, std::string_view value, std::string_view expected) {
  return usage(std::string(name) + " " + std::string(value) + ": " + std::string(expected));
}

// The whole word is one plain decimal number: no blanks, no trailing junk, finite.
std::optional<double> strict_number(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [stop, failure] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character it can't use, so "50ohm" fails on stop != end. It also
  // reads "inf" and "nan" as numbers, which is why the result must be finite.
  if (text.empty() || failure != std::errc() || stop != end || !std::isfinite(value)) return {};
  return value;
}

// Empty both for a malformed number and for one outside the range, so a caller's message has to
// suit both cases.
std::optional<double> number_in(std::string_view text, Range range) {
  const std::optional<double> number = strict_number(text);
  if (!number || !range.contains(*number)) return {};
  return number;
}

// This reader shows the pattern of the others that look up a name: the value is resolved first and
// stored only when known, so a refused word leaves the default in place.
Checked read_format(std::string_view value, CommandOptions& options) {
  const std::optional<ReportFormat> named = report_format_named(value);
  if (!named) return invalid("--format", value, "text, csv or json");
  options.output.format = *named;
  return Done{};
}

Checked read_units(std::string_view value, CommandOptions& options) {
  const std::optional<LengthUnit> named = length_unit_named(value);
  if (!named) return invalid("--units", value, "cm, mm, in or ft");
  options.output.unit = *named;
  return Done{};
}

Checked read_shape(std::string_view value, CommandOptions& options) {
  const std::optional<LoopShape> shape = loop_shape_named(value);
  if (!shape) return invalid("--shape", value, "the shape is square or diamond");
  options.deck.model.shape = *shape;
  return Done{};
}

Checked read_wire_diameter(std::string_view value, CommandOptions& options) {
  const std::optional<double> mm = number_in(value, wire_diameter_mm_range);
  if (!mm) return invalid("--wire-diameter", value, "a diameter from 0.01 to 100 mm");
  options.deck.model.wire_diameter_mm = *mm;
  return Done{};
}

Checked read_conductor(std::string_view value, CommandOptions& options) {
  const std::optional<Conductor> conductor = conductor_named(value);
  if (!conductor)
    return invalid("--conductor", value, "copper, aluminium, copper-clad-steel or perfect");
  options.deck.model.wire.conductor = *conductor;
  return Done{};
}

// "none" is stored as a thickness of 0.0, yet "0" as a value is refused.
Checked read_insulation(std::string_view value, CommandOptions& options) {
  if (value == "none") {
    options.deck.model.wire.insulation_mm = 0.0;
    return Done{};
  }
  // Bare wire is said by name, so that a thickness is always a coat.
  const std::optional<double> mm = number_in(value, insulation_mm_range);
  if (!mm || *mm == 0.0)
    return invalid("--insulation", value, "a thickness above 0, at most 10 mm, or none");
  options.deck.model.wire.insulation_mm = *mm;
  return Done{};
}

Checked read_dielectric(std::string_view value, CommandOptions& options) {
  const std::optional<Dielectric> dielectric = dielectric_named(value);
  if (!dielectric)
    return invalid("--dielectric", value, "pvc, pe, ptfe or a permittivity from 1 to 100");
  options.deck.model.wire.dielectric = *dielectric;
  return Done{};
}

Checked read_segments(std::string_view value, CommandOptions& options) {
  int count = 0;
  const char* end = value.data() + value.size();
  const auto [stop, failure] = std::from_chars(value.data(), end, count);
  // The count must fill the whole word: "21.0" stops at the point, and a number too large for int
  // sets failure.
  if (value.empty() || failure != std::errc() || stop != end || !segments_per_side_valid(count)) {
    return invalid("--segments", value, "segments per side are an odd number from 1 to 999");
  }
  options.deck.model.segments_per_side = count;
  return Done{};
}

// The height stays an optional: an empty one means that none was given, which
// check_ground_has_height relies on.
Checked read_height(std::string_view value, CommandOptions& options) {
  const std::optional<double> metres = number_in(value, height_m_range);
  if (!metres) return invalid("--height", value, "a height above 0, at most 1000 m");
  options.deck.model.height_m = metres;
  return Done{};
}

Checked read_ground(std::string_view value, CommandOptions& options) {
  const std::optional<GroundKind> ground = ground_named(value);
  if (!ground) return invalid("--ground", value, "the ground is average, poor, good or perfect");
  options.deck.model.ground = *ground;
  // The model's ground has a value even when nobody chose one, so this flag records the choice for
  // check_ground_has_height.
  options.deck.ground_chosen = true;
  return Done{};
}

// A flag: the value passed in is empty and ignored. It counts as choosing a ground, so it needs a
// height too.
Checked read_fast_ground(std::string_view, CommandOptions& options) {
  options.deck.model.fast_ground = true;
  options.deck.ground_chosen = true;
  return Done{};
}

// Replaces the whole feed line, the same field that read_line writes. Given both, the later would
// win, which check_one_feed_line prevents.
Checked read_z0(std::string_view value, CommandOptions& options) {
  const std::optional<double> ohms = number_in(value, z0_ohms_range);
  if (!ohms) return invalid("--z0", value, "a line impedance from 1 to 1000 ohms");
  options.run.line = line_of_impedance(*ohms);
  return Done{};
}

Checked read_line(std::string_view value, CommandOptions& options) {
  const std::optional<FeedLine> line = feed_line_named(value);
  if (!line)
    return invalid("--line", value,
                   "OHMS from 1 to 1000, and :VF from 0.1 to 1 for a line that is not sold");
  options.run.line = *line;
  return Done{};
}

Checked read_span(std::string_view value, CommandOptions& options) {
  const std::optional<double> percent = number_in(value, span_percent_range);
  if (!percent) return invalid("--span", value, "a percentage from 0.01 to 50");
  options.check.span_percent = *percent;
  return Done{};
}

Checked read_timeout(std::string_view value, CommandOptions& options) {
  const std::optional<double> seconds = number_in(value, timeout_s_range);
  if (!seconds) return invalid("--timeout", value, "a number of seconds above 0, at most 604800");
  options.run.timeout_s = seconds;
  return Done{};
}

// Any text will do as a file name here, since read_options has already refused an empty value.
// Nothing is opened at this point.
Checked read_svg(std::string_view value, CommandOptions& options) {
  options.check.svg_file = std::string(value);
  return Done{};
}

Checked read_keep(std::string_view value, CommandOptions& options) {
  options.run.keep_directory = std::string(value);
  return Done{};
}

Checked read_design(std::string_view value, CommandOptions& options) {
  options.design_file.design_file = std::string(value);
  return Done{};
}

Checked read_band(std::string_view value, CommandOptions& options) {
  const std::optional<double> mhz = number_in(value, band_mhz_range);
  if (!mhz) return invalid("--band", value, "a band's frequency in MHz");
  options.design_file.band_mhz = mhz;
  return Done{};
}

Checked read_elements(std::string_view value, CommandOptions& options) {
  int count = 0;
  const char* end = value.data() + value.size();
  const auto [stop, failure] = std::from_chars(value.data(), end, count);
  // The limits come from the multiband design's constants, while the message spells them out, so
  // both change together.
  if (value.empty() || failure != std::errc() || stop != end || count < min_multiband_elements ||
      count > max_multiband_elements)
    return invalid("--elements", value, "2 to 4");
  options.multiband.elements = count;
  return Done{};
}

// Storing a value fixes the spacing; left empty, it is searched for.
Checked read_spacing(std::string_view value, CommandOptions& options) {
  const std::optional<double> metres = number_in(value, spacing_m_range);
  if (!metres) return invalid("--spacing", value, "a spacing above 0, at most 1000 m");
  options.multiband.spacing_m = metres;
  return Done{};
}

Checked read_idle(std::string_view value, CommandOptions& options) {
  const std::optional<IdleFeed> idle = idle_named(value);
  if (!idle) return invalid("--idle", value, "short, open or z0");
  options.multiband.idle = *idle;
  return Done{};
}

Checked read_goal(std::string_view value, CommandOptions& options) {
  const std::optional<OptimizeGoal> goal = optimize_goal_named(value);
  if (!goal) return invalid("--goal", value, "gain, fb, swr or balanced");
  options.optimize.goal = *goal;
  return Done{};
}

Checked read_max_boom(std::string_view value, CommandOptions& options) {
  const std::optional<double> metres = number_in(value, boom_m_range);
  if (!metres) return invalid("--max-boom", value, "a boom length above 0, at most 1000 m");
  options.optimize.max_boom_m = metres;
  return Done{};
}

Checked read_keep_spacing(std::string_view, CommandOptions& options) {
  options.optimize.keep_spacing = true;
  return Done{};
}

// One measurement, whichever option gives it.
Checked read_measured(std::string_view name, std::string_view value, CommandOptions& options,
                      MeasuredKind kind) {
  if (options.tune.measured)
    return usage(std::string(name) + ": one of --dip, --resonance and --s1p, not two");
  options.tune.measured = kind;
  // A sweep's value is a file name, so it must leave before the number is read; measured_mhz then
  // keeps its 0.0.
  if (kind == MeasuredKind::sweep) {
    options.tune.s1p_file = std::string(value);
    return Done{};
  }
  const std::optional<double> mhz = number_in(value, band_mhz_range);
  if (!mhz) return invalid(name, value, "a frequency in MHz");
  options.tune.measured_mhz = *mhz;
  return Done{};
}

// An OptionEntry holds a plain function pointer taking only value and options, so this wrapper and
// the next two supply the name and the kind.
Checked read_dip(std::string_view value, CommandOptions& options) {
  return read_measured("--dip", value, options, MeasuredKind::dip);
}

Checked read_resonance(std::string_view value, CommandOptions& options) {
  return read_measured("--resonance", value, options, MeasuredKind::resonance);
}

Checked read_s1p(std::string_view value, CommandOptions& options) {
  return read_measured("--s1p", value, options, MeasuredKind::sweep);
}

// Zero is accepted here, unlike most lengths: it means that no line lay between the feed and the
// instrument.
Checked read_line_length(std::string_view value, CommandOptions& options) {
  const std::optional<double> metres = number_in(value, line_length_m_range);
  if (!metres) return invalid("--line-length", value, "a length from 0 to 10000 m");
  options.tune.line_length_m = *metres;
  return Done{};
}

Checked read_nec2c(std::string_view value, CommandOptions& options) {
  options.run.nec2c_program = std::string(value);
  return Done{};
}

// In each table an empty value name marks a flag, and a name must begin with two dashes, because
// getopt_table cuts off two characters. The defaults quoted in the help are text only; the real
// ones are the initial values of the option records.
constexpr OptionEntry output_entries[] = {
    {"--format", "text|csv|json", "the output's form (default text)", read_format},
    {"--units", "cm|mm|in|ft", "the unit of the lengths (default cm)", read_units},
};

constexpr OptionEntry deck_entries[] = {
    {"--shape", "square|diamond", "a loop on its side (the default) or on a corner", read_shape},
    {"--wire-diameter", "MM", "the wire's diameter, 0.01 to 100 mm (default 2)",
     read_wire_diameter},
    {"--conductor", "METAL", "default copper; aluminium, copper-clad-steel, perfect",
     read_conductor},
    {"--insulation", "MM|none", "the wire's coat, to 10 mm thick (default none)", read_insulation},
    {"--dielectric", "pvc|pe|ptfe|ER", "the coat's plastic or permittivity (default pvc)",
     read_dielectric},
    {"--segments", "N", "segments a side, odd, to 999 (default lambda/40)", read_segments},
    {"--height", "M", "the boom's height, to 1000 m (default free space)", read_height},
    {"--ground", "average|poor|good|perfect", "the ground under it (default average)", read_ground},
    {"--fast-ground", "", "reflection coefficients in place of Sommerfeld", read_fast_ground},
};

// The help for --span speaks for several subcommands at once; one that needs its own wording
// passes an OwnHelp to option_help.
constexpr OptionEntry check_entries[] = {
    {"--span", "PERCENT", "+-: check, multiband 2 (to 50); optimize 0.5 (to 5)", read_span},
    {"--svg", "FILE", "draw the SWR curve and the pattern as an SVG picture", read_svg},
};

constexpr OptionEntry run_entries[] = {
    {"--line", "OHMS[:VF]", "the feed line (default 50:0.66, solid PE coax)", read_line},
    {"--z0", "OHMS", "the line's impedance alone, 1 to 1000 (default 50)", read_z0},
    {"--keep", "DIR", "keep every deck and nec2c output in DIR", read_keep},
    {"--timeout", "S", "give up after S seconds (default 600, at most 604800)", read_timeout},
    {"--nec2c", "PATH", "the nec2c program to run (default: nec2c in PATH)", read_nec2c},
};

// The first three exclude each other through read_measured; --line-length can go with any of them.
constexpr OptionEntry tune_entries[] = {
    {"--dip", "MHZ", "the measured SWR dip's frequency", read_dip},
    {"--resonance", "MHZ", "the measured frequency of X = 0", read_resonance},
    {"--s1p", "FILE", "the measured sweep of the feed, a Touchstone .s1p", read_s1p},
    {"--line-length", "M", "measured through this many metres of the --line", read_line_length},
};

constexpr OptionEntry design_file_entries[] = {
    {"--design", "FILE", "a build sheet's JSON in place of FREQ ELEMENTS", read_design},
    {"--band", "F", "a multiband sheet's band (nec: lowest; check: needed)", read_band},
};

constexpr OptionEntry multiband_entries[] = {
    {"--elements", "N", "elements on the boom, 2 to 4 (default 2)", read_elements},
    {"--spacing", "M", "the elements' spacing (default searched)", read_spacing},
    {"--idle", "short|open|z0", "the idle drivers: shorted (default), open or on z0", read_idle},
};

constexpr OptionEntry optimize_entries[] = {
    {"--goal", "gain|fb|swr|balanced", "what to favour beyond the targets (balanced)", read_goal},
    {"--max-boom", "M", "the longest boom allowed (default the table's)", read_max_boom},
    {"--keep-spacing", "", "tune the loops only, for a boom already built", read_keep_spacing},
};

// Kept out of the tables, as every subcommand takes it. getopt_table puts it after the last entry,
// so an index equal to entries.size() means help.
constexpr std::string_view help_name = "--help";

// A word that starts with a minus and then a digit or a point is a negative number.
bool is_option(std::string_view word) {
  // So "-14.2" and "-.5" are numbers, "-h" and "--z0" are options, and a lone "-" is neither. The
  // size test must come first, as word[1] is read after it.
  return word.size() > 1 && word[0] == '-' &&
         !((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
}

// getopt_long's codes for the options: above every character, so that none is taken for
// the codes of a word that is no option (1), an unknown option ('?') or a missing value (':').
constexpr int first_option_code = 256;

// getopt_long's table of the options, with --help last; names keeps the names it points to.
std::vector<option> getopt_table(const std::vector<const OptionEntry*>& entries,
                                 std::vector<std::string>& names) {
  for (const OptionEntry* entry : entries) names.emplace_back(entry->name.substr(2));
  names.emplace_back(help_name.substr(2));
  std::vector<option> table;
  // The pointers are taken only now that names is complete: adding a string could move the others
  // and leave earlier pointers dangling.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The test for --help comes first because entries has no element at that index.
    const bool flag = i == entries.size() || entries[i]->value_name.empty();
    table.push_back({names[i].c_str(), flag ? no_argument : required_argument, nullptr,
                     first_option_code + static_cast<int>(i)});
  }
  // getopt_long finds the end of the table by an entry of zeros.
  table.push_back({});
  return table;
}

}  // namespace

// These objects are identified by address: option_rules compares pointers, so a subcommand must
// list the groups themselves, not copies. Each only views its table above.
const OptionGroup output_options{"Output options", output_entries};
const OptionGroup deck_options{"Deck options", deck_entries};
const OptionGroup check_options{"Check options", check_entries};
const OptionGroup run_options{"Run options", run_entries};
const OptionGroup tune_options{"Tune options", tune_entries};
const OptionGroup design_file_options{"Build sheet options", design_file_entries};
const OptionGroup optimize_options{"Optimize options", optimize_entries};
const OptionGroup multiband_options{"Multiband options", multiband_entries};

// Options and operands may be mixed in any order, and the first error ends the reading. The
// operands and the word checks use the caller's views, so the text behind words must outlive the
// result.
Outcome<CommandOptions> read_options(const std::vector<std::string_view>& words,
                                     std::span<const OptionGroup* const> groups) {
  std::vector<const OptionEntry*> entries;
  for (const OptionGroup* group : groups)
    for (const OptionEntry& entry : group->options) entries.push_back(&entry);
  std::vector<std::string> names;  // without the dashes, as getopt_long wants them
  const std::vector<option> table = getopt_table(entries, names);

  // getopt_long reads a copy in which each negative number stands as a plain word, so that
  // it is not taken for short options; what it finds is then taken from the words themselves.
  std::vector<std::string> copy{"quadcalc"};
  for (const std::string_view word : words)
    copy.emplace_back(word.starts_with('-') && !is_option(word) ? "0" : std::string(word));
  std::vector<char*> argv;
  // The pointers lead into the strings of copy, which must not grow or change after this loop.
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copy.size());

  CommandOptions options;
  // "-": every word in order, operands as code 1; ":": a missing value as ':'. optind = 0
  // starts getopt_long afresh, as each call of this function must.
  opterr = 0;
  optind = 0;
  for (;;) {
    // Noted before the call, because getopt_long moves optind on. After the reset it is 0 although
    // the first word read is number 1.
    const int at = optind == 0 ? 1 : optind;  // the word getopt_long takes next
    const int code = getopt_long(argc, argv.data(), "-:", table.data(), nullptr);
    // This must come before the lookup below: at the end of the words, at - 1 would lie one past
    // the last of them.
    if (code == -1) break;
    const std::string_view word = words[static_cast<std::size_t>(at - 1)];
    // -h, as the whole command line takes it; no other short option is one.
    if (word == "-h") {
      options.words.help = true;
      return options;
    }
    if (code == 1) {
      // The operand is taken from the original words, so "-14.2" arrives whole and not as the "0"
      // that stood in for it.
      options.words.operands.push_back(word);
      continue;
    }
    // For a missing value the code is only ':', and the option's own code is in optopt.
    const int found = code == ':' ? optopt : code;
    // An abbreviation that fits several options also comes back as '?', and is reported as
    // unknown.
    if (code == '?' || found < first_option_code)
      return usage("unknown option " + std::string(word));
    const auto index = static_cast<std::size_t>(found - first_option_code);
    const std::string_view name = index == entries.size() ? help_name : entries[index]->name;
    // getopt_long takes any unambiguous abbreviation; a script's option stays what it says
    // when a later option shares its first letters, so only the whole name is one.
    const bool inline_value = word.size() > name.size() && word[name.size()] == '=';
    // "--z" would pass getopt_long as short for --z0, but it does not start with the full name and
    // is refused.
    if (!word.starts_with(name) || (word.size() != name.size() && !inline_value))
      return usage("unknown option " + std::string(word));
    // Comes after the check of the whole name, so an abbreviation without a value is called
    // unknown rather than incomplete.
    if (code == ':') return usage(std::string(name) + " needs a value");
    // Words after --help are not looked at, but an error before it has already been returned.
    if (index == entries.size()) {
      options.words.help = true;
      return options;
    }
    const OptionEntry& entry = *entries[index];
    // The last of two would win unseen, and a script that says both means one of them.
    if (option_given(options.words, entry.name))
      return usage(std::string(entry.name) + " is given twice");
    // The name from the table is stored, not the word, which could also carry "=75"; option_given
    // can then compare whole names.
    options.words.given.push_back(entry.name);
    std::string_view value;
    if (!entry.value_name.empty()) {
      value =
          inline_value ? word.substr(entry.name.size() + 1) : words[static_cast<std::size_t>(at)];
      // Catches "--svg=" and an empty word alike, so readers that take any text get at least one
      // character.
      if (value.empty()) return usage(std::string(entry.name) + " needs a value");
    }
    if (const Checked read = entry.read(value, options); !read) return read.failure();
  }
  // After "--" every word is an operand.
  for (auto i = static_cast<std::size_t>(optind); i < copy.size(); ++i)
    options.words.operands.push_back(words[i - 1]);
  return options;
}

bool option_given(const CommandWords& words, std::string_view name) {
  return std::find(words.given.begin(), words.given.end(), name) != words.given.end();
}

namespace {

Checked check_ground_has_height(const CommandOptions& options) {
  // A build sheet designed over ground gives the height itself; deck_over_sheet checks it then.
  if (options.design_file.design_file) return Done{};
  // The test is one-way: --ground good without --height fails, while --height 10 alone passes and
  // keeps the model's own ground.
  if (options.deck.ground_chosen && !options.deck.model.height_m)
    return usage("a ground needs --height");
  return Done{};
}

// --z0 is the line's impedance alone: beside --line it would say the feed line twice.
Checked check_one_feed_line(const CommandOptions& options) {
  if (option_given(options.words, "--line") && option_given(options.words, "--z0"))
    return usage("--line and --z0 both name the feed line: give one");
  return Done{};
}

Checked check_band_has_design(const CommandOptions& options) {
  // Passes when there is no band or when a design file is named. Whether that sheet holds several
  // bands can't be known here, as it has not been read.
  if (!options.design_file.band_mhz || options.design_file.design_file) return Done{};
  return usage(std::string(band_needs_design));
}

// A rule belongs to one group and applies only to subcommands that take that group.
struct OptionRule {
  const OptionGroup* group;
  Checked (*check)(const CommandOptions& options);
};

// Rules run in this order and the first broken one is reported.
constexpr OptionRule option_rules[] = {
    {&deck_options, check_ground_has_height},
    {&run_options, check_one_feed_line},
    {&design_file_options, check_band_has_design},
};

}  // namespace

// Call it with the groups that were given to read_options, once that has succeeded. Rules of other
// groups are skipped.
Checked check_option_rules(std::span<const OptionGroup* const> groups,
                           const CommandOptions& options) {
  for (const OptionRule& rule : option_rules)
    if (std::find(groups.begin(), groups.end(), rule.group) != groups.end())
      if (Checked kept = rule.check(options); !kept) return kept;
  return Done{};
}

std::string option_help(const OptionGroup& group, std::span<const OwnHelp> own) {
  // Help texts start after 27 characters where the option leaves room for at least two blanks.
  constexpr std::size_t help_column = 27;
  std::string text;
  for (const OptionEntry& entry : group.options) {
    std::string line = "  ";
    line += entry.name;
    if (!entry.value_name.empty()) {
      line += ' ';
      line += entry.value_name;
    }
    // "  --z0 OHMS" has 11 characters and gets 16 blanks. "  --ground average|poor|good|perfect"
    // has 36, past the column, and gets just 2. The comparison also keeps the unsigned subtraction
    // from going below zero.
    line += std::string(line.size() + 2 < help_column ? help_column - line.size() : 2, ' ');
    std::string_view help = entry.help;
    // If own names an option twice, the last text wins; names that are not in this group have no
    // effect.
    for (const OwnHelp& given : own)
      if (given.name == entry.name) help = given.help;
    text += line + std::string(help) + "\n";
  }
  return text;
}

}  // namespace quadcalc
