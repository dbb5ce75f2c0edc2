#include "cli/report_text.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "nec/cards.hpp"

namespace quadcalc {

std::string json_string(std::string_view text) {
  // The documents' layout and their numbers' fixed decimals are the reports' own; the string
  // rules are JSON's, and nlohmann's serializer knows them.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string impedance_text(std::complex<double> z) {
  return fixed(z.real(), 1) + (z.imag() < 0 ? " - j" : " + j") + fixed(std::abs(z.imag()), 1);
}

std::string swr_text(double value) {
  return std::isfinite(value) ? fixed(value, 2) : "inf";
}

std::string json_number(double value, int decimals) {
  return std::isfinite(value) ? fixed(value, decimals) : "null";
}

std::string json_optional(const std::optional<double>& value, int decimals) {
  return value ? json_number(*value, decimals) : "null";
}

std::string csv_number(double value, int decimals) {
  return std::isfinite(value) ? fixed(value, decimals) : "";
}

std::string csv_optional(const std::optional<double>& value, int decimals) {
  return value ? csv_number(*value, decimals) : "";
}

std::string csv_text(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

}  // namespace quadcalc
