#include "design/build_sheet.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "nec/cards.hpp"
#include "nec/files.hpp"

namespace quadcalc {

namespace {

using Json = nlohmann::json;

// A loop far from a wavelength is no quad's: most likely lengths in another unit than said.
constexpr double least_loop_wavelengths = 0.5;
constexpr double most_loop_wavelengths = 2.0;

std::optional<double> positive(const Json& value) {
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!(number > 0.0) || !std::isfinite(number)) return std::nullopt;
  return number;
}

std::string shortest(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::optional<double> centimetres_per(const std::string& unit) {
  if (unit == "cm") return 1.0;
  if (unit == "mm") return 0.1;
  if (unit == "in") return 2.54;
  if (unit == "ft") return 30.48;
  return std::nullopt;
}

Outcome<BuildSheet> parse_build_sheet(std::string_view text, const std::string& name) {
  const auto wrong = [&](const std::string& field, const std::string& why) {
    return Failure{status_failure, name + ": " + field + ": " + why};
  };
  const Json sheet = Json::parse(text.begin(), text.end(), nullptr, false);
  if (sheet.is_discarded()) return Failure{status_failure, name + ": not JSON"};
  if (!sheet.is_object() || !sheet.contains("elements"))
    return Failure{status_failure, name + ": " + std::string(not_a_build_sheet)};
  for (const char* field : {"frequency_mhz", "units"})
    if (!sheet.contains(field)) return wrong(field, "missing");
  const auto frequency = positive(sheet["frequency_mhz"]);
  if (!frequency) return wrong("frequency_mhz", "a frequency in MHz above 0");
  const auto per = sheet["units"].is_string() ? centimetres_per(sheet["units"].get<std::string>())
                                              : std::nullopt;
  if (!per) return wrong("units", "cm, mm, in or ft");
  const double cm_per_unit = *per;
  const Json& elements = sheet["elements"];
  if (!elements.is_array()) return wrong("elements", "a list of the elements");
  if (elements.size() < 2) return wrong("elements", "a quad has two elements or more");
  if (sheet.contains("element_count") && sheet["element_count"] != elements.size())
    return wrong("element_count", sheet["element_count"].dump() + ", but " +
                                      std::to_string(elements.size()) + " elements are listed");

  BuildSheet result;
  result.quad.frequency_mhz = *frequency;
  result.frequency_text = shortest(*frequency);
  result.units = sheet["units"].get<std::string>();
  const double lambda = wavelength_m(*frequency) * 100.0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const std::string at = "elements[" + std::to_string(i) + "]";
    const Json& element = elements[i];
    if (!element.is_object()) return wrong(at, "an element with its loop and spacing");
    if (!element.contains("loop")) return wrong(at + ".loop", "missing");
    const auto loop = positive(element["loop"]);
    if (!loop) return wrong(at + ".loop", "a length above 0");
    const double loop_cm = *loop * cm_per_unit;
    if (loop_cm < least_loop_wavelengths * lambda || loop_cm > most_loop_wavelengths * lambda)
      return wrong(at + ".loop", element["loop"].dump() + " " + result.units + " is " +
                                     fixed(loop_cm / lambda, 2) + " wavelengths at " +
                                     result.frequency_text + " MHz; a quad's loop is about one");
    result.quad.loop_cm.push_back(loop_cm);
    const bool last = i + 1 == elements.size();
    const bool has_spacing = element.contains("spacing") && !element["spacing"].is_null();
    if (last) {
      if (has_spacing) return wrong(at + ".spacing", "the last element has none (null)");
      continue;
    }
    if (!has_spacing) return wrong(at + ".spacing", "missing");
    const auto spacing = positive(element["spacing"]);
    if (!spacing) return wrong(at + ".spacing", "a length above 0");
    result.quad.spacing_cm.push_back(*spacing * cm_per_unit);
  }
  return result;
}

namespace {

// A sheet of 19 elements is a few kilobytes; anything near this is some other file.
constexpr std::size_t most_build_sheet_bytes = std::size_t{1} << 20;

}  // namespace

Outcome<std::string> read_sheet_text(const std::string& path) {
  // Opened once here to say why a file cannot be read in the words of the sheet's messages.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return Failure{status_failure, path + ": " + std::strerror(errno)};
  ::close(descriptor);
  // Read one byte past the most, to tell a file that is too large from one that fits.
  const Outcome<std::string> text = read_file(path, most_build_sheet_bytes + 1);
  if (!text) return text.failure();
  if (text->size() > most_build_sheet_bytes)
    return Failure{status_failure, path + ": larger than a build sheet can be (1 MiB)"};
  return text;
}

TableOutcome sheet_table(const QuadDimensions& quad, double resolution_cm) {
  TableOutcome table;
  double boom = 0.0;
  for (std::size_t i = 0; i < quad.loop_cm.size(); ++i) {
    TableRow row{quad.loop_cm[i], 0.0, {}};
    row.corner_cm =
        std::round(quad.loop_cm[i] / 4.0 / std::sqrt(2.0) / resolution_cm) * resolution_cm;
    if (i < quad.spacing_cm.size()) {
      row.spacing_cm = quad.spacing_cm[i];
      boom += quad.spacing_cm[i];
    }
    table.rows.push_back(row);
  }
  table.boom_cm = boom;
  return table;
}

}  // namespace quadcalc
