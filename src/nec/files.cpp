#include "nec/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/descriptors.hpp"

namespace quadcalc {

namespace {

constexpr std::size_t chunk_size = 65536;

// The error number comes in by value, so building the message cannot change it before strerror
// reads it.
Failure cannot(const char* what, const std::string& path, int error) {
  return {status_failure, std::string("cannot ") + what + " " + path + ": " + std::strerror(error)};
}

Failure cannot(const char* what, const std::string& path, const char* reason) {
  return {status_failure, std::string("cannot ") + what + " " + path + ": " + reason};
}

constexpr const char* not_regular = "not a regular file";

// Opens a regular file to read: never through a link, and never waiting on a FIFO.
Outcome<int> open_to_read(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return errno == ELOOP ? cannot("read", path, "a symbolic link, which is not followed")
                          : cannot("read", path, errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return cannot("read", path, not_regular);
  }
  return fd;
}

// A read that goes on after an interruption; the count, 0 at the end, or -1.
ssize_t read_some(int fd, char* bytes, std::size_t size) {
  while (true) {
    const ssize_t count = read(fd, bytes, size);
    if (count >= 0 || errno != EINTR) return count;
  }
}

// What is at the path now: nothing, a regular file (with its permissions) or something else.
struct Existing {
  bool regular_or_none = true;
  bool exists = false;
  mode_t permissions = 0;
  int error = 0;  // when the path cannot be looked at
};

Existing existing(const std::string& path) {
  struct stat info {};
  // lstat looks at a link itself, so a link counts as something other than a regular file. A
  // missing path gives the default Existing, which callers take as free to create.
  if (lstat(path.c_str(), &info) != 0)
    return errno == ENOENT ? Existing{} : Existing{false, false, 0, errno};
  return {S_ISREG(info.st_mode), true, info.st_mode & 07777, 0};
}

// A new file beside the path, under a name nothing else has: its descriptor and name, or -1
// with errno saying why.
std::pair<int, std::string> make_beside(const std::string& path) {
  // Counts on across calls, so that one process does not try the same name twice.
  static unsigned made = 0;
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "out/a.txt" in process 123 the first name is "out/.a.txt.123.1.new". It must lie in the
    // target's own folder, because rename cannot cross file systems.
    std::string temporary = folder + "." + name + "." + std::to_string(getpid()) + "." +
                            std::to_string(++made) + ".new";
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another number. Any other error, such as a missing
    // folder, would repeat, so it is returned at once.
    if (fd >= 0 || errno != EEXIST) return {fd, std::move(temporary)};
  }
  return {-1, ""};
}

// Fills a new file beside the path through `fill` (which returns 0 or an error number),
// flushes it and renames it into place.
template <typename Fill>
Checked replace_through(const std::string& path, Fill fill) {
  const Existing before = existing(path);
  if (before.error != 0) return cannot("write", path, before.error);
  if (!before.regular_or_none) return cannot("write", path, not_regular);
  const auto [fd, temporary] = make_beside(path);
  if (fd < 0) return cannot("write", path, errno);
  // From here the first error is kept and each later step runs only while there is none, except
  // close, which must run in any case.
  int error = fill(fd);
  // The rename puts a new file in the old one's place, so the old permissions are carried over
  // first. A file that did not exist keeps those that the umask gave it.
  if (error == 0 && before.exists && fchmod(fd, before.permissions) != 0) error = errno;
  // The data must reach the disk before the rename, or a crash could leave the name pointing at an
  // incomplete file.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    // The target has not been touched at this point; only the temporary file has to go.
    unlink(temporary.c_str());
    return cannot("write", path, error);
  }
  return Done{};
}

int write_text(int fd, std::string_view text) {
  return write_all(fd, text.data(), text.size()) ? 0 : errno;
}

// The names in an open directory, without "." and ".."; or the error number.
struct Entries {
  std::vector<std::string> names;
  int error = 0;
};

Entries entries_of(int directory_fd) {
  Entries entries;
  // closedir also closes the descriptor it was given, so the stream gets a duplicate and the
  // caller's stays open. Both share one read position: a second listing of the same descriptor
  // would start where the first stopped.
  const int listed = dup(directory_fd);
  DIR* directory = listed < 0 ? nullptr : fdopendir(listed);
  if (directory == nullptr) {
    entries.error = errno;
    if (listed >= 0) close(listed);
    return entries;
  }
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.names.emplace_back(name);
  }
  closedir(directory);
  return entries;
}

// Removes what is inside the open directory; 0 or the first error number. The names are read
// straight from the kernel into a buffer on the stack and removed as they come, so that a run
// out of memory still leaves no files behind. Passes go on while one removes something, as a
// directory changed under a read may not list every name.
int remove_entries(int directory_fd) {
  alignas(dirent64) std::array<char, 8192> buffer{};
  int first_error = 0;
  bool removed_any = true;
  while (removed_any) {
    removed_any = false;
    first_error = 0;
    if (lseek(directory_fd, 0, SEEK_SET) != 0) return errno;
    while (true) {
      const long count = syscall(SYS_getdents64, directory_fd, buffer.data(), buffer.size());
      if (count < 0) return errno;
      if (count == 0) break;
      for (long at = 0; at < count;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(directory_fd, name, 0) == 0) {
          removed_any = true;
          continue;
        }
        int error = errno;
        if (error == EISDIR || error == EPERM) {
          const int inner =
              openat(directory_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
          if (inner >= 0) {
            error = remove_entries(inner);
            close(inner);
            if (error == 0) error = unlinkat(directory_fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
            if (error == 0) removed_any = true;
          }
        }
        if (first_error == 0) first_error = error;
      }
    }
  }
  return first_error;
}

}  // namespace

// A file longer than max_bytes is cut there without a failure, so a caller that must notice this
// has to ask for one byte more than it accepts.
Outcome<std::string> read_file(const std::string& path, std::size_t max_bytes) {
  const auto opened = open_to_read(path);
  if (!opened) return opened.failure();
  std::string text;
  std::array<char, chunk_size> bytes{};
  while (text.size() < max_bytes) {
    // The request shrinks to what is still allowed: with a limit of 100000, the first read asks
    // for 65536 bytes and, if that is filled, the second for 34464.
    const ssize_t count =
        read_some(*opened, bytes.data(), std::min(bytes.size(), max_bytes - text.size()));
    if (count < 0) {
      const int error = errno;
      close(*opened);
      return cannot("read", path, error);
    }
    if (count == 0) break;
    text.append(bytes.data(), static_cast<std::size_t>(count));
  }
  close(*opened);
  return text;
}

// Calls back for each line without its line end, cut to max_line characters. The view points into
// a buffer that is reused, so it is valid only during the call. After a read error, the lines
// already passed on stay passed on.
Checked read_lines(const std::string& path, std::size_t max_line,
                   const std::function<void(std::string_view line)>& line) {
  const auto opened = open_to_read(path);
  if (!opened) return opened.failure();
  std::string current;
  std::array<char, chunk_size> bytes{};
  while (true) {
    const ssize_t count = read_some(*opened, bytes.data(), bytes.size());
    if (count < 0) {
      const int error = errno;
      close(*opened);
      return cannot("read", path, error);
    }
    if (count == 0) break;
    std::string_view chunk(bytes.data(), static_cast<std::size_t>(count));
    while (!chunk.empty()) {
      const auto end = chunk.find('\n');
      // Past max_line, the rest of the line is dropped as it comes.
      const auto piece = chunk.substr(0, end);
      // With max_line 5, "abcdefgh" is delivered as "abcde". The buffer thus stays within max_line
      // however long the line is.
      if (current.size() < max_line) current.append(piece.substr(0, max_line - current.size()));
      // The line goes on in the next chunk; what was gathered waits in current.
      if (end == std::string_view::npos) break;
      line(current);
      current.clear();
      chunk.remove_prefix(end + 1);
    }
  }
  close(*opened);
  // A last line without a line end still counts, while a file that ends in one gets no extra empty
  // line.
  if (!current.empty()) line(current);
  return Done{};
}

// O_EXCL makes an existing file, or a link of that name, a failure instead of overwriting it. The
// text goes straight under its final name, with no temporary file.
Checked write_new_file(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return cannot("write", path, errno);
  int error = write_text(fd, text);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return cannot("write", path, error);
  return Done{};
}

Checked replace_file(const std::string& path, std::string_view text) {
  return replace_through(path, [&](int fd) { return write_text(fd, text); });
}

// Replacing needs the right to create files in the folder, which the permissions of the file
// itself do not show, so one is really created. The answer holds for this moment only, and
// replace_file still has to be checked.
Checked check_can_replace(const std::string& path) {
  const Existing before = existing(path);
  if (before.error != 0) return cannot("write", path, before.error);
  if (!before.regular_or_none) return cannot("write", path, not_regular);
  const auto [fd, temporary] = make_beside(path);
  if (fd < 0) return cannot("write", path, errno);
  close(fd);
  unlink(temporary.c_str());
  return Done{};
}

Checked check_can_write_in(const std::string& directory) {
  // The made-up file name only gives make_beside a folder to split off; no file of that exact name
  // is created.
  const auto [fd, temporary] = make_beside(directory + "/.quadcalc");
  if (fd < 0) return cannot("write in", directory, errno);
  close(fd);
  unlink(temporary.c_str());
  return Done{};
}

Checked make_directories(const std::string& path) {
  const auto failed = [](int error) {
    return Failure{status_failure,
                   std::string("cannot make the directory: ") + std::strerror(error)};
  };
  // Each prefix that ends a name, from the top down; those that exist already are passed.
  for (std::size_t end = path.find_first_not_of('/'); end != std::string::npos;
       end = path.find_first_not_of('/', end)) {
    // For "/a//b" the first round stops at 2 and makes "/a"; the next starts at 4, stops at the
    // end and makes "/a//b". Repeated and trailing slashes are skipped.
    end = std::min(path.find('/', end), path.size());
    if (mkdir(path.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST) return failed(errno);
  }
  struct stat info {};
  // EEXIST was passed over above, but it can also mean that a file has the name. stat follows
  // links, so a link to a directory is accepted. An empty path skips the loop and fails here.
  if (stat(path.c_str(), &info) != 0) return failed(errno);
  if (!S_ISDIR(info.st_mode)) return failed(ENOTDIR);
  return Done{};
}

Checked copy_files(const std::string& from, const std::string& to) {
  const int directory = open(from.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) return cannot("read the directory", from, errno);
  auto entries = entries_of(directory);
  close(directory);
  if (entries.error != 0) return cannot("read the directory", from, entries.error);
  // The system lists names in no particular order; sorting makes the order of copying, and so the
  // first failure reported, the same on each run.
  std::sort(entries.names.begin(), entries.names.end());
  for (const auto& name : entries.names) {
    const auto source = open_to_read(from + "/" + name);
    if (!source) continue;  // a directory or a link of the run's own is not a result
    // Each file is replaced whole, but the set is not: when one copy fails, those before it stay
    // in the target directory.
    const auto copied = replace_through(to + "/" + name, [&](int target) {
      std::array<char, chunk_size> bytes{};
      while (true) {
        const ssize_t count = read_some(*source, bytes.data(), bytes.size());
        if (count < 0) return errno;
        if (count == 0) return 0;
        if (!write_all(target, bytes.data(), static_cast<std::size_t>(count))) return errno;
      }
    });
    close(*source);
    if (!copied) return copied;
  }
  return Done{};
}

// A path that does not exist counts as removed, so a repeated call succeeds. A link in place of
// the directory is refused, and its target is left alone.
Checked remove_tree(const std::string& path) {
  const int directory = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) return errno == ENOENT ? Checked(Done{}) : cannot("remove", path, errno);
  const int error = remove_entries(directory);
  close(directory);
  if (error != 0) return cannot("remove", path, error);
  // rmdir takes only an empty directory, so it comes after the entries are gone.
  if (rmdir(path.c_str()) != 0) return cannot("remove", path, errno);
  return Done{};
}

}  // namespace quadcalc
