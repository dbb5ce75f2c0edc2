// The command line: one table of subcommands, each with its operands, its options and the
// function that runs it; --help and --version.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nec/outcome.hpp"

namespace quadcalc {

// What a subcommand writes and the status it ends with.
struct CommandOutcome {
  int status = 0;
  std::string standard_output;
  std::string standard_error;
};

// The usage that --help prints.
std::string usage_text();

// The usage that `quadcalc SUBCOMMAND --help` prints; empty for a name that is none.
std::string subcommand_usage(std::string_view name);

// A subcommand, --help or --version, and a usage error for anything else. The arguments come
// without the program's name, and there is at least one.
CommandOutcome run_command_words(const std::vector<std::string_view>& arguments);

// Runs the arguments and writes what they print to the standard streams; returns the exit
// status. Output that cannot be written is reported on stderr with status 1.
int run_command_line(const std::vector<std::string_view>& arguments);

}  // namespace quadcalc
