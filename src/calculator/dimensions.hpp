// The element dimensions: each building block of the table's arithmetic, in one place.
//
// Each function forms one statement's expression; the caller stores it with assign(), whose
// statement check reports a failure at that statement's own program position. corner_cm is
// five statements of its own and takes their five positions; set_up_director_loop is one
// statement of three stores.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "calculator/calculator.hpp"
#include "runtime/extended.hpp"

namespace quadcalc {

// The loop lengths and spacings in metres, each formed in Extended from the typed frequency:
// 320 / F, 300 / F, 296 / F, 0.2 x (300 / F) and 0.25 x (300 / F). The spacings keep the
// quotient in Extended; only the store rounds.
Extended reflector_metres(Single frequency_mhz);
Extended driver_metres(Single frequency_mhz);
Extended first_director_metres(Single frequency_mhz);
Extended first_spacing_metres(Single frequency_mhz);
Extended director_spacing_metres(Single frequency_mhz);

// The directors' rows follow the driver's, row 8.
inline constexpr int first_table_row = 8;

// 100 x a length in metres, to the nearest whole centimetre (ties to even) through to_int16.
Extended whole_cm(Single metres);

// The centre-to-corner distance of a loop in whole centimetres, into variables.corner_value:
// five stored steps, each checked at its position.
void corner_cm(Single loop_cm, const std::array<int, 5>& positions);

// 0.9975 x the previous director's whole-centimetre loop, to whole centimetres.
Extended next_director_cm(Single loop_cm);

// 100 x a length in metres rounded to whole centimetres, for printing without a store.
Extended printed_cm(Single metres);

// One statement: director_limit <- element_count - 2, director_step <- 1, director_index <- 1.
void set_up_director_loop(int position);

// The director loop's test: whether director_index <= director_limit.
bool director_loop_continues();

// Where a dimension sequence stopped: the number of its statement (below) and the error.
struct DimensionFailure {
  int step;
  int error_number;
  bool operator==(const DimensionFailure&) const = default;
};

// Every value of one table, in table order: reflector loop, corner value and the spacing
// to the driver; driver loop and corner value; for each director its loop, its corner value
// and the spacing in front of it; the boom length. Loops and corner values are the stored
// Singles, spacings and the boom length the unstored whole numbers that are printed. After a
// failure, the values computed before it.
struct DimensionTable {
  std::vector<Extended> values;
  std::optional<DimensionFailure> failure;
};

// The whole sequence on the calculator's variables, in the order the table performs it:
//  1 reflector_loop <- 320 / F        2 driver_loop <- 300 / F
//  3 director_loop <- 296 / F         4 first_spacing <- 0.2 x (300 / F)
//  5 director_spacing <- 0.25 x (300 / F)
//  6 reflector_loop <- whole_cm       7 driver_loop <- whole_cm
//  8 corner_cm of the reflector and the printed first spacing
//  9 boom_length <- first_spacing    10 corner_cm of the driver
// 11 table_row <- 8                  12 director_loop <- whole_cm
// 13 set_up_director_loop            14 the loop test
// 15 a director: table_row <- 1 + table_row, corner_cm, its printed spacing,
//    boom_length <- director_spacing + boom_length, director_loop <- next_director_cm,
//    director_index <- director_step + director_index
// 16 the printed boom length.
// A director whose row would lie below the screen stops the sequence at step 15 with error 5,
// as the table's cursor placement does, so that any element count ends.
DimensionTable compute_dimensions(Single frequency_mhz, Single element_count);

}  // namespace quadcalc
