/*
 * Sends text to standard output or a named path and turns errno values into one-line failures. The
 * checks test a destination without writing to it, and the writes come later and report their own
 * errors. Both file functions sort a path alike: standard output's own file and devices or pipes
 * are written in place, while a regular file is replaced.
 */
#include "cli/writes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nec/files.hpp"
#include "runtime/descriptors.hpp"

namespace quadcalc {
namespace {

Failure cannot_write(const std::string& what, int error) {
  return {status_failure, "cannot write " + what + ": " + std::strerror(error)};
}

// Device and inode together identify a file, so this holds whichever path or link named it.
bool is_standard_output(const struct stat& file) {
  struct stat output {};
  return fstat(STDOUT_FILENO, &output) == 0 && output.st_dev == file.st_dev &&
         output.st_ino == file.st_ino;
}

}  // namespace

int write_all(int descriptor, std::string_view text) {
  return write_all(descriptor, text.data(), text.size()) ? 0 : errno;
}

Checked write_standard_output(std::string_view text) {
  if (const int error = write_all(STDOUT_FILENO, text); error != 0)
    return cannot_write("the output", error);
  return Done{};
}

Checked check_standard_output() {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return cannot_write("the output", errno);
  // The access mode is a field, not separate flags, so it is masked first; EBADF is what a write
  // to a read-only descriptor would give.
  if ((flags & O_ACCMODE) == O_RDONLY) return cannot_write("the output", EBADF);
  return Done{};
}

Checked check_output_file(const std::string& path) {
  struct stat file {};
  if (stat(path.c_str(), &file) == 0) {
    if (S_ISDIR(file.st_mode)) return cannot_write(path, EISDIR);
    if (access(path.c_str(), W_OK) != 0) return cannot_write(path, errno);
    if (!S_ISREG(file.st_mode) || is_standard_output(file)) return Done{};
  } else if (errno != ENOENT) {
    // ENOENT alone passes on, since a new name may still be created in its directory.
    return cannot_write(path, errno);
  }
  // A regular file is replaced by a new one made beside it.
  return check_can_replace(path);
}

Checked write_output_file(const std::string& path, std::string_view text) {
  struct stat file {};
  const bool exists = stat(path.c_str(), &file) == 0;
  if (exists && is_standard_output(file)) return write_standard_output(text);
  if (exists && !S_ISREG(file.st_mode) && !S_ISDIR(file.st_mode)) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return cannot_write(path, errno);
    int error = write_all(descriptor, text);
    // Closing can report a delayed write error; an earlier error is kept as the cause.
    if (close(descriptor) != 0 && error == 0) error = errno;
    if (error != 0) return cannot_write(path, error);
    return Done{};
  }
  return replace_file(path, text);
}

std::string progress_text(std::string_view text, std::optional<int> columns) {
  std::string line = "\r";
  // With 80 columns 79 bytes fit; a width of 1 or less is treated as unknown.
  const std::size_t fits =
      columns && *columns > 1 ? static_cast<std::size_t>(*columns - 1) : text.size();
  line += text.substr(0, std::min(fits, text.size()));
  line += "\033[K";
  return line;
}

}  // namespace quadcalc
