// The text of NEC-2 cards: numbers as the cards and the reports write them.
#pragma once

#include <string>

namespace quadcalc {

// A number with a fixed count of decimals, as printf's %.*f writes it.
std::string fixed(double value, int decimals);

}  // namespace quadcalc
