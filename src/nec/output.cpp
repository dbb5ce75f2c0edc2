#include "nec/output.hpp"

#include <charconv>

namespace quadcalc {

namespace {

std::string_view trimmed(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// The words of a line, split at spaces.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (true) {
    at = line.find_first_not_of(" \t\r", at);
    if (at == std::string_view::npos) break;
    auto end = line.find_first_of(" \t\r", at);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

std::optional<double> number_of(std::string_view field) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc{} || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// A section starts with its name between two runs of dashes: "---- RADIATION PATTERNS ----".
// The column headings of a pattern ("---- ANGLES ----- ----- POWER GAINS -----") are several
// names on one line, not a section.
std::string_view section_label(std::string_view line) {
  const auto text = trimmed(line);
  if (!text.starts_with("--") || !text.ends_with("--")) return {};
  const auto first = text.find_first_not_of('-');
  if (first == std::string_view::npos) return {};
  const auto name = trimmed(text.substr(first, text.find_last_not_of('-') - first + 1));
  if (name.find('-') != std::string_view::npos) return {};
  return name;
}

enum class Section { other, frequency, input_parameters, pattern };

}  // namespace

NecOutput parse_nec_output(std::string_view text) {
  NecOutput output;
  Section section = Section::other;
  bool pattern_rows_started = false;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(at, end - at);
    at = end + 1;
    const auto label = section_label(line);
    if (!label.empty()) {
      section = Section::other;
      if (label == "FREQUENCY") {
        output.frequencies.emplace_back();
        section = Section::frequency;
      } else if (output.frequencies.empty()) {
      } else if (label == "ANTENNA INPUT PARAMETERS") {
        section = Section::input_parameters;
      } else if (label == "RADIATION PATTERNS") {
        output.frequencies.back().patterns.emplace_back();
        section = Section::pattern;
        pattern_rows_started = false;
      }
      continue;
    }
    const auto fields = fields_of(line);
    switch (section) {
      case Section::other:
        break;
      case Section::frequency:
        // "FREQUENCY : 1.4200E+01 MHz"
        if (fields.size() >= 3 && fields[0] == "FREQUENCY" && fields[1] == ":") {
          if (const auto mhz = number_of(fields[2])) output.frequencies.back().frequency_mhz = *mhz;
          section = Section::other;
        }
        break;
      case Section::input_parameters: {
        // TAG, SEG, voltage (2), current (2), impedance (2), admittance (2), power.
        if (fields.size() < 8 || !number_of(fields[0]) || !number_of(fields[1])) break;
        const auto resistance = number_of(fields[6]);
        const auto reactance = number_of(fields[7]);
        if (resistance && reactance)
          output.frequencies.back().feed_impedance = std::complex<double>(*resistance, *reactance);
        section = Section::other;
        break;
      }
      case Section::pattern: {
        // THETA, PHI, then the vertical, horizontal and total gains.
        std::optional<double> theta, phi, total;
        if (fields.size() >= 5) {
          theta = number_of(fields[0]);
          phi = number_of(fields[1]);
          total = number_of(fields[4]);
        }
        if (theta && phi && total) {
          output.frequencies.back().patterns.back().push_back({*theta, *phi, *total});
          pattern_rows_started = true;
        } else if (pattern_rows_started) {
          section = Section::other;
        }
        break;
      }
    }
  }
  return output;
}

std::string nec_error_message(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(trimmed(text.substr(at, end - at)));
    at = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.empty() || lines.back().starts_with("TOTAL RUN TIME")) return {};

  // The complaint starts at the last line that names an ERROR, or else after the last blank.
  std::size_t first = lines.size() - 1;
  std::size_t error_line = lines.size();
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i].find("ERROR") != std::string_view::npos) {
      error_line = i;
      break;
    }
  if (error_line < lines.size()) {
    first = error_line;
  } else {
    while (first > 0 && !lines[first - 1].empty()) --first;
  }
  std::string message;
  for (std::size_t i = first; i < lines.size(); ++i) {
    // nec2c echoes every card it has read; the echoes say nothing about what went wrong.
    if (lines[i].empty() || lines[i].starts_with("DATA CARD No:")) continue;
    for (const auto field : fields_of(lines[i])) {
      if (!message.empty()) message += ' ';
      message += field;
    }
  }
  return message;
}

}  // namespace quadcalc
