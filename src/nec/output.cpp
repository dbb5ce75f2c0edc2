#include "nec/output.hpp"

#include <charconv>
#include <cmath>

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

// A figure that is not finite ("nan", "inf") is no reading: the line is taken as unreadable.
std::optional<double> number_of(std::string_view field) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc{} || end != field.data() + field.size() || !std::isfinite(value))
    return std::nullopt;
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

// Calls `line` with each line of the text, without its newline.
template <typename Line>
void for_each_line(std::string_view text, Line line) {
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(at, end - at));
    at = end + 1;
  }
}

// The line's fields, each after a space, onto the message while it is below the limit.
void append_fields(std::string& message, std::string_view line, std::size_t limit) {
  for (const auto field : fields_of(line)) {
    if (message.size() >= limit) return;
    if (!message.empty()) message += ' ';
    message += field;
  }
}

}  // namespace

void NecOutputReader::read_line(std::string_view line) {
  const auto label = section_label(line);
  if (!label.empty()) {
    section_ = Section::other;
    if (label == "FREQUENCY") {
      output_.frequencies.emplace_back();
      section_ = Section::frequency;
    } else if (output_.frequencies.empty()) {
    } else if (label == "ANTENNA INPUT PARAMETERS") {
      section_ = Section::input_parameters;
    } else if (label == "POWER BUDGET") {
      section_ = Section::power_budget;
      input_power_.reset();
    } else if (label == "RADIATION PATTERNS") {
      output_.frequencies.back().patterns.emplace_back();
      section_ = Section::pattern;
      pattern_rows_started_ = false;
    }
    return;
  }
  // Most lines are in no section the reader wants, and are not split at all.
  if (section_ == Section::other) return;
  const auto fields = fields_of(line);
  switch (section_) {
    case Section::other:
      break;
    case Section::frequency:
      // "FREQUENCY : 1.4200E+01 MHz"
      if (fields.size() >= 3 && fields[0] == "FREQUENCY" && fields[1] == ":") {
        if (const auto mhz = number_of(fields[2])) output_.frequencies.back().frequency_mhz = *mhz;
        section_ = Section::other;
      }
      break;
    case Section::input_parameters: {
      // TAG, SEG, voltage (2), current (2), impedance (2), admittance (2), power.
      if (fields.size() < 8 || !number_of(fields[0]) || !number_of(fields[1])) break;
      const auto resistance = number_of(fields[6]);
      const auto reactance = number_of(fields[7]);
      if (resistance && reactance)
        output_.frequencies.back().feed_impedance = std::complex<double>(*resistance, *reactance);
      section_ = Section::other;
      break;
    }
    case Section::power_budget:
      read_power_budget(line);
      break;
    case Section::pattern: {
      // THETA, PHI, then the vertical, horizontal and total gains.
      std::optional<double> theta, phi, total;
      if (fields.size() >= 5) {
        theta = number_of(fields[0]);
        phi = number_of(fields[1]);
        total = number_of(fields[4]);
      }
      if (theta && phi && total) {
        output_.frequencies.back().patterns.back().push_back({*theta, *phi, *total});
        pattern_rows_started_ = true;
      } else if (pattern_rows_started_) {
        section_ = Section::other;
      }
      break;
    }
  }
}

// "INPUT POWER   =  2.7798E-04 Watts", then "RADIATED POWER=  2.6816E-04 Watts": the number
// after the sign.
void NecOutputReader::read_power_budget(std::string_view line) {
  const auto text = trimmed(line);
  const auto sign = text.find('=');
  if (sign == std::string_view::npos) return;
  const auto fields = fields_of(text.substr(sign + 1));
  const auto watts = fields.empty() ? std::nullopt : number_of(fields[0]);
  if (!watts) return;
  if (text.starts_with("INPUT POWER")) {
    input_power_ = *watts;
  } else if (text.starts_with("RADIATED POWER") && input_power_ && *input_power_ > 0.0) {
    output_.frequencies.back().efficiency = *watts / *input_power_;
    section_ = Section::other;
  }
}

NecOutput parse_nec_output(std::string_view text) {
  NecOutputReader reader;
  for_each_line(text, [&](std::string_view line) { reader.read_line(line); });
  return std::move(reader.output());
}

void NecErrorReader::read_line(std::string_view line) {
  const auto text = trimmed(line);
  if (text.empty()) {
    paragraph_ended_ = true;
    return;
  }
  finished_ = text.starts_with("TOTAL RUN TIME");
  if (paragraph_ended_) {
    paragraph_.clear();
    paragraph_ended_ = false;
  }
  if (text.find("ERROR") != std::string_view::npos) since_error_.emplace();
  // nec2c echoes every card it has read; the echoes say nothing about what went wrong.
  if (text.starts_with("DATA CARD No:")) return;
  append_fields(paragraph_, text, message_limit);
  if (since_error_) append_fields(*since_error_, text, message_limit);
}

std::string NecErrorReader::message() const {
  if (finished_) return {};
  return since_error_ ? *since_error_ : paragraph_;
}

std::string nec_error_message(std::string_view text) {
  NecErrorReader reader;
  for_each_line(text, [&](std::string_view line) { reader.read_line(line); });
  return reader.message();
}

}  // namespace quadcalc
