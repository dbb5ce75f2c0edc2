/*
 * Turns values into the pieces of text and JSON that reports are built from. Numbers are first
 * fixed to their decimals as text, and values that are missing or not finite become whatever the
 * format has for them: null, an empty cell or "inf". The heading functions lean on format_table
 * for the build sheet and add the model and engine around it. JSON passes through nlohmann's
 * ordered type, so members come out in the order they were set, and csv_rows flattens such a
 * document afterwards.
 */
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

std::string heading_text(const ReportHeading& heading, LengthUnit unit) {
  std::string text = heading.title + "\n" + wrapped("Model: " + heading.model, 0) +
                     "Engine: " + heading.engine + "\n";
  // Appended, not added to a literal: GCC 12's -Wrestrict misreads that in a Release build.
  if (heading.input) {
    text += '\n';
    text += format_table(*heading.input, heading.table, ReportFormat::text, unit);
  }
  return text;
}

// Fills a line word by word and moves it to out when the next word would pass column 80: after 74
// characters a word of 5 still fits, one of 6 starts a new line. A word too long for any line is
// kept whole and sticks out.
std::string wrapped(const std::string& text, std::size_t indent) {
  constexpr std::size_t columns = 80;
  std::string out, line(indent, ' ');
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // A line of nothing but blanks is only its indent, so its first word gets no extra blank and
    // cannot push out an empty line.
    const bool first_word = line.find_first_not_of(' ') == std::string::npos;
    if (!first_word && line.size() + 1 + word.size() > columns) {
      out += line + "\n";
      line = std::string(indent + 2, ' ');
    } else if (!first_word) {
      line += ' ';
    }
    line += word;
    at = end + 1;
  }
  return out + line + "\n";
}

// Goes down depth first. For an array items() gives the index as the key, so
// {"bands":[{"x":null}]} yields "bands.0.x,". An empty object or array adds no row.
void csv_rows(std::string& out, const nlohmann::ordered_json& json, const std::string& path) {
  for (const auto& [key, value] : json.items()) {
    const std::string name = path.empty() ? key : path + "." + key;
    if (value.is_structured()) {
      csv_rows(out, value, name);
      continue;
    }
    // Strings are fetched raw, as dump would wrap them in JSON quotes; csv_text then adds CSV's
    // own where needed.
    const std::string cell = value.is_null()     ? std::string()
                             : value.is_string() ? value.get<std::string>()
                                                 : value.dump();
    out += name + "," + csv_text(cell) + "\n";
  }
}

nlohmann::ordered_json heading_json(const ReportHeading& heading, LengthUnit unit) {
  // The build sheet is made as JSON text and parsed back, so that its fields come first and the
  // model and engine are added after them. Without an input it begins as an empty object.
  nlohmann::ordered_json json = heading.input
                                    ? nlohmann::ordered_json::parse(format_table(
                                          *heading.input, heading.table, ReportFormat::json, unit))
                                    : nlohmann::ordered_json::object();
  json["model"] = heading.model;
  json["nec2c"] = heading.engine;
  return json;
}

std::string heading_csv(const ReportHeading& heading, LengthUnit unit) {
  const std::string table =
      heading.input ? format_table(*heading.input, heading.table, ReportFormat::csv, unit) + "\n"
                    : std::string();
  return table + "figure,value\n";
}

std::string compact_impedance_text(std::complex<double> z) {
  return fixed(z.real(), 1) + (z.imag() < 0 ? " -j" : " +j") + fixed(std::abs(z.imag()), 1);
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

double rounded(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::string csv_number(double value, int decimals) {
  return std::isfinite(value) ? fixed(value, decimals) : "";
}

std::string csv_optional(const std::optional<double>& value, int decimals) {
  return value ? csv_number(*value, decimals) : "";
}

// Quotes inside are doubled and the whole is enclosed, so 5" wire, thin becomes "5"" wire, thin".
std::string csv_text(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Expects the text of a finite number, since strtoll gives 0 where it finds no digits. "1128"
// becomes an integer, "282.00" the double 282.
Json json_decimal(const std::string& text) {
  if (text.find_first_of(".eE") == std::string::npos)
    return std::strtoll(text.c_str(), nullptr, 10);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace quadcalc
