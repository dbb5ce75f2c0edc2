// What the command line writes: its standard output and the files its options name, each
// write checked, and each place checked before any work is done for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nec/outcome.hpp"

namespace quadcalc {

// Every byte to the descriptor: a short write goes on, an interrupted one is retried.
// Returns 0 or the error number.
int write_all(int descriptor, std::string_view text);

// The text on standard output; a failure says why ("cannot write the output: ...").
Checked write_standard_output(std::string_view text);

// Whether standard output can be written at all (open, and not only for reading).
Checked check_standard_output();

// Whether a file can be written at path: an existing file that can be written, or a name in
// a directory that can be written. The failure says why: "cannot write PATH: REASON".
Checked check_output_file(const std::string& path);

// Writes the text as the file at path. A regular file is replaced whole; a terminal, a pipe
// or a device is written as it is, not truncated, and the file that standard output already
// writes to (/dev/stdout, or its name) is written through standard output, after what is
// there.
Checked write_output_file(const std::string& path, std::string_view text);

// A progress line as a terminal of so many columns shows it on one row: "\r", the text cut
// short of the last column (where a terminal wraps) and an erase to the line's end. Without a
// width the text is whole.
std::string progress_text(std::string_view text, std::optional<int> columns);

}  // namespace quadcalc
