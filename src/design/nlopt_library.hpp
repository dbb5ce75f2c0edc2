// NLopt's library is loaded when a search first needs it, not linked: linked, it would be
// mapped into every run of the calculator, which never searches.
#pragma once

#include "nec/outcome.hpp"

namespace quadcalc {

// Loads NLopt once (every later call gives the same answer); the failure says why it cannot
// be loaded. The nlopt_ functions that nlopt.hpp calls go to the loaded library.
Checked load_nlopt();

}  // namespace quadcalc
