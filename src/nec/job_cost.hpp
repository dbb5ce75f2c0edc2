// What a job costs the machine: nec2c's memory for a structure, the structure's segments, the
// share of the cores each job of a run is cut into, and what the machine has of both.
#pragma once

#include <string_view>
#include <vector>

#include "nec/engine.hpp"

namespace quadcalc {

// How many bytes nec2c takes for a structure of this many segments: its interaction matrix of
// complex doubles, which grows with the square of the segments, and a few megabytes besides.
double nec2c_memory_bytes(long long segments);

// The segments of a structure's wires, arcs and helices, with its copies (GR, GM).
long long structure_segments(std::string_view structure);

// The parts each job is cut into on this many cores: as many as its share of the run's work.
std::vector<int> share_out(const std::vector<NecJob>& jobs, int cores);

// The machine's MemAvailable in bytes, or no limit where /proc does not say.
double available_memory();

// How many processes the machine runs at once: the processors this process may use.
int available_cores();

}  // namespace quadcalc
