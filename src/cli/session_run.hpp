// The command line's one door to a nec2c session: opened with the options' settings, its
// failures said with the option that helps, and an interruption ending the program with the
// signal it was, once the session has ended its children and removed its files.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/options.hpp"
#include "nec/outcome.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// Every place a session of the options writes to (--keep, --svg, standard output), made and
// checked before nec2c runs: a path that cannot be written would otherwise cost the whole
// run and lose its report.
Checked check_output_paths(const RunOptions& run,
                           const std::optional<std::string>& svg_file = std::nullopt);

// The nec2c session the options ask for, on every core, with progress in a terminal.
NecSettings session_settings(const RunOptions& options);

// Opens the session, runs the work with nec2c's version and closes the session; doing says
// what the work was where memory or threads ran out ("checking the quad").
Checked in_session(const NecSettings& settings, const std::string& doing,
                   const std::function<Checked(NecSession&, const std::string& version)>& work);

// A failure of the work in a design's session: the model's own (status 1) named by the design
// ("14.2 MHz, 5 elements: "), nec2c's as they are.
Failure named_failure(const Failure& failure, const std::string& named);

}  // namespace quadcalc
