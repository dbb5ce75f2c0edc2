// The options that shape the NEC-2 model, as nec, check and the later subcommands read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "design/quad_model.hpp"

namespace quadcalc {

enum class DeckOptionRead { not_a_deck_option, taken, invalid };

// Reads the deck option at arguments[index] (--shape, --wire-diameter, --segments, --height,
// --ground, --fast-ground) with its value, and leaves index on the last word it took. A bad or
// missing value is invalid, with error saying why.
DeckOptionRead read_deck_option(const std::vector<std::string_view>& arguments, std::size_t& index,
                                NecOptions& options, std::string& error);

}  // namespace quadcalc
