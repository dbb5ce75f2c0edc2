#include "design/match.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "design/curves.hpp"

namespace quadcalc {
namespace {

constexpr double vhf_mhz = 30.0;
constexpr double hairpin_line_ohms = 450.0;
constexpr double hertz_per_megahertz = 1e6;
using Complex = std::complex<double>;

// Divided by the steps in a metre, so that 82 cm is the double nearest 0.82, as it prints.
double cut(double length_m, double frequency_mhz, Lengths lengths) {
  if (lengths == Lengths::exact) return length_m;
  const double steps_per_metre = std::round(1.0 / line_cut_resolution_m(frequency_mhz));
  return std::round(length_m * steps_per_metre) / steps_per_metre;
}

// The electrical length in radians of a section at a frequency.
double electrical_length(const FeedLine& line, double length_m, double frequency_mhz) {
  return 2.0 * std::numbers::pi * length_m / line_wavelength_m(line, frequency_mhz);
}

Complex along_line(const FeedLine& line, double length_m, Complex load, double frequency_mhz) {
  const double t = std::tan(electrical_length(line, length_m, frequency_mhz));
  const Complex j(0.0, 1.0);
  return line.z0_ohms * (load + j * line.z0_ohms * t) / (line.z0_ohms + j * load * t);
}

Complex reflection(Complex load, double z0_ohms) {
  return (load - z0_ohms) / (load + z0_ohms);
}

RealMatch finished(RealMatch match, Complex feed_ohms) {
  std::erase_if(match.sections, [](const LineSection& s) { return s.length_m <= 0.0; });
  match.swr = swr_through(match, feed_ohms, match.frequency_mhz);
  return match;
}

double total_length_m(const RealMatch& match) {
  double total = 0.0;
  for (const LineSection& section : match.sections) total += section.length_m;
  return total;
}

double quarter_wave_m(const FeedLine& line, double frequency_mhz) {
  return line_wavelength_m(line, frequency_mhz) / 4.0;
}

// The series transformer with one other line: the feed line's own section of phi at the feed,
// then the other line's of theta. Its input is the feed line's impedance exactly where the
// Z0-normalised reflection g of the feed lies within what the other line's n = Z1 / Z0 can
// undo: tan^2 theta = 4 n^2 g^2 / ((1 - n^2)^2 - g^2 (1 + n^2)^2). Of the two solutions the
// shorter pair of sections.
std::optional<RealMatch> series_with(Complex feed_ohms, double frequency_mhz,
                                     const FeedLine& feeder, const FeedLine& other,
                                     Lengths lengths) {
  const double n = other.z0_ohms / feeder.z0_ohms;
  const Complex load_reflection = reflection(feed_ohms, feeder.z0_ohms);
  const double g = std::abs(load_reflection);
  const double room = (1.0 - n * n) * (1.0 - n * n) - g * g * (1.0 + n * n) * (1.0 + n * n);
  if (!(room > 0.0) || g == 0.0) return std::nullopt;
  const double u_magnitude = 2.0 * n * g / std::sqrt(room);
  std::optional<RealMatch> best;
  for (const double u : {u_magnitude, -u_magnitude}) {
    const Complex j(0.0, 1.0);
    const Complex wanted = j * u * (1.0 - n * n) / (2.0 * n - j * u * (n * n + 1.0));
    double phi = -std::arg(wanted / load_reflection) / 2.0;
    if (phi < 0.0) phi += std::numbers::pi;
    double theta = std::atan(u);
    if (theta < 0.0) theta += std::numbers::pi;
    const double feeder_m =
        phi / (2.0 * std::numbers::pi) * line_wavelength_m(feeder, frequency_mhz);
    const double other_m =
        theta / (2.0 * std::numbers::pi) * line_wavelength_m(other, frequency_mhz);
    RealMatch match{MatchKind::series_section,
                    frequency_mhz,
                    feeder,
                    {{feeder, cut(feeder_m, frequency_mhz, lengths)},
                     {other, cut(other_m, frequency_mhz, lengths)}},
                    {}};
    match = finished(std::move(match), feed_ohms);
    if (!best || total_length_m(match) < total_length_m(*best)) best = std::move(match);
  }
  return best;
}

}  // namespace

std::string_view match_kind_name(MatchKind kind) {
  switch (kind) {
    case MatchKind::direct:
      return "direct";
    case MatchKind::quarter_wave:
      return "quarter-wave";
    case MatchKind::series_section:
      return "series section";
    case MatchKind::hairpin:
      return "hairpin";
  }
  return "";
}

bool RealMatch::balun_at_feed() const {
  const FeedLine& at_feed = sections.empty() ? feeder : sections.front().line;
  return at_feed.kind != LineKind::twin_lead;
}

double line_cut_resolution_m(double frequency_mhz) {
  return frequency_mhz >= vhf_mhz ? 0.001 : 0.01;
}

RealMatch direct_match(Complex feed_ohms, double frequency_mhz, const FeedLine& feeder) {
  return finished(RealMatch{MatchKind::direct, frequency_mhz, feeder, {}, {}}, feed_ohms);
}

std::optional<RealMatch> quarter_wave_match(Complex feed_ohms, double frequency_mhz,
                                            const FeedLine& feeder, Lengths lengths) {
  // The impedance is chosen by the exact quarter-wave's Z0^2 / Z, so that a line's cut to the
  // centimetre does not pick a foam line over the solid one of the same impedance.
  const FeedLine* best = nullptr;
  double best_swr = 0.0;
  for (const FeedLine& line : sold_lines()) {
    if (line.z0_ohms == feeder.z0_ohms) continue;
    const double ideal = swr(line.z0_ohms * line.z0_ohms / feed_ohms, feeder.z0_ohms);
    if (!best || ideal < best_swr) {
      best = &line;
      best_swr = ideal;
    }
  }
  if (!best) return std::nullopt;
  return finished(
      RealMatch{MatchKind::quarter_wave,
                frequency_mhz,
                feeder,
                {{*best, cut(quarter_wave_m(*best, frequency_mhz), frequency_mhz, lengths)}},
                {}},
      feed_ohms);
}

// Of the lines that serve, one of the feed line's kind (coax with coax, twin-lead with twin-lead)
// before another, then the one whose sections are electrically the shortest: the least line to
// cut. The shortest of several is a continuous choice: where one line takes over from another,
// both need the same length, so that the advice does not jump as the feed moves.
std::optional<RealMatch> series_section_match(Complex feed_ohms, double frequency_mhz,
                                              const FeedLine& feeder, Lengths lengths) {
  const auto twin = [](const FeedLine& line) { return line.kind == LineKind::twin_lead; };
  const auto rank = [&](const FeedLine& line, const RealMatch& match) {
    double wavelengths = 0.0;
    for (const LineSection& section : match.sections)
      wavelengths += section.length_m / line_wavelength_m(section.line, frequency_mhz);
    return std::pair(twin(line) != twin(feeder), wavelengths);
  };
  std::optional<RealMatch> best;
  std::pair<bool, double> best_rank;
  for (const FeedLine& line : sold_lines()) {
    if (line.z0_ohms == feeder.z0_ohms) continue;
    std::optional<RealMatch> match = series_with(feed_ohms, frequency_mhz, feeder, line, lengths);
    if (!match) continue;
    const auto ranked = rank(line, *match);
    if (!best || ranked < best_rank) {
      best = std::move(match);
      best_rank = ranked;
    }
  }
  return best;
}

// A shunt inductance cancels the feed's susceptance where that is capacitive, which leaves the
// feed's conductance: a match where the driver is short enough that G = 1 / Z0, which needs R
// below Z0.
std::optional<RealMatch> hairpin_match(Complex feed_ohms, double frequency_mhz,
                                       const FeedLine& feeder, Lengths lengths) {
  const Complex admittance = 1.0 / feed_ohms;
  if (!(feed_ohms.real() < feeder.z0_ohms) || !(admittance.imag() > 0.0)) return std::nullopt;
  const auto stub_line = std::find_if(sold_lines().begin(), sold_lines().end(),
                                      [](const auto& l) { return l.z0_ohms == hairpin_line_ohms; });
  const double reactance = 1.0 / admittance.imag();
  const double stub_m = std::atan(reactance / stub_line->z0_ohms) / (2.0 * std::numbers::pi) *
                        line_wavelength_m(*stub_line, frequency_mhz);
  const double omega = 2.0 * std::numbers::pi * frequency_mhz * hertz_per_megahertz;
  Hairpin hairpin{*stub_line, cut(stub_m, frequency_mhz, lengths), reactance / omega};
  return finished(RealMatch{MatchKind::hairpin, frequency_mhz, feeder, {}, hairpin}, feed_ohms);
}

RealMatch design_match(Complex feed_ohms, double frequency_mhz, const FeedLine& feeder,
                       Lengths lengths) {
  std::vector<RealMatch> candidates = {direct_match(feed_ohms, frequency_mhz, feeder)};
  for (auto* kind : {&quarter_wave_match, &hairpin_match, &series_section_match})
    if (std::optional<RealMatch> match = kind(feed_ohms, frequency_mhz, feeder, lengths))
      candidates.push_back(std::move(*match));
  const double best =
      std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.swr < b.swr;
      })->swr;
  for (const RealMatch& match : candidates)
    if (lengths == Lengths::as_cut && match.kind != MatchKind::series_section &&
        match.swr <= simple_match_swr)
      return match;
  for (const RealMatch& match : candidates)
    if (match.swr <= best + match_tie_swr) return match;
  return candidates.front();
}

Complex through_match(const RealMatch& match, Complex feed_ohms, double frequency_mhz) {
  Complex z = feed_ohms;
  if (match.hairpin) {
    const Hairpin& pin = *match.hairpin;
    const double stub =
        pin.line.z0_ohms * std::tan(electrical_length(pin.line, pin.length_m, frequency_mhz));
    z = 1.0 / (1.0 / z + 1.0 / Complex(0.0, stub));
  }
  for (const LineSection& section : match.sections)
    z = along_line(section.line, section.length_m, z, frequency_mhz);
  return z;
}

double swr_through(const RealMatch& match, Complex feed_ohms, double frequency_mhz) {
  return swr(through_match(match, feed_ohms, frequency_mhz), match.feeder.z0_ohms);
}

Curve swr_curve_through(const RealMatch& match, const NecOutput& run) {
  Curve curve;
  for (const FrequencyResult& result : run.frequencies)
    if (result.feed_impedance)
      curve.push_back(
          {result.frequency_mhz, swr_through(match, *result.feed_impedance, result.frequency_mhz)});
  return curve;
}

}  // namespace quadcalc
