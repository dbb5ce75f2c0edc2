#include "cli/report_text.hpp"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "nec/cards.hpp"

namespace quadcalc {

std::string json_string(std::string_view text) {
  // The documents' layout and their numbers' fixed decimals are the reports' own; the string
  // rules are JSON's, and nlohmann's serializer knows them.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_document(const Json& document) {
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Json deck_json(const ModelOptions& options) {
  Json deck = {{"shape", loop_shape_name(options.shape)},
               {"wire_diameter_mm", options.wire_diameter_mm}};
  if (options.segments_per_side) deck["segments"] = *options.segments_per_side;
  if (options.height_m) {
    deck["height_m"] = *options.height_m;
    deck["ground"] = ground_name(options.ground);
    deck["fast_ground"] = options.fast_ground;
  }
  return deck;
}

std::string impedance_text(std::complex<double> z) {
  return fixed(z.real(), 1) + (z.imag() < 0 ? " - j" : " + j") + fixed(std::abs(z.imag()), 1);
}

std::string compact_impedance_text(std::complex<double> z) {
  return fixed(z.real(), 1) + (z.imag() < 0 ? " -j" : " +j") + fixed(std::abs(z.imag()), 1);
}

std::string swr_text(double value) {
  return std::isfinite(value) ? fixed(value, 2) : "inf";
}

Json json_decimal(const std::string& text) {
  if (text.find_first_of(".eE") == std::string::npos)
    return std::strtoll(text.c_str(), nullptr, 10);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace quadcalc
