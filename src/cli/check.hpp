// quadcalc check: the calculated quad modelled in nec2c, with what a builder should change.
#pragma once

#include <functional>
#include <string>

#include "cli/options.hpp"
#include "design/check.hpp"
#include "nec/outcome.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// Runs `quadcalc check FREQ ELEMENTS` with its options and gives the report for stdout;
// messages on the way (progress) go to stderr. Every place it writes to is checked before
// nec2c first runs. The failures' statuses: 1 the calculation, the model or an output, 2
// usage, 3 nec2c cannot be run, 4 nec2c failed, 5 the timeout. A signal that ends the check
// ends the program with the same signal, after nec2c and the temporary files are gone.
Outcome<std::string> run_check(const CommandOptions& options);

// The check's sweep, +- this percent of the design frequency, unless --span says otherwise.
inline constexpr double check_span_percent = 2.0;

// Every place a session of the options writes to (--keep, --svg, standard output), made and
// checked before nec2c runs: a path that cannot be written would otherwise cost the whole
// run and lose its report.
Checked check_outputs(const CommandOptions& options);

// The nec2c session the options ask for, on every core, with progress in a terminal.
NecSettings session_settings(const CommandOptions& options);

// A failure of the model as the user reads it: the model's own name the design ("14.2 MHz, 5
// elements: ..."); nec2c's (statuses 3 to 5) speak for themselves.
Failure named_failure(const Failure& failure, const std::string& name);

// A single-band design as the options name it (FREQ ELEMENTS, or --design FILE without
// --band), with its model; the failure names the design.
struct ModelledDesign {
  DesignOutcome design;
  std::string name;  // "14.2 MHz, 5 elements", or the file
  QuadDimensions quad;
  Model model;
};
Outcome<ModelledDesign> modelled_design(const CommandOptions& options);

// The session's one door: the work is given the session and nec2c's version; nec2c's failures
// are its outcome; an interruption ends the program with the signal it was, once the session
// has ended its children and removed its files.
Checked in_session(const NecSettings& settings,
                   const std::function<Checked(NecSession&, const std::string&)>& work);

}  // namespace quadcalc
