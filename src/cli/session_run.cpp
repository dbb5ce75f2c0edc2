/*
 * Runs a piece of work inside a nec2c session and turns every way it can end into a Checked
 * result. Output paths are meant to be checked first, then the settings built, then the work run
 * through in_session. Failures pass through with_option on their way out, and an interruption is
 * held back until the session object is gone.
 */
#include "cli/session_run.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <exception>

#include "cli/writes.hpp"
#include "nec/files.hpp"
#include "nec/progress_line.hpp"
#include "runtime/signals.hpp"

namespace quadcalc {
namespace {

// The session says what went wrong; the options that would help are the command line's.
Failure with_option(Failure failure, const NecSettings& settings) {
  if (failure.status == status_timed_out) failure.message += " (--timeout)";
  if (failure.status == status_nec2c_missing && settings.program == NecSettings{}.program)
    failure.message += ", or give --nec2c PATH";
  return failure;
}

}  // namespace

Checked check_output_paths(const RunOptions& run, const std::optional<std::string>& svg_file) {
  // The directory has to be made before it can be tested for writing. Both failures are prefixed
  // with the option, so the user sees which argument to change.
  if (run.keep_directory) {
    const std::string& directory = *run.keep_directory;
    if (Checked made = make_directories(directory); !made)
      return Failure{status_failure, "--keep " + directory + ": " + made.failure().message};
    if (Checked writable = check_can_write_in(directory); !writable)
      return Failure{status_failure, "--keep " + directory + ": " + writable.failure().message};
  }
  if (svg_file) {
    if (Checked svg = check_output_file(*svg_file); !svg) return svg;
  }
  return check_standard_output();
}

// Options that were not given leave NecSettings' own defaults in place.
NecSettings session_settings(const RunOptions& options) {
  NecSettings settings;
  if (options.nec2c_program) settings.program = *options.nec2c_program;
  if (options.timeout_s) settings.timeout_s = *options.timeout_s;
  settings.keep_directory = options.keep_directory;
  settings.parallel = available_cores();
  settings.show_progress = isatty(STDERR_FILENO) == 1;
  return settings;
}

Checked in_session(const NecSettings& settings, const std::string& doing,
                   const std::function<Checked(NecSession&, const std::string& version)>& work) {
  int interrupted_by = 0;
  try {
    // Declared inside the try block, so that leaving it in any way destroys the session before the
    // code after the handlers runs.
    auto opened = NecSession::open(settings);
    if (!opened) return with_option(opened.failure(), settings);
    NecSession& session = **opened;
    const Outcome<std::string> version = session.version();
    if (!version) return with_option(version.failure(), settings);
    if (Checked done = work(session, *version); !done) return with_option(done.failure(), settings);
    // The result of closing is the result of the whole, so a failure there is reported even after
    // the work succeeded.
    return session.close();
  } catch (const NecInterrupted& interruption) {
    // Only the number is noted here. Raising the signal inside the work would end the process
    // before the session could clean up.
    interrupted_by = interruption.signal_number;
  } catch (const std::exception& error) {
    // Caught here, so that the session's destructor ends nec2c and removes the files.
    return failure_of_exception(error, doing);
  }
  // The session is closed: its children are ended and its directory is gone.
  raise_with_default_action(interrupted_by);
  // Reached only if the raised signal did not end the process. The status follows the shell's
  // convention: SIGINT, number 2, gives 130.
  return Failure{128 + interrupted_by, "ended by a signal"};
}

Failure named_failure(const Failure& failure, const std::string& named) {
  return {failure.status,
          (failure.status == status_failure ? named : std::string()) + failure.message};
}

}  // namespace quadcalc
