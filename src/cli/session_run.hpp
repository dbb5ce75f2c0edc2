// The command line's one door to a nec2c session: opened with the options' settings, its
// failures said with the option that helps, and an interruption ending the program with the
// signal it was, once the session has ended its children and removed its files.
#pragma once

#include <functional>
#include <string>

#include "cli/options.hpp"
#include "nec/outcome.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// Every place a session of the options writes to (--keep, --svg, standard output), made and
// checked before nec2c runs: a path that cannot be written would otherwise cost the whole
// run and lose its report.
Checked check_output_paths(const CheckOptions& options);

// The nec2c session the options ask for, on every core, with progress in a terminal.
NecSettings session_settings(const CheckOptions& options);

// Opens the session, runs the work with nec2c's version and closes the session; doing says
// what the work was where memory or threads ran out ("checking the quad").
Checked in_session(const NecSettings& settings, const std::string& doing,
                   const std::function<Checked(NecSession&, const std::string& version)>& work);

// The one line of a long search's progress on a terminal's stderr, each text written over
// the last and erased at the end; nothing where stderr is not a terminal.
class StatusLine {
 public:
  explicit StatusLine(bool terminal) : terminal_(terminal) {}
  void show(const std::string& text);  // after "quadcalc: "
  void erase();

 private:
  bool terminal_;
  bool shown_ = false;
};

// A failure of the work in a design's session: the model's own (status 1) named by the design
// ("14.2 MHz, 5 elements: "), nec2c's as they are.
Failure named_failure(const Failure& failure, const std::string& named);

}  // namespace quadcalc
