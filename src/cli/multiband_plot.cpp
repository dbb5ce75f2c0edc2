/*
 * Builds one SVG document by joining strings: multiband_svg writes the frame, then stacks one row
 * per band below the title. For each row it calls swr_panel for the left half and pattern_panel
 * for the right half, handing both the same top edge. The small helpers turn coordinates into
 * elements with one decimal. Nothing is kept between calls, so the output depends on the bands and
 * z0_ohms alone.
 */
#include "cli/multiband_plot.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nec/cards.hpp"

namespace quadcalc {
namespace {

// Sizes are in SVG user units. Both panels place themselves from the row's top edge with fixed
// offsets that assume this height, so changing it means checking their margins too.
constexpr double row_height = 300;
constexpr double header = 50;
constexpr double width = 960;
constexpr const char* nested_colour = "#0055aa";
constexpr const char* alone_colour = "#dd7700";

// The leading space lets calls be chained straight after a tag name or another attribute.
std::string attribute(const char* name, double value) {
  return std::string(" ") + name + "=\"" + fixed(value, 1) + "\"";
}

std::string line(double x1, double y1, double x2, double y2, const std::string& style) {
  return "<line" + attribute("x1", x1) + attribute("y1", y1) + attribute("x2", x2) +
         attribute("y2", y2) + " " + style + "/>\n";
}

// The body goes into the markup as it stands, so callers must pass text without '<' or '&'.
std::string text(double x, double y, const std::string& anchor, const std::string& body,
                 const std::string& style = "") {
  return "<text" + attribute("x", x) + attribute("y", y) + " text-anchor=\"" + anchor + "\"" +
         (style.empty() ? "" : " " + style) + ">" + body + "</text>\n";
}

std::string dash(bool alone) {
  return alone ? " stroke-dasharray=\"7 4\"" : "";
}

// The SWR curves: frequency across, SWR up to 3 (or the nested curve's top below it), the 2:1
// line dashed red.
std::string swr_panel(const MultibandPlotBand& band, double top_y, double z0_ohms) {
  // The plot is 380 wide and 220 high. The 60 units left under it hold the tick labels at bottom +
  // 18 and the caption at bottom + 38.
  const double left = 70, right = 450, top = top_y + 20, bottom = top_y + row_height - 60;
  const Curve& curve = band.nested.swr_curve;
  // Up to 3, or 1 above the nested curve's lowest point where that lies higher, so that a feed
  // far from the line's impedance still shows its dip.
  double lowest = 3.0;
  for (const CurvePoint& point : curve) lowest = std::min(lowest, point.y);
  const double ceiling = std::min(6.0, std::max(3.0, std::ceil(lowest * 2.0) / 2.0 + 1.0));
  // An empty curve has no front or back to read, so the axis falls back to 0 to 1 MHz and the grid
  // can still be drawn.
  const double low = curve.empty() ? 0.0 : curve.front().x;
  const double high = curve.empty() ? 1.0 : curve.back().x;
  const auto x_of = [&](double mhz) { return left + (mhz - low) / (high - low) * (right - left); };
  // SWR 1 lies on the bottom edge and the ceiling on the top one: with a ceiling of 3, SWR 2 is
  // drawn 110 units up, halfway. Higher values run flat along the top edge, and infinite ones are
  // pinned there because a points list must hold plain numbers.
  const auto y_of = [&](double swr_value) {
    const double value = std::isfinite(swr_value) ? swr_value : ceiling;
    return bottom - (std::min(value, ceiling) - 1.0) / (ceiling - 1.0) * (bottom - top);
  };
  std::string svg;
  for (double value = 1.0; value <= ceiling + 1e-9; value += 0.5) {
    svg += line(left, y_of(value), right, y_of(value), "stroke=\"#ddd\"");
    svg += text(left - 8, y_of(value) + 4, "end", fixed(value, 1));
  }
  // Five ticks make four equal steps: 14.0 to 14.4 MHz is labelled every 0.1 MHz.
  for (int tick = 0; tick <= 4; ++tick) {
    const double mhz = low + (high - low) * tick / 4;
    svg += line(x_of(mhz), top, x_of(mhz), bottom, "stroke=\"#ddd\"");
    svg += text(x_of(mhz), bottom + 18, "middle", fixed(mhz, 3));
  }
  svg += line(left, y_of(2.0), right, y_of(2.0), "stroke=\"#c00\" stroke-dasharray=\"6 4\"");
  svg += line(x_of(band.nested.frequency_mhz), top, x_of(band.nested.frequency_mhz), bottom,
              "stroke=\"#888\" stroke-dasharray=\"2 3\"");
  // SVG paints in document order, so the dashed curve goes first and the solid one stays visible
  // where they overlap. Both use the axes taken from the nested curve.
  for (const bool alone : {true, false}) {
    const Curve& drawn = alone ? band.alone.swr_curve : curve;
    svg += std::string("<polyline fill=\"none\" stroke=\"") +
           (alone ? alone_colour : nested_colour) + "\" stroke-width=\"2.2\"" + dash(alone) +
           " points=\"";
    for (const CurvePoint& point : drawn)
      svg += fixed(x_of(point.x), 1) + "," + fixed(y_of(point.y), 1) + " ";
    svg += "\"/>\n";
  }
  svg +=
      text((left + right) / 2, bottom + 38, "middle", "MHz; SWR on " + fixed(z0_ohms, 0) + " ohms");
  return svg;
}

// The polar pattern: dB below the nested band's maximum on rings 10 dB apart, 40 dB at the
// centre; the front up for an azimuth cut, to the right for an elevation cut.
std::string pattern_panel(const MultibandPlotBand& band, double top_y) {
  const double cx = 720, cy = top_y + row_height / 2 - 20, radius = 110, range_db = 40.0;
  // The reference is taken from the nested cut alone, so both patterns share one scale and their
  // gains can be compared. Where the loops alone have more gain, they are held on the outer ring.
  double maximum = -1e9;
  for (const CurvePoint& point : band.nested.main_cut) maximum = std::max(maximum, point.y);
  const bool azimuth = band.nested.main_cut_is_azimuth;
  const auto point_at = [&](double angle_deg, double gain) {
    // A gain 10 dB below the maximum gives 110 * 30 / 40 = 82.5 units; 40 dB or more below it
    // falls on the centre.
    const double r = radius * std::clamp((gain - maximum + range_db) / range_db, 0.0, 1.0);
    const double a = angle_deg * M_PI / 180.0;
    // SVG's y grows downwards, hence the subtraction: 0 degrees points up in azimuth, and in
    // elevation 0 points right and 90 up.
    if (azimuth) return std::pair(cx + r * std::sin(a), cy - r * std::cos(a));
    return std::pair(cx + r * std::cos(a), cy - r * std::sin(a));
  };
  std::string svg = "<g fill=\"none\" stroke=\"#ddd\">\n";
  for (int ring = 1; ring <= 4; ++ring)
    svg += "<circle" + attribute("cx", cx) + attribute("cy", cy) +
           attribute("r", radius * ring / 4) + "/>\n";
  svg += "</g>\n";
  // Labels count from the outside in, unlike the circles above: ring 0 is the full radius at 0 dB,
  // ring 3 a quarter of it at -30 dB. The 12 units drop each label just inside its circle.
  for (int ring = 0; ring < 4; ++ring)
    svg += text(cx + 4, cy - radius * (4 - ring) / 4 + 12, "start",
                std::to_string(-10 * ring) + " dB", "font-size=\"10\" fill=\"#777\"");
  for (const bool alone : {true, false}) {
    const BandFigures& figures = alone ? band.alone : band.nested;
    svg += std::string("<polyline fill=\"none\" stroke=\"") +
           (alone ? alone_colour : nested_colour) + "\" stroke-width=\"2\"" + dash(alone) +
           " points=\"";
    for (const CurvePoint& point : figures.main_cut) {
      const auto [x, y] = point_at(point.x, point.y);
      svg += fixed(x, 1) + "," + fixed(y, 1) + " ";
    }
    svg += "\"/>\n";
  }
  svg += text(cx, cy + radius + 30, "middle",
              std::string(azimuth ? "Azimuth, front up" : "Elevation, front to the right") + " (" +
                  fixed(maximum, 1) + " dBi at 0 dB)");
  return svg;
}

}  // namespace

std::string multiband_svg(const std::vector<MultibandPlotBand>& bands, double z0_ohms) {
  // Three bands give 50 + 3 * 300 = 950 units.
  const double height = header + row_height * static_cast<double>(bands.size());
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"" + attribute("width", width) +
                    attribute("height", height) + " viewBox=\"0 0 " + fixed(width, 0) + " " +
                    fixed(height, 0) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += text(width / 2, 22, "middle",
              "Nested quad: each band in the whole antenna (solid) and its loops alone (dashed)",
              "font-size=\"15\" font-weight=\"bold\"");
  for (std::size_t b = 0; b < bands.size(); ++b) {
    const MultibandPlotBand& band = bands[b];
    const double top_y = header + row_height * static_cast<double>(b);
    svg += text(width / 2, top_y + 8, "middle",
                fixed(band.nested.frequency_mhz, 3) + " MHz: " + fixed(band.nested.gain_dbi, 1) +
                    " dBi, F/B " + fixed(band.nested.front_to_back_db, 1) + " dB, SWR " +
                    (std::isfinite(band.nested.swr) ? fixed(band.nested.swr, 2) : "inf"),
                "font-size=\"13\" font-weight=\"bold\"");
    svg += swr_panel(band, top_y, z0_ohms);
    svg += pattern_panel(band, top_y);
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace quadcalc
