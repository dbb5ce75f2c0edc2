/*
 * Writes a build sheet as aligned text, CSV or JSON. The rows' centimetres are converted and
 * rounded once, in element_texts, and the writers all work from those strings, so every format
 * shows the same digits. format_table chooses among the text forms, while table_json builds a JSON
 * value by reading the strings back as numbers. All of them dereference the table's boom length,
 * so it must be set before any is called.
 */
#include "cli/table.hpp"

#include <vector>

#include "cli/report_text.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

constexpr int sides_per_loop = 4;

// One element's numbers as texts in the chosen unit; the last element has no spacing.
struct ElementTexts {
  std::string name;
  std::string loop;
  std::string side;
  std::string corner;
  std::optional<std::string> spacing;
};

// The side is a quarter of the unrounded loop, so a loop of 1128 cm has sides of 282 cm. Because
// each is rounded on its own, four times the printed side can differ slightly from the printed
// loop.
std::vector<ElementTexts> element_texts(const TableOutcome& table, LengthUnit unit) {
  const UnitScale scale = unit_scale(unit);
  std::vector<ElementTexts> elements;
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    const TableRow& row = table.rows[i];
    ElementTexts texts{element_label(i),
                       fixed(in_unit(row.loop_cm, unit), scale.decimals),
                       fixed(in_unit(row.loop_cm / sides_per_loop, unit), scale.side_decimals),
                       fixed(in_unit(row.corner_cm, unit), scale.decimals),
                       {}};
    // An absent spacing stays absent here, and each format fills the gap its own way: blank in
    // text, an empty cell in CSV, null in JSON.
    if (row.spacing_cm) texts.spacing = fixed(in_unit(*row.spacing_cm, unit), scale.decimals);
    elements.push_back(texts);
  }
  return elements;
}

std::string pad_left(const std::string& text, std::size_t width) {
  // The comparison comes before the subtraction because sizes are unsigned: a text wider than the
  // column would otherwise ask for an enormous string. Such a text is returned unchanged.
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string text_table(const DesignInput& input, const TableOutcome& table, LengthUnit unit) {
  const std::vector<ElementTexts> elements = element_texts(table, unit);
  const std::string boom_label = "Boom length";
  const std::string boom = length_text(*table.boom_cm, unit);
  // Each column starts as wide as its heading, except the first, where "Boom length" with 11
  // characters is longer than "Element" with 7. The numbers must be kept in step with the headings
  // passed to line below.
  std::size_t widths[] = {boom_label.size(), 4, 4, 16, 13};  // the headings' own widths
  for (const ElementTexts& e : elements) {
    widths[0] = std::max(widths[0], e.name.size());
    // The boom length is printed in the Loop column, so it counts towards that width too.
    widths[1] = std::max({widths[1], e.loop.size(), boom.size()});
    widths[2] = std::max(widths[2], e.side.size());
    widths[3] = std::max(widths[3], e.corner.size());
    if (e.spacing) widths[4] = std::max(widths[4], e.spacing->size());
  }
  std::string out = single_text(input.frequency_mhz) + " MHz, " + single_text(input.element_count) +
                    " elements; lengths in " + unit_scale(unit).full_name + "\n";
  const auto line = [&](const std::string& name, const std::string& loop, const std::string& side,
                        const std::string& corner, const std::string& spacing) {
    std::string text = pad_right(name, widths[0]) + "  " + pad_left(loop, widths[1]) + "  " +
                       pad_left(side, widths[2]) + "  " + pad_left(corner, widths[3]) + "  " +
                       pad_left(spacing, widths[4]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  line("Element", "Loop", "Side", "Center to Corner", "Space on boom");
  for (const ElementTexts& e : elements) {
    line(e.name, e.loop, e.side, e.corner, e.spacing.value_or(""));
  }
  line(boom_label, boom, "", "", "");
  return out;
}

// The boom length closes the table as a total under the spacings it sums.
std::string csv_table(const TableOutcome& table, LengthUnit unit) {
  const std::string name = unit_name(unit);
  std::string out = "element,loop_" + name + ",side_" + name + ",center_to_corner_" + name +
                    ",spacing_" + name + "\n";
  for (const ElementTexts& e : element_texts(table, unit)) {
    out +=
        e.name + "," + e.loop + "," + e.side + "," + e.corner + "," + e.spacing.value_or("") + "\n";
  }
  // The four commas leave loop, side and corner empty and put the boom length in the spacing
  // column.
  out += "Boom length,,,," + length_text(*table.boom_cm, unit) + "\n";
  return out;
}

// Written by hand so that numbers keep their printed decimals: a side of "282.00" goes in unquoted
// as it stands, where a serializer would shorten it. Names and units go through json_string to be
// quoted and escaped. heading_json parses this text again, so it has to stay valid JSON.
std::string json_table(const DesignInput& input, const TableOutcome& table, LengthUnit unit) {
  std::string out = "{\n  \"frequency_mhz\": " + single_text(input.frequency_mhz) +
                    ",\n  \"element_count\": " + single_text(input.element_count) +
                    ",\n  \"units\": " + json_string(unit_name(unit)) + ",\n  \"elements\": [\n";
  const std::vector<ElementTexts> elements = element_texts(table, unit);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ElementTexts& e = elements[i];
    out += "    {\"element\": " + json_string(e.name) + ", \"loop\": " + e.loop +
           ", \"side\": " + e.side + ", \"center_to_corner\": " + e.corner +
           ", \"spacing\": " + e.spacing.value_or("null") + "}" +
           (i + 1 < elements.size() ? ",\n" : "\n");
  }
  out += "  ],\n  \"boom\": " + length_text(*table.boom_cm, unit) + "\n}\n";
  return out;
}

}  // namespace

// Holds the same fields as json_table, under the same names and in the same order, so a field
// added to one belongs in the other.
Json table_json(const DesignInput& input, const TableOutcome& table, LengthUnit unit) {
  // Made an array explicitly, so that a table without rows gives [] and not null.
  Json elements = Json::array();
  for (const ElementTexts& e : element_texts(table, unit))
    elements.push_back({{"element", e.name},
                        {"loop", json_decimal(e.loop)},
                        {"side", json_decimal(e.side)},
                        {"center_to_corner", json_decimal(e.corner)},
                        {"spacing", e.spacing ? json_decimal(*e.spacing) : Json(nullptr)}});
  return {{"frequency_mhz", json_decimal(single_text(input.frequency_mhz))},
          {"element_count", json_decimal(single_text(input.element_count))},
          {"units", unit_name(unit)},
          {"elements", elements},
          {"boom", json_decimal(length_text(*table.boom_cm, unit))}};
}

std::string format_table(const DesignInput& input, const TableOutcome& table, ReportFormat format,
                         LengthUnit unit) {
  switch (format) {
    case ReportFormat::csv:
      return csv_table(table, unit);
    case ReportFormat::json:
      return json_table(input, table, unit);
    case ReportFormat::text:
      // Text leaves the switch for the return below it, which also gives the function a result for
      // a value outside the enumeration.
      break;
  }
  return text_table(input, table, unit);
}

}  // namespace quadcalc
