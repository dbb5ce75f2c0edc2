// The command line: the subcommands for scripts and modelling, --help and --version.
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

// The usage that --help prints, and that a usage error prints to stderr.
std::string usage_text();

// table, nec, --help and --version, and a usage error for anything else. The arguments come
// without the program's name, and there is at least one.
CommandOutcome run_command_words(const std::vector<std::string_view>& arguments);

// Runs the arguments and writes what they print to the standard streams; returns the exit
// status. Output that cannot be written is reported on stderr with status 1.
int run_command_line(const std::vector<std::string_view>& arguments);

}  // namespace quadcalc
