// The element dimensions: each building block of the table's arithmetic, in one place.
//
// Each function forms one statement's expression; the caller stores it with assign(), whose
// statement check reports a failure at that statement's own program position. corner_cm is
// five statements of its own and takes their five positions.
#pragma once

#include <array>

#include "calculator/calculator.hpp"
#include "runtime/extended.hpp"

namespace quadcalc {

// 100 x a length in metres, to the nearest whole centimetre (ties to even) through to_int16.
Extended whole_cm(Single metres);

// The centre-to-corner distance of a loop in whole centimetres, into variables.corner_value:
// five stored steps, each checked at its position.
void corner_cm(Single loop_cm, const std::array<int, 5>& positions);

// 0.9975 x the previous director's whole-centimetre loop, to whole centimetres.
Extended next_director_cm(Single loop_cm);

// 100 x a length in metres rounded to whole centimetres, for printing without a store.
Extended printed_cm(Single metres);

// The director loop's test: whether director_index <= director_limit.
bool director_loop_continues();

}  // namespace quadcalc
