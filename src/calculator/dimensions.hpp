// The element dimensions: each building block of the table's arithmetic, in one place.
//
// Each function forms one statement's expression; the caller stores it with assign(), whose
// statement check reports a failure at that statement's own program position. corner_cm is
// five statements of its own and takes their five positions; set_up_director_loop is one
// statement of three stores.
#pragma once

#include <array>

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

}  // namespace quadcalc
