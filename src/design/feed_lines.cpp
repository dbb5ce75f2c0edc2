/*
 * Keeps one fixed table of lines and answers from it in both directions: typed text or a bare
 * impedance is looked up there, and a line is turned back into words for a report. Typed numbers
 * are parsed and checked against their ranges before the table is searched for them. The table's
 * order carries meaning, since the default and the lookups by impedance alone take the first entry
 * that fits.
 */
#include "design/feed_lines.hpp"

#include <charconv>
#include <cmath>

#include "design/antenna.hpp"
#include "design/limits.hpp"
#include "nec/cards.hpp"

namespace quadcalc {
namespace {

// The whole text must be the number: "50x" stops early and an empty text fails, while "inf", which
// from_chars accepts, is turned away by the finite check.
std::optional<double> number_of(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

const std::vector<FeedLine>& sold_lines() {
  // A pair is stored with the impedance of both cables together, so 37.5 is two of 75 ohms. Solid
  // stands before foam so that "50" alone finds 0.66.
  static const std::vector<FeedLine> lines = {
      {50.0, 0.66, LineKind::coax, "solid"},        {50.0, 0.82, LineKind::coax, "foam"},
      {75.0, 0.66, LineKind::coax, "solid"},        {75.0, 0.82, LineKind::coax, "foam"},
      {93.0, 0.84, LineKind::coax, "air-spaced"},   {25.0, 0.66, LineKind::coax_pair, "solid"},
      {25.0, 0.82, LineKind::coax_pair, "foam"},    {37.5, 0.66, LineKind::coax_pair, "solid"},
      {37.5, 0.82, LineKind::coax_pair, "foam"},    {300.0, 0.82, LineKind::twin_lead, "ribbon"},
      {300.0, 0.88, LineKind::twin_lead, "window"}, {450.0, 0.91, LineKind::twin_lead, "window"},
  };
  return lines;
}

FeedLine default_feed_line() {
  return sold_lines().front();
}

std::optional<FeedLine> feed_line_named(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the count is npos, and substr then takes the whole text.
  const std::optional<double> ohms = number_of(text.substr(0, colon));
  if (!ohms || !z0_ohms_range.contains(*ohms)) return std::nullopt;
  if (colon == std::string_view::npos) {
    for (const FeedLine& line : sold_lines())
      if (line.z0_ohms == *ohms) return line;
    return std::nullopt;
  }
  // "50:" leaves an empty text here and is refused, not read as 50 alone.
  const std::optional<double> vf = number_of(text.substr(colon + 1));
  if (!vf || !velocity_factor_range.contains(*vf)) return std::nullopt;
  // A sold line of that impedance and velocity factor keeps its name.
  for (const FeedLine& line : sold_lines())
    if (line.z0_ohms == *ohms && line.velocity_factor == *vf) return line;
  return FeedLine{*ohms, *vf, LineKind::own, {}};
}

FeedLine line_of_impedance(double z0_ohms) {
  for (const FeedLine& line : sold_lines())
    if (line.z0_ohms == z0_ohms) return line;
  return FeedLine{z0_ohms, default_feed_line().velocity_factor, LineKind::own, {}};
}

std::string line_text(const FeedLine& line) {
  const std::string vf = " (VF " + short_decimal(line.velocity_factor, 3) + ")";
  const std::string dielectric(line.dielectric);
  switch (line.kind) {
    case LineKind::coax:
      return short_decimal(line.z0_ohms, 1) + "-ohm coax, " + dielectric + vf;
    case LineKind::coax_pair:
      // The stored 25 ohms is doubled back to the 50 of each cable.
      return "2 x " + short_decimal(2.0 * line.z0_ohms, 1) + "-ohm coax in parallel, " +
             dielectric + vf;
    case LineKind::twin_lead:
      return short_decimal(line.z0_ohms, 1) + "-ohm " + dielectric + " twin-lead" + vf;
    case LineKind::own:
      break;
  }
  return short_decimal(line.z0_ohms, 2) + "-ohm line" + vf;
}

double line_wavelength_m(const FeedLine& line, double frequency_mhz) {
  return line.velocity_factor * wavelength_m(frequency_mhz);
}

}  // namespace quadcalc
