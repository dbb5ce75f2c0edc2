#include "nec/cards.hpp"

#include <array>
#include <cstdio>

namespace quadcalc {

std::string fixed(double value, int decimals) {
  std::array<char, 64> text{};
  const int length = std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace quadcalc
