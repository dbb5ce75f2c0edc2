/*
 * Makes run directories and clears away left-over ones, with a lock on the directory itself as the
 * sign of use. make_locked_directory takes the lock under a hidden name and only then renames to
 * the prefix that remove_abandoned_directories looks for, so a new directory never shows there
 * unlocked. The returned descriptor holds the lock and must stay open while the directory is in
 * use.
 */
#include "nec/run_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "nec/files.hpp"

namespace quadcalc {
namespace {

constexpr std::string_view directory_prefix = "quadcalc-";

}  // namespace

void remove_abandoned_directories(const std::string& base) {
  DIR* listing = opendir(base.c_str());
  if (listing == nullptr) return;
  std::vector<std::string> abandoned;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(directory_prefix)) continue;
    const std::string directory = base + "/" + name;
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    // The kernel drops a lock once its holder's descriptors are closed, even by a kill, so getting
    // it here means that no run holds the directory.
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
      abandoned.push_back(directory);
    close(fd);
  }
  closedir(listing);
  for (const std::string& directory : abandoned) static_cast<void>(remove_tree(directory));
}

int make_locked_directory(const std::string& base, std::string& directory) {
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    std::string making = base + "/.quadcalc-XXXXXX";
    if (mkdtemp(making.data()) == nullptr) return -1;
    const int fd = open(making.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // close and rmdir may overwrite errno, which the caller reads after -1.
      const int error = errno;
      if (fd >= 0) close(fd);
      rmdir(making.c_str());
      errno = error;
      return -1;
    }
    const std::string named =
        base + "/" + std::string(directory_prefix) + making.substr(making.size() - 6);
    // A plain rename would replace an empty directory of that name; here a taken name gives EEXIST
    // and another try. The lock belongs to the open directory, not its name, and survives the
    // rename.
    if (renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, named.c_str(), RENAME_NOREPLACE) == 0) {
      directory = named;
      return fd;
    }
    const int error = errno;
    close(fd);
    rmdir(making.c_str());
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace quadcalc
