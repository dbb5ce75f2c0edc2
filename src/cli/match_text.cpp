/*
 * Words an advised match in four forms: several lines for the text reports, a short label, a
 * single sentence, and JSON or CSV figures. Each form branches on the kind of match or on whether
 * a hairpin is present, and takes its lengths from the sections, listed from the feed outwards, or
 * from the hairpin. The small helpers in the unnamed namespace word one piece of line or the
 * equivalent coil, so the forms agree on wording and rounding. A match must carry the parts its
 * kind calls for: at least one section for the quarter-wave and series kinds, a hairpin for the
 * hairpin kind.
 */
#include "cli/match_text.hpp"

#include <cmath>

#include "cli/report_text.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

// From this frequency up, 30 MHz itself included, line lengths are written to the millimetre
// instead of the centimetre.
constexpr double vhf_mhz = 30.0;
constexpr double microhenries_per_henry = 1e6;
constexpr const char* balun_text = "a 1:1 current balun at the feed";

std::string section_text(const LineSection& section, double frequency_mhz) {
  return line_length_text(section.length_m, frequency_mhz) + " of " + line_text(section.line);
}

std::string hairpin_text(const Hairpin& pin, double frequency_mhz) {
  return line_length_text(pin.length_m, frequency_mhz) + " of " + line_text(pin.line) + ", shorted";
}

// The coil that can stand in for the shorted stub, to three significant figures: 1.2345e-6 H
// becomes 1.2345 uH and is written as 1.23 uH.
std::string coil_text(const Hairpin& pin) {
  return "or a coil of " + significant_decimal(pin.inductance_h * microhenries_per_henry, 3) +
         " uH";
}

}  // namespace

std::string line_length_text(double length_m, double frequency_mhz) {
  return fixed(length_m, frequency_mhz >= vhf_mhz ? 3 : 2) + " m";
}

std::vector<std::string> match_lines(const RealMatch& match, double direct_swr) {
  const double f = match.frequency_mhz;
  // Shared by each kind but direct, which has no SWR to set against the direct feed.
  const std::string with =
      "SWR " + swr_text(match.swr) + " with it (fed directly " + swr_text(direct_swr) + ")";
  std::vector<std::string> lines;
  switch (match.kind) {
    case MatchKind::direct:
      lines.push_back("feed it directly, SWR " + swr_text(match.swr));
      break;
    case MatchKind::quarter_wave:
      lines.push_back("quarter-wave, " + with + ":");
      // The first section is read without a check, so a quarter-wave match with no sections must
      // not reach this point.
      lines.push_back(section_text(match.sections.front(), f));
      break;
    case MatchKind::series_section:
      lines.push_back("series section, " + with + ";");
      lines.push_back("from the feed:");
      for (const LineSection& section : match.sections) lines.push_back(section_text(section, f));
      break;
    case MatchKind::hairpin:
      lines.push_back("hairpin, " + with + ":");
      // The stub is split over lines here instead of going through hairpin_text, which would run
      // past the width the value column allows.
      lines.push_back("across the feed " + line_length_text(match.hairpin->length_m, f) + " of");
      lines.push_back(line_text(match.hairpin->line) + ", shorted,");
      lines.push_back(coil_text(*match.hairpin));
      break;
  }
  if (match.balun_at_feed()) lines.push_back(balun_text);
  return lines;
}

std::string match_short(const RealMatch& match) {
  switch (match.kind) {
    case MatchKind::direct:
      return "direct";
    case MatchKind::quarter_wave:
      return "1/4 wave of " + short_decimal(match.sections.front().line.z0_ohms, 1) + " ohms";
    case MatchKind::series_section:
      // The label names the last section, the one farthest from the feed, while the quarter-wave
      // label above names its first.
      return "series, " + short_decimal(match.sections.back().line.z0_ohms, 1) + " ohms";
    case MatchKind::hairpin:
      break;
  }
  return "hairpin";
}

std::string match_summary(const RealMatch& match) {
  const double f = match.frequency_mhz;
  switch (match.kind) {
    case MatchKind::direct:
      return "direct";
    case MatchKind::quarter_wave:
      return "quarter-wave of " + section_text(match.sections.front(), f);
    case MatchKind::series_section: {
      std::string text = "series section";
      // The joint changes after the first section, so two sections read as "series section: A,
      // then B".
      const char* joint = ": ";
      for (const LineSection& section : match.sections) {
        text += joint + section_text(section, f);
        joint = ", then ";
      }
      return text;
    }
    case MatchKind::hairpin:
      return "hairpin: " + hairpin_text(*match.hairpin, f) + " (" + coil_text(*match.hairpin) + ")";
  }
  // Each kind returns inside the switch, so this is reached just for a value outside the
  // enumeration.
  return {};
}

nlohmann::ordered_json match_json(const RealMatch& match) {
  nlohmann::ordered_json json;
  json["kind"] = std::string(match_kind_name(match.kind));
  // JSON has no infinity, so an SWR that is not finite becomes null. A finite one is rounded to
  // three decimals: 1.23456 gives 1.235.
  json["swr"] = std::isfinite(match.swr)
                    ? nlohmann::ordered_json(std::round(match.swr * 1000) / 1000)
                    : nlohmann::ordered_json();
  json["feed_line"] = {{"z0_ohms", match.feeder.z0_ohms},
                       {"velocity_factor", match.feeder.velocity_factor},
                       {"line", line_text(match.feeder)}};
  // The array is written even when empty, so a reader finds "sections" for a direct feed too; the
  // hairpin key appears only when the match has one.
  nlohmann::ordered_json sections = nlohmann::ordered_json::array();
  for (const LineSection& section : match.sections)
    sections.push_back({{"z0_ohms", section.line.z0_ohms},
                        {"velocity_factor", section.line.velocity_factor},
                        {"line", line_text(section.line)},
                        {"length_m", section.length_m}});
  json["sections"] = sections;
  if (match.hairpin)
    json["hairpin"] = {{"z0_ohms", match.hairpin->line.z0_ohms},
                       {"velocity_factor", match.hairpin->line.velocity_factor},
                       {"line", line_text(match.hairpin->line)},
                       {"length_m", match.hairpin->length_m},
                       {"inductance_uh", match.hairpin->inductance_h * microhenries_per_henry}};
  json["balun"] = match.balun_at_feed() ? "1:1 current balun at the feed" : "none";
  return json;
}

std::vector<std::pair<std::string, std::pair<std::string, std::string>>> match_rows(
    const RealMatch& match) {
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> rows;
  rows.push_back({"match", {std::string(match_kind_name(match.kind)), ""}});
  rows.push_back({"match_swr", {swr_text(match.swr), ""}});
  for (std::size_t i = 0; i < match.sections.size(); ++i) {
    const LineSection& section = match.sections[i];
    // Sections count from 1 at the feed, so the first gives match_section_1_line, _z0, _vf and
    // _length.
    const std::string name = "match_section_" + std::to_string(i + 1);
    rows.push_back({name + "_line", {line_text(section.line), ""}});
    rows.push_back({name + "_z0", {short_decimal(section.line.z0_ohms, 1), "ohm"}});
    rows.push_back({name + "_vf", {short_decimal(section.line.velocity_factor, 3), ""}});
    rows.push_back({name + "_length", {fixed(section.length_m, 3), "m"}});
  }
  if (match.hairpin) {
    rows.push_back({"match_hairpin_line", {line_text(match.hairpin->line), ""}});
    rows.push_back({"match_hairpin_length", {fixed(match.hairpin->length_m, 3), "m"}});
    rows.push_back(
        {"match_hairpin_inductance",
         {significant_decimal(match.hairpin->inductance_h * microhenries_per_henry, 3), "uH"}});
  }
  // The balun row is written whether or not one is needed, with "none" as its value, so its
  // absence is stated.
  rows.push_back({"match_balun", {match.balun_at_feed() ? "1:1 current" : "none", ""}});
  return rows;
}

}  // namespace quadcalc
