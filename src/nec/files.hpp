// Whole files and directories through the system's own calls: the C++ streams and
// std::filesystem would link the library's locales and stream buffers into the binary, which
// the interactive calculator then carries for nothing.
#pragma once

#include <string>
#include <string_view>

namespace quadcalc {

// The bytes of the file, or none when it cannot be read.
std::string file_text(const std::string& path);

// Writes the text as the whole file, made when missing; returns 0 or the error number.
int write_file_text(const std::string& path, std::string_view text);

// Makes the directory and the missing ones above it, as `mkdir -p` does; returns 0 when the
// path is a directory at the end, or the error number (ENOTDIR where a file is in the way).
int make_directories(const std::string& path);

// Copies each regular file in one directory into another, over any file of the same name.
// A file that cannot be copied is left out.
void copy_files(const std::string& from, const std::string& to);

// Removes the directory with everything in it, as far as it can.
void remove_tree(const std::string& path);

}  // namespace quadcalc
