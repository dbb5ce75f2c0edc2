/*
 * Finds the executable and turns a forked child into it. program_path does the lookup, which
 * builds strings, ahead of the start; become_part then works on plain pointers with system calls
 * alone and ends in execv or _exit(127).
 */
#include "nec/nec2c_process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace quadcalc {

std::pair<std::string, int> program_path(const std::string& program) {
  const auto runnable = [](const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EACCES;
    return access(path.c_str(), X_OK) == 0 ? 0 : errno;
  };
  if (program.find('/') != std::string::npos) return {program, runnable(program)};
  const char* search = std::getenv("PATH");
  const std::string_view path = search != nullptr ? search : "/usr/local/bin:/usr/bin:/bin";
  int error = ENOENT;
  // An empty entry means the current directory, and <= lets an empty last one count: for "/bin:"
  // the second round starts at 5, the size, and tries "./" plus the program.
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string_view folder = path.substr(start, end - start);
    const std::string candidate =
        (folder.empty() ? std::string(".") : std::string(folder)) + "/" + program;
    const int found = runnable(candidate);
    if (found == 0) return {candidate, 0};
    // A file that is there but cannot be run (EACCES) is reported as such, even if later folders
    // lack it.
    if (found != ENOENT && found != ENOTDIR) error = found;
    start = end + 1;
  }
  return {program, error};
}

[[noreturn]] void become_part(pid_t parent, const char* directory, const char* log,
                              const char* path, char* const* argv, int report) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The session may have ended before the signal was asked for.
  if (getppid() != parent) _exit(127);
  // A signal mask outlives both fork and exec, so signals blocked in the parent would stay blocked
  // in the program.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Later steps run only while this is 0, so the first failure is the one reported.
  int error = 0;
  if (chdir(directory) != 0) error = errno;
  const int input = error == 0 ? open("/dev/null", O_RDONLY) : -1;
  const int output = error == 0 ? open(log, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644) : -1;
  if (error == 0 && (input < 0 || output < 0)) error = errno;
  if (error == 0 && (dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0 ||
                     dup2(output, STDERR_FILENO) < 0))
    error = errno;
  if (error == 0) {
    execv(path, argv);
    error = errno;
  }
  static_cast<void>(!write(report, &error, sizeof error));
  _exit(127);
}

}  // namespace quadcalc
