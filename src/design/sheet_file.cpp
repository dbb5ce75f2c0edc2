#include "design/sheet_file.hpp"

#include <cstdio>

#include "nec/files.hpp"

namespace quadcalc {

Outcome<std::string> read_sheet_text(const std::string& path) {
  // One byte past the most, to tell a file that is too large from one that fits.
  Outcome<std::string> text = read_file(path, most_sheet_bytes + 1);
  if (!text) return text.failure();
  if (text->size() > most_sheet_bytes)
    return Failure{status_failure, path + ": larger than a build sheet can be (1 MiB)"};
  return text;
}

Outcome<SheetJson> parse_sheet_json(std::string_view text, const std::string& name) {
  bool too_deep = false;
  // A value refused here is dropped with all it holds, so a deep document is never built.
  const SheetJson::parser_callback_t bounded = [&](int depth, SheetJson::parse_event_t,
                                                   SheetJson&) {
    if (depth <= most_sheet_depth) return true;
    too_deep = true;
    return false;
  };
  SheetJson sheet;
  try {
    sheet = SheetJson::parse(text.begin(), text.end(), bounded);
  } catch (const SheetJson::parse_error& error) {
    return Failure{status_failure,
                   name + ": not JSON (at byte " + std::to_string(error.byte) + ")"};
  } catch (const SheetJson::out_of_range&) {
    // The library's message repeats the number, which may be thousands of digits long.
    return Failure{status_failure, name + ": not JSON (a number beyond the range of a double)"};
  } catch (const SheetJson::exception&) {
    return Failure{status_failure, name + ": not JSON"};
  }
  if (too_deep)
    return Failure{status_failure, name + ": not a build sheet: nested deeper than " +
                                       std::to_string(most_sheet_depth) + " levels"};
  return sheet;
}

bool is_multiband_sheet(const SheetJson& sheet) {
  return sheet.is_object() && sheet.contains("bands");
}

std::optional<double> number_field(const SheetJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

std::optional<std::string> string_field(const SheetJson& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string number_text(double value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace quadcalc
