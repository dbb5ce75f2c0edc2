// A subcommand's design from a build sheet (--design FILE) in place of FREQ ELEMENTS.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "cli/table.hpp"

namespace quadcalc {

// The sheet's frequency and element count as the table's input (read, not calculated), and
// its lengths as the table's rows; error says what is wrong with the file.
DesignOutcome design_from_sheet(const std::string& path, const std::string& text);

// The design the words name: the build sheet of --design, or FREQ and ELEMENTS calculated.
DesignOutcome design_of(const CommandWords& words, const DesignFileOptions& sheet_file);

// The deck options of a design from a sheet: what the sheet records, and in place of each part
// the command line gives, that; notes gets a line for each such part ("--height 10 from the
// command line; the sheet's design: free space"). A ground needs a height from one or the other.
// A --span given stands for the sheet's sweep.
Outcome<ModelOptions> deck_over_sheet(const ModelOptions& sheet, const CommandWords& words,
                                      const DeckOptions& deck, std::optional<double> span_percent,
                                      std::vector<std::string>& notes);

// The feed line of a design from a sheet: the sheet's, or the one --line or --z0 names, with a
// line in notes that says so.
FeedLine line_over_sheet(const FeedLine& sheet, const CommandWords& words, const RunOptions& run,
                         std::vector<std::string>& notes);

// The deck with a comment card for each note after its own, so that a deck made with options in
// place of a sheet's model says so to whoever runs it.
std::string deck_with_notes(const std::string& deck, const std::vector<std::string>& notes);

// How a message names that design: the file, or "14.2 MHz, 5 elements".
std::string design_label(const DesignFileOptions& sheet_file, const DesignInput& input);

}  // namespace quadcalc
