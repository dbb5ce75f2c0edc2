// Whole files and directories through the system's own calls: the C++ streams and
// std::filesystem would link the library's locales and stream buffers into the binary, which
// the interactive calculator then carries for nothing.
//
// No call here follows a symbolic link or opens anything but a regular file or a directory,
// so a link or a FIFO put in the way is refused rather than written through or waited on.
// A failure says what was tried and why: "cannot write PATH: No space left on device".
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "nec/outcome.hpp"

namespace quadcalc {

// The file's bytes, at most max_bytes of them (the rest is left unread).
Outcome<std::string> read_file(const std::string& path, std::size_t max_bytes);

// Hands the file's lines to `line` in order, without their newlines. A line longer than
// max_line is cut there and the rest of it skipped, so no line costs more memory than that.
Checked read_lines(const std::string& path, std::size_t max_line,
                   const std::function<void(std::string_view line)>& line);

// Writes the text as a file that must not exist yet: for a directory of one's own.
Checked write_new_file(const std::string& path, std::string_view text);

// Puts the text in place of the file, or makes it: written in full under a new name in the
// same directory, flushed to the disk and renamed over the old one, which keeps its
// permissions. Anything there that is not a regular file (a link, a FIFO, a directory) is
// refused, never written through.
Checked replace_file(const std::string& path, std::string_view text);

// Whether replace_file(path, ...) would find its way clear: the directory takes a new file
// (tried, and removed again) and nothing but a regular file has the name. Before a long run.
Checked check_can_replace(const std::string& path);

// Whether the directory takes a new file (tried, and removed again): before a long run that
// would write there.
Checked check_can_write_in(const std::string& directory);

// Makes the directory and the missing ones above it, as `mkdir -p` does. The failure says
// "cannot make the directory: " and why, for the caller to name the directory.
Checked make_directories(const std::string& path);

// Copies each regular file of one directory into another, each as replace_file puts it there.
Checked copy_files(const std::string& from, const std::string& to);

// Removes the directory with everything in it; a link inside is removed, never followed.
Checked remove_tree(const std::string& path);

}  // namespace quadcalc
