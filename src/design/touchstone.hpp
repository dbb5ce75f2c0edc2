// A one-port Touchstone file (.s1p) read back: the reflection at a feed as antenna analysers
// and network analysers export it.
//
// The file is the first version's: comments from "!", one option line ("# MHz S MA R 50": the
// frequency unit, the parameter S, Z or Y, the format RI, MA or DB, the reference resistance;
// any order, any case, each defaulting to GHz, S, MA and 50 ohms), then one frequency and its
// two numbers a line. Every error is a value whose one line names the file and the line.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "nec/outcome.hpp"

namespace quadcalc {

struct ReflectionPoint {
  double frequency_mhz = 0.0;
  std::complex<double> reflection;  // on the file's reference resistance
  int line = 0;                     // of the file, from 1, for messages
};

struct Touchstone {
  double reference_ohms = 50.0;
  std::vector<ReflectionPoint> points;  // each frequency above the one before
};

// Far more than any analyser's sweep, and bounded so that a stray file costs little.
inline constexpr std::size_t most_touchstone_points = 100000;
inline constexpr std::size_t most_touchstone_bytes = std::size_t{16} << 20;

// A reflection a little above 1 is an analyser's calibration at the ends of a sweep; more than
// this is no passive load's.
inline constexpr double most_reflection = 1.0 + 1e-3;

// Reads the text of a file; name says which file in the messages ("feed.s1p:12: ...").
Outcome<Touchstone> parse_touchstone(std::string_view text, const std::string& name);

// Reads the file and then its text.
Outcome<Touchstone> read_touchstone(const std::string& path);

}  // namespace quadcalc
