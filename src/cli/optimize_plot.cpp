// The optimizer's picture: the table's design and the optimized one, their SWR with their own
// match on the left, their main pattern cuts on the right.
#include <algorithm>
#include <cmath>

#include "cli/optimize.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

constexpr double pi = 3.14159265358979323846;
// Captions, curves and legend all take their colours from this pair, so a change here keeps them
// matched.
constexpr const char* table_colour = "#999999";
constexpr const char* optimized_colour = "#0055aa";

// The style goes into the tag as it is, so it must be complete SVG attributes, such as
// stroke="#ddd".
std::string line(double x1, double y1, double x2, double y2, const std::string& style) {
  return "<line x1=\"" + fixed(x1, 1) + "\" y1=\"" + fixed(y1, 1) + "\" x2=\"" + fixed(x2, 1) +
         "\" y2=\"" + fixed(y2, 1) + "\" " + style + "/>\n";
}

// The words are placed as markup: a literal < or & would have to come already written as an
// entity.
std::string text(double x, double y, const std::string& anchor, const std::string& words) {
  return "<text x=\"" + fixed(x, 1) + "\" y=\"" + fixed(y, 1) + "\" text-anchor=\"" + anchor +
         "\">" + words + "</text>\n";
}

// SVG fills a polyline by default, hence fill="none": without it each curve would become a black
// area.
std::string polyline(const std::vector<std::pair<double, double>>& points, const char* colour,
                     bool dashed) {
  std::string svg = "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
                    "\" stroke-width=\"2.5\"" + (dashed ? " stroke-dasharray=\"7 4\"" : "") +
                    " points=\"";
  for (const auto& [x, y] : points) svg += fixed(x, 1) + "," + fixed(y, 1) + " ";
  return svg + "\"/>\n";
}

std::string summary(const char* name, const CheckFigures& f) {
  return std::string(name) + ": " + fixed(f.gain_dbi, 1) + " dBi, F/B " +
         fixed(f.front_to_back_db, 1) + " dB, feed " + fixed(f.feed.real(), 1) +
         (f.feed.imag() < 0 ? " - j" : " + j") + fixed(std::abs(f.feed.imag()), 1) + " ohms";
}

}  // namespace

// Elements are painted in the order they are appended, so grids come before curves. The title, the
// frequency axis, the line impedance and the cut's plane come from the optimized design alone;
// both designs must therefore be for the same frequency, line and plane.
std::string optimize_svg(const CheckFigures& table, const CheckFigures& optimized) {
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"500\" "
      "viewBox=\"0 0 960 500\" font-family=\"sans-serif\" font-size=\"13\">\n"
      "<rect width=\"960\" height=\"500\" fill=\"white\"/>\n";
  svg += "<text x=\"480\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
         std::to_string(optimized.elements) + "-element quad for " +
         fixed(optimized.frequency_mhz, 3) +
         " MHz: the table's design and the optimized one</text>\n";
  svg += "<text x=\"480\" y=\"46\" text-anchor=\"middle\" fill=\"" + std::string(table_colour) +
         "\">" + summary("table", table) + "</text>\n";
  svg += "<text x=\"480\" y=\"64\" text-anchor=\"middle\" fill=\"" + std::string(optimized_colour) +
         "\">" + summary("optimized", optimized) + "</text>\n";

  // The SWR through each design's own match: frequency across, SWR up to 3, 2:1 dashed red.
  const Curve table_curve = matched_swr_curve(table),
              optimized_curve = matched_swr_curve(optimized);
  // The plot's box in pixels; SVG's y grows downwards, so bottom is the larger number.
  const double left = 70, right = 470, top_y = 90, bottom = 430, top = 3.0;
  // The optimized curve sets the axis for both designs. It must not be empty, and its ends must
  // differ, since x_of divides by their distance.
  const double low = optimized_curve.front().x, high = optimized_curve.back().x;
  const auto x_of = [&](double mhz) { return left + (mhz - low) / (high - low) * (right - left); };
  // SWR 1 lies at 430, 2 at 260 and 3 at 90. Higher values run flat along the top edge, and
  // infinity or NaN is drawn there too, so no such number reaches the SVG.
  const auto y_of = [&](double value) {
    return bottom - (std::min(std::isfinite(value) ? value : top, top) - 1.0) / (top - 1.0) *
                        (bottom - top_y);
  };
  // The small margin keeps the line at the top value even if a changed step adds up with rounding.
  for (double value = 1.0; value <= top + 1e-9; value += 0.5) {
    svg += line(left, y_of(value), right, y_of(value), "stroke=\"#ddd\"");
    svg += text(left - 8, y_of(value) + 4, "end", fixed(value, 1));
  }
  for (int tick = 0; tick <= 4; ++tick) {
    const double mhz = low + (high - low) * tick / 4;
    svg += line(x_of(mhz), top_y, x_of(mhz), bottom, "stroke=\"#ddd\"");
    svg += text(x_of(mhz), bottom + 18, "middle", fixed(mhz, 3));
  }
  svg += text((left + right) / 2, bottom + 40, "middle",
              "MHz; SWR on " + fixed(optimized.line.z0_ohms, 0) + " ohms with each design's match");
  svg += line(left, y_of(2.0), right, y_of(2.0), "stroke=\"#c00\" stroke-dasharray=\"6 4\"");
  svg += line(x_of(optimized.frequency_mhz), top_y, x_of(optimized.frequency_mhz), bottom,
              "stroke=\"#888\" stroke-dasharray=\"2 3\"");
  // The table's curve goes first, so that the optimized one lies on top where they meet. The
  // pointer tells which of the two is being drawn.
  for (const auto* curve : {&table_curve, &optimized_curve}) {
    std::vector<std::pair<double, double>> points;
    for (const auto& p : *curve) points.push_back({x_of(p.x), y_of(p.y)});
    const bool is_table = curve == &table_curve;
    svg += polyline(points, is_table ? table_colour : optimized_colour, is_table);
  }

  // The main cuts in dB below the optimized design's maximum, rings 10 dB apart, 40 at the
  // centre; the front to the right.
  const double cx = 720, cy = 260, radius = 165, range_db = 40.0;
  // The radii are 165, 123.75, 82.5 and 41.25; a fifth ring, at 40 dB, would shrink to the centre
  // point.
  for (int ring = 0; ring < 4; ++ring) {
    const double r = radius * (1.0 - ring * 10.0 / range_db);
    svg += "<circle cx=\"" + fixed(cx, 1) + "\" cy=\"" + fixed(cy, 1) + "\" r=\"" + fixed(r, 1) +
           "\" fill=\"none\" stroke=\"#ddd\"/>\n";
    std::string label = "-";
    label += std::to_string(ring * 10);
    svg += text(cx + 4, cy - r + 14, "start", ring == 0 ? std::string("0 dB") : label);
  }
  svg += line(cx - radius, cy, cx + radius, cy, "stroke=\"#ddd\"");
  svg += line(cx, cy - radius, cx, cy + radius, "stroke=\"#ddd\"");
  // One reference for both designs, the largest value in either cut, keeps their difference in
  // gain visible and both traces inside the outer ring.
  double peak = -1e9;
  for (const auto* f : {&table, &optimized})
    for (const auto& p : f->main_cut) peak = std::max(peak, p.y);
  for (const auto* f : {&table, &optimized}) {
    std::vector<std::pair<double, double>> points;
    for (const auto& p : f->main_cut) {
      // A point 10 dB down lies at radius 123.75. At 40 dB or more the radius stops at 0, as a
      // negative one would show the point on the opposite side.
      const double r = radius * std::max(0.0, 1.0 - (peak - p.y) / range_db);
      // Angles are in degrees, 0 to the right; the sine is subtracted so that positive angles go
      // up the picture.
      points.push_back({cx + r * std::cos(p.x * pi / 180.0), cy - r * std::sin(p.x * pi / 180.0)});
    }
    const bool is_table = f == &table;
    svg += polyline(points, is_table ? table_colour : optimized_colour, is_table);
  }
  svg += text(cx, bottom + 40, "middle",
              std::string(optimized.main_cut_is_azimuth ? "azimuth" : "elevation") +
                  ", dB below the maximum; front to the right");
  svg += line(
      520, 480, 550, 480,
      "stroke=\"" + std::string(table_colour) + "\" stroke-width=\"2.5\" stroke-dasharray=\"7 4\"");
  svg += text(556, 484, "start", "table");
  svg += line(620, 480, 650, 480,
              "stroke=\"" + std::string(optimized_colour) + "\" stroke-width=\"2.5\"");
  svg += text(656, 484, "start", "optimized");
  return svg + "</svg>\n";
}

}  // namespace quadcalc
