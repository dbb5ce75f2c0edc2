#include "nec/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace quadcalc {

namespace {

// Writes all of the bytes: a short write goes on, an interrupted one is retried.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The names in a directory, without "." and "..".
std::vector<std::string> entries_of(const std::string& path) {
  std::vector<std::string> names;
  DIR* directory = opendir(path.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(directory);
  return names;
}

}  // namespace

std::string file_text(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::array<char, 65536> bytes{};
  while (true) {
    const ssize_t count = read(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(bytes.data(), static_cast<std::size_t>(count));
  }
  close(fd);
  return text;
}

int write_file_text(const std::string& path, std::string_view text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = write_all(fd, text) ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int make_directories(const std::string& path) {
  // Each prefix that ends a name, from the top down; those that exist already are passed.
  for (std::size_t end = path.find_first_not_of('/'); end != std::string::npos;
       end = path.find_first_not_of('/', end)) {
    end = std::min(path.find('/', end), path.size());
    if (mkdir(path.substr(0, end).c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno;
  return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

void copy_files(const std::string& from, const std::string& to) {
  for (const auto& name : entries_of(from)) {
    const int source = open((from + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) continue;
    struct stat info {};
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
      close(source);
      continue;
    }
    const int target = open((to + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                            info.st_mode & 07777);
    if (target >= 0) {
      // An older file of the name takes the source's permissions too.
      fchmod(target, info.st_mode & 07777);
      std::array<char, 65536> bytes{};
      while (true) {
        const ssize_t count = read(source, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 ||
            !write_all(target, std::string_view(bytes.data(), static_cast<std::size_t>(count))))
          break;
      }
      close(target);
    }
    close(source);
  }
}

void remove_tree(const std::string& path) {
  for (const auto& name : entries_of(path)) {
    const std::string entry = path + "/" + name;
    struct stat info {};
    // A link is removed, never followed.
    if (lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      remove_tree(entry);
    } else {
      unlink(entry.c_str());
    }
  }
  rmdir(path.c_str());
}

}  // namespace quadcalc
