/*
 * Turns a command line into the text for standard output, the text for standard error and an exit
 * status. The first word picks help, the version or a row of one table of subcommands. That row's
 * option groups steer how the remaining words are read, and its operand names say how many
 * operands must come with them. Only when these checks have passed and a named build sheet has
 * been read does the row's function run. The usage texts and the hints for a mistyped word are
 * built from the same table, and nothing is written until the outcome is complete.
 */
#include "cli/command_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>

#include "cli/check.hpp"
#include "cli/design_file.hpp"
#include "cli/multiband.hpp"
#include "cli/optimize.hpp"
#include "cli/options.hpp"
#include "cli/table.hpp"
#include "cli/tolerance.hpp"
#include "cli/tune.hpp"
#include "cli/writes.hpp"
#include "design/quad_model.hpp"
#include "design/sheet_file.hpp"

namespace quadcalc {
namespace {

// One subcommand, as tmux has its commands: its name, what it takes, and what runs it. The
// function hands the subcommand the records of its groups and its operands, as many as it
// names; a last name "..." takes any more after the others ("F1", "F2", "...").
struct Command {
  // Matched letter for letter by command_named, and also the word that argument_hint offers for a
  // misspelling.
  std::string_view name;
  // A view of one of the arrays below. Its length sets how many operands run_subcommand demands,
  // and its names go into the usage and the error messages.
  std::span<const std::string_view> operands;
  std::string_view synopsis;  // after the name and the operands in the usage
  std::string_view summary;
  // The groups are told apart by address, so a row must point at the shared group objects and not
  // at copies of them. Their order is the order of the headings in the subcommand's own usage.
  std::span<const OptionGroup* const> groups;
  // A plain function pointer, so the lambdas in the table can capture nothing and get all they
  // need from the options.
  Outcome<std::string> (*run)(const CommandOptions& options);
  // Wording that replaces a shared option's help in this subcommand's usage; a row with nothing to
  // replace leaves it out.
  std::span<const OwnHelp> own_help = {};
};

// Indexes both operands without a test, since run_subcommand has counted them before it calls
// this.
Outcome<std::string> run_table(const CommandWords& words, const OutputOptions& output) {
  // The input is dereferenced only after the error has been found empty; keep that order.
  const DesignOutcome design = calculate_design(words.operands[0], words.operands[1]);
  if (!design.error.empty()) return failure_of(design);
  return format_table(*design.input, design.table, output.format, output.unit);
}

// A build sheet with "bands" is a multiband antenna's, which multiband's reader takes; --band
// names one of its bands and means nothing for any other design. A sheet that cannot be read
// says why here, whichever reader it was meant for.
Outcome<bool> names_bands(const DesignFileOptions& sheet_file) {
  // The text is filled in by run_subcommand before any subcommand runs. Without a sheet the answer
  // is false, and the design comes from the operands.
  if (!sheet_file.design_file || !sheet_file.design_text) return false;
  const Outcome<SheetJson> sheet =
      parse_sheet_json(*sheet_file.design_text, *sheet_file.design_file);
  // The result has three cases: a failure, true and false. A caller must test the outcome itself
  // before its value, because !bands means that the sheet could not be read and not that it has no
  // bands.
  if (!sheet) return sheet.failure();
  return is_multiband_sheet(*sheet);
}

// Called only after names_bands has answered false, so a --band that is still set here has no
// multiband sheet to choose from and is a usage error.
Checked check_no_band(const DesignFileOptions& sheet_file) {
  if (!sheet_file.band_mhz) return Done{};
  return Failure{status_usage, std::string(band_needs_design)};
}

// A multiband sheet goes to its own runner. Any other design, from operands or from a sheet, is
// calculated, gets its deck options settled and is turned into the deck's text.
Outcome<std::string> run_nec(const CommandWords& words, const DeckOptions& deck,
                             const DesignFileOptions& sheet_file) {
  const Outcome<bool> bands = names_bands(sheet_file);
  if (!bands) return bands.failure();
  if (*bands) return run_nec_design(words, deck, sheet_file);
  if (Checked band = check_no_band(sheet_file); !band) return band.failure();
  const DesignOutcome design = design_of(words, sheet_file);
  if (!design.error.empty()) return failure_of(design);
  // The command line's options hold unless the sheet brings a deck of its own. In that case
  // deck_over_sheet works out the whole set from both, and its result replaces this copy.
  ModelOptions model_options = deck.model;
  std::vector<std::string> notes;
  // Only a design read from a sheet that holds deck settings has these; for plain operands the
  // notes stay empty.
  if (design.sheet_deck) {
    const Outcome<ModelOptions> taken =
        deck_over_sheet(*design.sheet_deck, words, deck, std::nullopt, notes);
    if (!taken) return taken.failure();
    model_options = *taken;
  }
  const Outcome<QuadDeck> made =
      make_nec_deck(quad_dimensions(*design.input, design.table), model_options);
  if (!made) {
    // The words were accepted, so this is a failure of the calculation and not of usage. The label
    // in front tells which design the message is about.
    return Failure{status_failure,
                   design_label(sheet_file, *design.input) + ": " + made.failure().message};
  }
  return deck_with_notes(made->text, notes);
}

// Sends the design to one of two runners. The --band test stands after the multiband branch
// because that branch is the one place where the option has a meaning.
Outcome<std::string> run_check_or_band(const CommandWords& words, const DeckOptions& deck,
                                       const CheckOptions& check, const RunOptions& run,
                                       const OutputOptions& output,
                                       const DesignFileOptions& sheet_file) {
  const Outcome<bool> bands = names_bands(sheet_file);
  if (!bands) return bands.failure();
  if (*bands) return run_check_design(words, deck, check, run, output, sheet_file);
  if (Checked band = check_no_band(sheet_file); !band) return band.failure();
  return run_check(words, deck, check, run, output, sheet_file);
}

// The multiband runner is given neither the operands nor the deck options. No operand is lost by
// that, since run_subcommand refuses operands next to --design.
Outcome<std::string> run_tolerance_or_bands(const CommandWords& words, const DeckOptions& deck,
                                            const RunOptions& run, const OutputOptions& output,
                                            const DesignFileOptions& sheet_file) {
  const Outcome<bool> bands = names_bands(sheet_file);
  if (!bands) return bands.failure();
  return *bands ? run_band_tolerance(run, output, sheet_file)
                : run_tolerance(words, deck, run, output, sheet_file);
}

// Split in the same way as tolerance: a multiband sheet's tune gets the measurement options but
// not the operands or the deck options.
Outcome<std::string> run_tune_or_band(const CommandWords& words, const TuneOptions& tune,
                                      const DeckOptions& deck, const RunOptions& run,
                                      const OutputOptions& output,
                                      const DesignFileOptions& sheet_file) {
  const Outcome<bool> bands = names_bands(sheet_file);
  if (!bands) return bands.failure();
  return *bands ? run_band_tune(tune, run, output, sheet_file)
                : run_tune(words, tune, deck, run, output, sheet_file);
}

// The rows of the command table hold views of these arrays, so they must live as long as the table
// does, which static storage at namespace scope gives them.
constexpr std::string_view design_operands[] = {"FREQ", "ELEMENTS"};
// The last entry is the marker that takes_more looks for, so two operands are required and further
// ones are accepted.
constexpr std::string_view band_operands[] = {"F1", "F2", "..."};
constexpr const OptionGroup* table_groups[] = {&output_options};
constexpr const OptionGroup* nec_groups[] = {&deck_options, &design_file_options};
constexpr const OptionGroup* check_groups[] = {&deck_options, &check_options, &run_options,
                                               &output_options, &design_file_options};
constexpr const OptionGroup* optimize_groups[] = {&deck_options, &optimize_options, &check_options,
                                                  &run_options, &output_options};
constexpr const OptionGroup* multiband_groups[] = {&multiband_options, &deck_options,
                                                   &check_options, &run_options, &output_options};
constexpr const OptionGroup* tolerance_groups[] = {&deck_options, &run_options, &output_options,
                                                   &design_file_options};
constexpr const OptionGroup* tune_groups[] = {&tune_options, &deck_options, &run_options,
                                              &output_options, &design_file_options};

// Where a shared option means something else to a subcommand, its --help says what.
constexpr OwnHelp nec_help[] = {
    {"--band", "a multiband sheet's band to feed (the lowest)"},
};
constexpr OwnHelp check_help[] = {
    {"--span", "+- this around FREQ, 0.01 to 50 (default 2)"},
    {"--band", "a multiband sheet's band to check (needed with one)"},
};
constexpr OwnHelp optimize_help[] = {
    {"--span", "+- this around FREQ, 0.01 to 5 (default 0.5)"},
};
constexpr OwnHelp multiband_help[] = {
    {"--span", "+- this around each band, 0.01 to 50 (default 2)"},
};

// The order here is the order in the usage, and also the order in which argument_hint tries the
// names. Each lambda hands its runner just the parts of the options that it takes; a group that is
// added to a row must be passed on here as well to have an effect.
constexpr Command commands[] = {
    {"table", design_operands, "[output options]",
     "the same table for scripts, with each loop's side (loop / 4)", table_groups,
     [](const CommandOptions& o) { return run_table(o.words, o.output); }},
    {"nec", design_operands, "[deck options] > quad.nec",
     "the quad as a NEC-2 input deck: reflector at X = 0, boom along +X", nec_groups,
     [](const CommandOptions& o) { return run_nec(o.words, o.deck, o.design_file); }, nec_help},
    {"check", design_operands, "[deck, check and output options]",
     "the deck run through nec2c: impedance, SWR, gain, front-to-back", check_groups,
     [](const CommandOptions& o) {
       return run_check_or_band(o.words, o.deck, o.check, o.run, o.output, o.design_file);
     },
     check_help},
    {"optimize", design_operands, "[deck, optimize, check, output options]",
     "the loops and spacings searched in nec2c for the design frequency", optimize_groups,
     [](const CommandOptions& o) {
       return run_optimize(o.words, o.deck, o.optimize, o.check, o.run, o.output);
     },
     optimize_help},
    {"multiband", band_operands, "[multiband, deck, check, output options]",
     "two to five bands' loops on one set of spreaders, tuned in nec2c", multiband_groups,
     [](const CommandOptions& o) {
       return run_multiband(o.words, o.multiband, o.deck, o.check, o.run, o.output);
     },
     multiband_help},
    {"tolerance", design_operands, "[deck, run and output options]",
     "how precisely each cut must be made, and a quad cut with errors", tolerance_groups,
     [](const CommandOptions& o) {
       return run_tolerance_or_bands(o.words, o.deck, o.run, o.output, o.design_file);
     }},
    {"tune", design_operands, "--s1p FILE|--dip F|--resonance F [options]",
     "the built quad's model fitted to a measurement: what to cut", tune_groups,
     [](const CommandOptions& o) {
       return run_tune_or_band(o.words, o.tune, o.deck, o.run, o.output, o.design_file);
     }},
};

// The compiler joins adjacent string literals, so QUADCALC_VERSION must be defined as a quoted
// string for this to build.
constexpr std::string_view version_text = "quadcalc " QUADCALC_VERSION "\n";

// The doubled backslashes in the example print as \r, which the shell's printf then turns into the
// Enter key.
constexpr std::string_view introduction =
    "Cubical-quad antenna calculator. Without arguments it is the interactive\n"
    "calculator: press a key after the introduction, type the frequency in MHz\n"
    "(about 0.98 and up) and the number of elements (up to 19, that is at most 17\n"
    "directors), each ended with Enter (Backspace takes back a character, Esc the\n"
    "line), and read the loop lengths, the center-to-corner values and the spacings\n"
    "on the boom in whole centimetres. At \"New Calculation (Y/N) :\" press Y to\n"
    "calculate again or N to leave; Ctrl+C is an ordinary key inside the program.\n"
    "\n"
    "Without a terminal it reads the keys from standard input and writes the final\n"
    "screen as text:  printf 'x144.3\\r5\\rn' | quadcalc | cat\n";

// The numbers are plain text here, so a status whose value or meaning changes has to be changed in
// these lines too.
constexpr std::string_view exit_statuses =
    "Exit status: 0 done, 1 the calculation or the output failed, 2 a usage error;\n"
    "check, optimize, multiband, tolerance and tune also 3 nec2c cannot be run, 4\n"
    "nec2c failed, 5 the timeout.\n";

// What a subcommand that runs nec2c can end with, in its own usage.
constexpr std::string_view exit_statuses_with_nec2c =
    "Exit status: 0 done, 1 the calculation or the output failed, 2 a usage error,\n"
    "3 nec2c cannot be run, 4 nec2c failed, 5 the timeout.\n";

// What a subcommand that runs no nec2c can end with.
constexpr std::string_view exit_statuses_without_nec2c =
    "Exit status: 0 done, 1 the calculation or the output failed, 2 a usage error.\n";

// A subcommand that takes the check's options runs nec2c.
bool runs_nec2c(const Command& command) {
  return std::find(command.groups.begin(), command.groups.end(), &check_options) !=
         command.groups.end();
}

// Puts a space before each name, " FREQ ELEMENTS", so the result can follow the subcommand's name
// directly.
std::string operand_list(const Command& command) {
  std::string text;
  for (const std::string_view operand : command.operands) {
    text += ' ';
    text += operand;
  }
  return text;
}

// For the first row this gives "quadcalc table FREQ ELEMENTS [output options]".
std::string usage_line(const Command& command) {
  std::string text = "quadcalc ";
  text += command.name;
  text += operand_list(command);
  text += ' ';
  text += command.synopsis;
  return text;
}

// Decides whether the usage shows a second form, with --design in place of the operands.
bool takes_design_file(const Command& command) {
  for (const OptionGroup* group : command.groups)
    if (group == &design_file_options) return true;
  return false;
}

// "quadcalc nec --design FILE [deck options] > quad.nec"
std::string design_file_line(const Command& command) {
  return "quadcalc " + std::string(command.name) + " --design FILE " +
         std::string(command.synopsis);
}

// Compared by its text with a row's last operand name, so band_operands must spell it the same
// way.
constexpr std::string_view more_operands = "...";

// The test for an empty list comes first because back() on an empty span is undefined.
bool takes_more(const Command& command) {
  return !command.operands.empty() && command.operands.back() == more_operands;
}

// The operands that must be there: all the names but a last "...".
std::size_t operands_required(const Command& command) {
  // FREQ and ELEMENTS give 2; F1, F2 and "..." give 3 - 1 = 2.
  return command.operands.size() - (takes_more(command) ? 1 : 0);
}

// "FREQ and ELEMENTS", "F1 and F2 or more"
std::string operands_needed(const Command& command) {
  const std::size_t required = operands_required(command);
  std::string text;
  for (std::size_t i = 0; i < required; ++i) {
    // The last required name gets " and " before it and the earlier ones a comma, so three names
    // would read "A, B and C".
    if (i > 0) text += i + 1 == required ? " and " : ", ";
    text += command.operands[i];
  }
  return takes_more(command) ? text + " or more" : text;
}

// The subcommands that take a group, for its heading in the whole usage: "(nec, check)".
std::string takers_of(const OptionGroup& group) {
  std::string text;
  for (const Command& command : commands) {
    for (const OptionGroup* taken : command.groups) {
      // A row that listed the same group twice would be named twice, so a group belongs in a row
      // once.
      if (taken != &group) continue;
      text += (text.empty() ? "" : ", ") + std::string(command.name);
    }
  }
  return " (" + text + ")";
}

// Puts together, in this order, the command lines, the introduction, one summary per subcommand,
// the option groups and the exit statuses.
std::string whole_usage() {
  std::string text = "Usage: quadcalc\n";
  for (const Command& command : commands) text += "       " + usage_line(command) + "\n";
  for (const Command& command : commands)
    if (takes_design_file(command)) text += "       " + design_file_line(command) + "\n";
  text += "       quadcalc SUBCOMMAND --help\n";
  text += "       quadcalc --help | --version\n\n";
  text += std::string(introduction) + "\n";
  for (const Command& command : commands) {
    // A name shorter than six letters is filled up to eight columns: "nec" gets 8 - 3 = 5 spaces.
    // Longer names get two spaces; without that case the unsigned subtraction would wrap for a
    // name of nine letters such as "tolerance".
    text += "  " + std::string(command.name) +
            std::string(command.name.size() < 6 ? 8 - command.name.size() : 2, ' ') +
            std::string(command.summary) + "\n";
  }
  // This list is kept by hand, apart from the command table. A new option group must be added here
  // too, or only the usage of its own subcommands will show it. The help here is the shared
  // wording, without any subcommand's own.
  for (const OptionGroup* group :
       {&output_options, &deck_options, &design_file_options, &check_options, &run_options,
        &optimize_options, &multiband_options, &tune_options}) {
    text += '\n';
    text += group->heading;
    text += takers_of(*group) + ":\n" + option_help(*group);
  }
  text += '\n';
  text += exit_statuses;
  return text;
}

std::string command_usage(const Command& command) {
  std::string text = "Usage: " + usage_line(command) + "\n";
  if (takes_design_file(command)) text += "   or: " + design_file_line(command) + "\n";
  text += "quadcalc ";
  text += command.name;
  text += ": ";
  text += command.summary;
  text += '\n';
  for (const OptionGroup* group : command.groups) {
    text += '\n';
    text += group->heading;
    // The row's own help is handed over here, so that check shows its --span default of 2 and
    // optimize its 0.5.
    text += ":\n" + option_help(*group, command.own_help);
  }
  // Written out here because help is offered by every subcommand and comes after all of its
  // groups.
  text += "  -h, --help               this usage\n\n";
  text += runs_nec2c(command) ? exit_statuses_with_nec2c : exit_statuses_without_nec2c;
  return text;
}

// The pointer leads into the constant table and stays valid for the whole run; null means that no
// subcommand has exactly this name.
const Command* command_named(std::string_view name) {
  for (const Command& command : commands)
    if (command.name == name) return &command;
  return nullptr;
}

// The edits (a character added, taken away, changed, or two swapped) from one word to another.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance from the first i characters of a to the first j characters of b, which
  // is why both sides have one entry more than the word has characters.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty word each character costs one edit, which fills the first column and the
  // first row that the loops below build on.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of dropping a character of a, adding one of b, or keeping or changing the
      // last one, which is free when the two are equal.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two neighbours swapped count as one edit. For "tabel" and "table" the last two letters
      // cross, so the result is d[3][3] + 1 = 1 where two changes would have cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// What an unknown first word most likely meant: a subcommand misspelt ("tabel"), or the
// design's operands given without one ("quadcalc 14.2 5").
std::string argument_hint(const std::vector<std::string_view>& arguments) {
  // Needs at least one argument, as front() is undefined on an empty vector.
  const std::string_view first = arguments.front();
  constexpr std::size_t most_edits = 2;
  // Appended piece by piece: GCC 12's -Wrestrict misreads a literal joined to a string when
  // optimising.
  std::string hint;
  // The first name within two edits wins, not the nearest one. Words of one or two characters are
  // left out, since so few edits could change every letter of them.
  for (const Command& command : commands)
    if (first.size() > most_edits && edit_distance(first, command.name) <= most_edits) {
      hint = " (did you mean ";
      hint += command.name;
      hint += "?)";
      return hint;
    }
  // Repeats all the words after the suggested subcommand: "14.2 5" gives ": a subcommand is
  // missing (quadcalc table 14.2 5)".
  if (read_strict_number(first)) {
    hint = ": a subcommand is missing (quadcalc table";
    for (const std::string_view word : arguments) {
      hint += ' ';
      hint += word;
    }
    hint += ')';
  }
  return hint;
}

// A usage error is one line that names the problem and one that says where to read more.
CommandOutcome failed(const Failure& failure) {
  // A failure has no standard output; its message goes to standard error alone, next to the
  // status.
  std::string text = "quadcalc: " + failure.message + "\n";
  if (failure.status == status_usage) text += "Try 'quadcalc --help' for more information.\n";
  return {failure.status, {}, text};
}

// The steps go from the words to the work: options, help, operand count, rules between options,
// the sheet, and then the run. Each step relies on the ones before it, and the first failure ends
// it.
CommandOutcome run_subcommand(const Command& command, const std::vector<std::string_view>& words) {
  Outcome<CommandOptions> options = read_options(words, command.groups);
  if (!options) return failed(options.failure());
  // Comes before the operands are counted, so that "quadcalc nec --help" works without any.
  if (options->words.help) return {0, command_usage(command), {}};
  const std::size_t count = options->words.operands.size();
  // A reference and not a copy, because the sheet's text is stored through it below and the runner
  // must find it in the same options.
  DesignFileOptions& sheet_file = options->design_file;
  // A build sheet stands for the design's operands.
  if (sheet_file.design_file && count != 0) {
    return failed({status_usage, std::string(command.name) + " takes " + operands_needed(command) +
                                     " or --design FILE, not both"});
  }
  // A sheet lifts the demand for operands; the check above has made sure that none came with it.
  if (!sheet_file.design_file && count < operands_required(command))
    return failed({status_usage, std::string(command.name) + " needs " + operands_needed(command)});
  // Names the first surplus word: for "table 14.2 5 7" two are required, so operands[2], the "7",
  // is reported. A row ending in "..." has no upper limit here.
  if (!sheet_file.design_file && !takes_more(command) && count > operands_required(command))
    return failed(
        {status_usage, "unexpected argument " +
                           std::string(options->words.operands[operands_required(command)])});
  // Left until the operands have been counted, so a wrong number of them is reported before a
  // clash between options.
  if (Checked rules = check_option_rules(command.groups, *options); !rules)
    return failed(rules.failure());
  // Memory that runs out outside a session (reading a sheet, writing a report) ends the same
  // way as inside one; a session has ended its children and removed its files before this.
  try {
    // Read once, before the runner starts, so that names_bands and the runner work on the same
    // text.
    if (sheet_file.design_file) {
      Outcome<std::string> text = read_sheet_text(*sheet_file.design_file);
      if (!text) return failed(text.failure());
      sheet_file.design_text = std::move(*text);
    }
    const Outcome<std::string> output = command.run(*options);
    if (!output) return failed(output.failure());
    return {0, *output, {}};
  } catch (const std::bad_alloc& error) {
    // Only running out of memory is caught here; any other exception passes on to the caller.
    return failed(failure_of_exception(error, "running " + std::string(command.name)));
  }
}

}  // namespace

// The way in from outside, since the table and the functions that build the text are local to this
// namespace block.
std::string usage_text() {
  return whole_usage();
}

// An unknown name gives an empty string and not an error.
std::string subcommand_usage(std::string_view name) {
  const Command* command = command_named(name);
  return command ? command_usage(*command) : std::string();
}

// The program's own name must not be among the arguments, and there must be at least one, because
// front() and begin() + 1 need it.
CommandOutcome run_command_words(const std::vector<std::string_view>& arguments) {
  const std::string_view first = arguments.front();
  const std::vector<std::string_view> rest(arguments.begin() + 1, arguments.end());
  if (first == "--help" || first == "-h" || first == "--version" || first == "-V") {
    // These options stand alone: "--help table" is a usage error, while "table --help" is the form
    // for one subcommand.
    if (!rest.empty())
      return failed({status_usage, "unexpected argument " + std::string(rest.front())});
    if (first == "--version" || first == "-V") return {0, std::string(version_text), {}};
    return {0, whole_usage(), {}};
  }
  if (const Command* command = command_named(first)) return run_subcommand(*command, rest);
  return failed(
      {status_usage, "unknown argument " + std::string(first) + argument_hint(arguments)});
}

// Runs the command to its end before it writes, so a command that fails leaves no partial text on
// standard output.
int run_command_line(const std::vector<std::string_view>& arguments) {
  const CommandOutcome outcome = run_command_words(arguments);
  // Output that could not be written overrides the command's own status: even a finished
  // calculation ends in failure if its result did not arrive.
  if (Checked written = write_standard_output(outcome.standard_output); !written) {
    write_all(STDERR_FILENO, "quadcalc: " + written.failure().message + "\n");
    return status_failure;
  }
  write_all(STDERR_FILENO, outcome.standard_error);
  return outcome.status;
}

}  // namespace quadcalc
