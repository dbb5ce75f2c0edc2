/*
 * Draws a checked design twice: as rows of characters and as an SVG. Both ways turn the sweep into
 * the same curve of frequency against SWR and take the same ceiling for its scale, so the terminal
 * and the picture agree on where the plot ends. Each drawing then maps values to rows or
 * coordinates with small lambdas built from that ceiling and the sweep's ends. The SVG is put
 * together by appending fragments to one string, and its two panels use absolute coordinates on
 * one shared canvas, so neither may stray into the other's half.
 */
#include "cli/plots.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "cli/report_text.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

namespace {

// Points keep the sweep's order, and the plots take the first and last as the ends of the
// frequency axis, so the sweep has to run from low to high. A y may be infinite; the code that
// uses the curve tests for that or clamps it.
Curve swr_curve(const CheckFigures& figures) {
  Curve curve;
  for (const auto& sample : figures.sweep)
    curve.push_back({sample.frequency_mhz, swr(sample.feed, figures.line.z0_ohms)});
  return curve;
}

// The SWR at the top of the plot: the curve's highest value rounded up to a half, at least
// 2:1 so that the 2:1 line shows, and at most 5:1, above which nothing matters.
double swr_ceiling(const Curve& curve) {
  // Starting from 2.0 also keeps top - 1 at 1 or more, which the scales divide by. Infinite
  // samples are passed over, or one of them would push the ceiling to 5 by itself. A highest value
  // of 2.3 gives 4.6, rounded up to 5, so the plot ends at 2.5.
  double highest = 2.0;
  for (const auto& point : curve)
    if (std::isfinite(point.y)) highest = std::max(highest, point.y);
  // A hair off, so that a curve topping out at 3 (give or take the last bit) ends at 3.
  return std::min(5.0, std::ceil(highest * 2.0 - 1e-9) / 2.0);
}

}  // namespace

std::string swr_text_plot(const CheckFigures& figures, int width, int height) {
  const Curve curve = swr_curve(figures);
  // One sample spans no frequency range, so there is nothing to spread over the columns; the
  // caller gets an empty string.
  if (curve.size() < 2 || height < 3) return {};
  const double top = swr_ceiling(curve);
  const std::string margin = "      ";  // "  3.0 " before the axis
  // The margin takes 6 characters and the axis bar one more, so a width of 72 leaves 65 columns.
  // The floor of 10 keeps the division by columns - 1 below valid, though a very small width is
  // then exceeded.
  const int columns = std::max(10, width - static_cast<int>(margin.size()) - 1);
  const double low = curve.front().x, high = curve.back().x;
  // Row 0 is the ceiling and the last row is an SWR of 1. With a top of 3 and 11 rows, an SWR of 2
  // lands on row (3 - 2) / 2 * 10 = 5.
  const auto row_of = [&](double value) {
    return static_cast<int>(std::lround((top - value) / (top - 1.0) * (height - 1)));
  };
  std::vector<std::string> rows(static_cast<std::size_t>(height),
                                std::string(static_cast<std::size_t>(columns), ' '));
  const int two_row = row_of(swr_band_limit);
  // The dots go in first, so that the curve overwrites them where the two meet.
  for (auto& c : rows[static_cast<std::size_t>(two_row)]) c = '.';
  for (int column = 0; column < columns; ++column) {
    // Dividing by columns - 1 puts the first column exactly on the low end and the last on the
    // high end.
    const double mhz = low + (high - low) * column / (columns - 1);
    const double value = value_at(curve, mhz).value_or(top);
    const bool above = value > top + 1e-9;
    // Values over the ceiling are sent to row 0 before row_of is called, because lround has no
    // meaningful result for infinity. They show as ^ instead of *, which tells a cut-off curve
    // from one that just touches the top.
    const int row = above ? 0 : std::clamp(row_of(value), 0, height - 1);
    rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = above ? '^' : '*';
  }
  std::string out;
  // Each whole SWR on the row nearest it, and the top; the dotted row stands for 2:1 whatever
  // value its place on the scale has.
  std::vector<std::string> labels(static_cast<std::size_t>(height));
  // Later labels replace earlier ones on the same row: the top first, then the whole steps, then
  // the limit of the dotted row, which therefore keeps its label even on a low plot where steps
  // collide.
  labels[0] = fixed(top, 1);
  for (double whole = 1.0; whole <= top + 1e-9; whole += 1.0)
    labels[static_cast<std::size_t>(std::clamp(row_of(whole), 0, height - 1))] = fixed(whole, 1);
  labels[static_cast<std::size_t>(two_row)] = fixed(swr_band_limit, 1);
  for (int row = 0; row < height; ++row) {
    const std::string& label = labels[static_cast<std::size_t>(row)];
    // The label is padded to 5 characters and followed by a blank and the bar. The subtraction is
    // unsigned, so a label must not be longer than 5; with the ceiling at 5 they have three, as in
    // "5.0".
    out += std::string(margin.size() - 1 - label.size(), ' ') + label + " |" +
           rows[static_cast<std::size_t>(row)] + "\n";
  }
  out += margin + "+" + std::string(static_cast<std::size_t>(columns), '-') + "\n";
  const std::string left = fixed(low, 3), right = fixed(high, 3) + " MHz";
  const std::string middle = fixed(figures.frequency_mhz, 3);
  // One longer than the plot, since it starts beneath the + of the axis. Each replace swaps a
  // stretch for a text of equal length, so the line's length stays put. The right end is written
  // last and wins any overlap.
  std::string axis(static_cast<std::size_t>(columns) + 1, ' ');
  axis.replace(0, left.size(), left);
  const auto centre = static_cast<std::size_t>(columns / 2) - middle.size() / 2;
  axis.replace(centre, middle.size(), middle);
  if (axis.size() >= right.size()) axis.replace(axis.size() - right.size(), right.size(), right);
  out += margin + axis + "\n";
  out += margin + "SWR on " + fixed(figures.line.z0_ohms, 0) + " ohms; ... is 2:1\n";
  return out;
}

namespace {

// The SWR curve: frequency across, SWR up, the 2:1 line dashed, in the picture's left half.
std::string swr_panel(const CheckFigures& figures) {
  std::string svg;
  const Curve curve = swr_curve(figures);
  const double left = 70, right = 470, top_y = 60, bottom = 400;
  const double top = swr_ceiling(curve);
  // An empty sweep gets a range of 0 to 1, so that x_of still has a width to divide by and the
  // grid can be drawn.
  const double low = curve.empty() ? 0 : curve.front().x;
  const double high = curve.empty() ? 1 : curve.back().x;
  const auto x_of = [&](double mhz) { return left + (mhz - low) / (high - low) * (right - left); };
  // SVG's y grows downwards, hence the subtraction from bottom. With a top of 3, an SWR of 2 lies
  // at 400 - 0.5 * 340 = 230. The min draws anything higher, infinity included, along the top
  // edge.
  const auto y_of = [&](double value) {
    return bottom - (std::min(value, top) - 1.0) / (top - 1.0) * (bottom - top_y);
  };
  svg += "<g stroke=\"#ccc\" stroke-width=\"1\">\n";
  // The small allowance keeps the last grid line when top itself is the final step. The labels
  // further down run through the same values.
  for (double value = 1.0; value <= top + 1e-9; value += 0.5)
    svg += "<line x1=\"" + fixed(left, 1) + "\" y1=\"" + fixed(y_of(value), 1) + "\" x2=\"" +
           fixed(right, 1) + "\" y2=\"" + fixed(y_of(value), 1) + "\"/>\n";
  for (int tick = 0; tick <= 4; ++tick) {
    const double x = left + (right - left) * tick / 4;
    svg += "<line x1=\"" + fixed(x, 1) + "\" y1=\"" + fixed(top_y, 1) + "\" x2=\"" + fixed(x, 1) +
           "\" y2=\"" + fixed(bottom, 1) + "\"/>\n";
  }
  svg += "</g>\n";
  for (double value = 1.0; value <= top + 1e-9; value += 0.5)
    svg += "<text x=\"" + fixed(left - 8, 1) + "\" y=\"" + fixed(y_of(value) + 4, 1) +
           "\" text-anchor=\"end\">" + fixed(value, 1) + "</text>\n";
  for (int tick = 0; tick <= 4; ++tick) {
    const double mhz = low + (high - low) * tick / 4;
    svg += "<text x=\"" + fixed(x_of(mhz), 1) + "\" y=\"" + fixed(bottom + 18, 1) +
           "\" text-anchor=\"middle\">" + fixed(mhz, 3) + "</text>\n";
  }
  svg += "<text x=\"" + fixed((left + right) / 2, 1) + "\" y=\"" + fixed(bottom + 40, 1) +
         "\" text-anchor=\"middle\">MHz</text>\n";
  svg += "<text x=\"" + fixed(left - 50, 1) + "\" y=\"" + fixed((top_y + bottom) / 2, 1) +
         "\" text-anchor=\"middle\" transform=\"rotate(-90 " + fixed(left - 50, 1) + " " +
         fixed((top_y + bottom) / 2, 1) + ")\">SWR on " + fixed(figures.line.z0_ohms, 0) +
         " ohms</text>\n";
  svg += "<line x1=\"" + fixed(left, 1) + "\" y1=\"" + fixed(y_of(2.0), 1) + "\" x2=\"" +
         fixed(right, 1) + "\" y2=\"" + fixed(y_of(2.0), 1) +
         "\" stroke=\"#c00\" stroke-dasharray=\"6 4\"/>\n";
  svg += "<polyline fill=\"none\" stroke=\"#0055aa\" stroke-width=\"2.5\" points=\"";
  for (const auto& point : curve)
    svg += fixed(x_of(point.x), 1) + "," + fixed(y_of(point.y), 1) + " ";
  svg += "\"/>\n";
  // Where the curve leaves the plot over the top: a red stretch along the top edge, and how
  // high it goes.
  for (std::size_t i = 0; i < curve.size();) {
    // Each pass takes one whole run of neighbouring samples over the ceiling. That happens only
    // where the ceiling is held at 5 or a sample is infinite, since any other finite value lies at
    // or under it.
    if (!(curve[i].y > top + 1e-9)) {
      ++i;
      continue;
    }
    std::size_t end = i;
    double highest = curve[i].y;
    while (end + 1 < curve.size() && curve[end + 1].y > top + 1e-9)
      highest = std::max(highest, curve[++end].y);
    // The edges where the lines between samples cross the top.
    const auto crossing_x = [&](std::size_t inside, std::size_t outside) {
      const CurvePoint a = curve[inside], b = curve[outside];
      if (!std::isfinite(b.y)) return b.x;
      return a.x + (top - a.y) * (b.x - a.x) / (b.y - a.y);
    };
    // A run that reaches an end of the sweep has no sample beyond it to interpolate with, so it
    // stops at its own outermost sample.
    const double from = i > 0 ? crossing_x(i - 1, i) : curve[i].x;
    const double to = end + 1 < curve.size() ? crossing_x(end + 1, end) : curve[end].x;
    svg += "<line x1=\"" + fixed(x_of(from), 1) + "\" y1=\"" + fixed(top_y, 1) + "\" x2=\"" +
           fixed(x_of(to), 1) + "\" y2=\"" + fixed(top_y, 1) +
           "\" stroke=\"#c00\" stroke-width=\"4\"/>\n";
    svg += "<text x=\"" + fixed(x_of((from + to) / 2), 1) + "\" y=\"" + fixed(top_y - 6, 1) +
           "\" text-anchor=\"middle\" fill=\"#c00\">above " + fixed(top, 1) + ", to " +
           (std::isfinite(highest) ? fixed(highest, 1) : std::string("inf")) + "</text>\n";
    // Sample end + 1 is within the plot or past the end, so the scan goes on from there and no run
    // is marked twice.
    i = end + 1;
  }
  svg += "<line x1=\"" + fixed(x_of(figures.frequency_mhz), 1) + "\" y1=\"" + fixed(top_y, 1) +
         "\" x2=\"" + fixed(x_of(figures.frequency_mhz), 1) + "\" y2=\"" + fixed(bottom, 1) +
         "\" stroke=\"#888\" stroke-dasharray=\"2 3\"/>\n";

  return svg;
}

// The polar pattern in the picture's right half: dB below the maximum on rings 10 dB apart,
// 40 dB at the centre.
std::string pattern_panel(const CheckFigures& figures) {
  std::string svg;
  const double bottom = 400;  // the SWR panel's, which the caption shares
  const double cx = 720, cy = 235, radius = 165, range_db = 40.0;
  double maximum = -1e9;
  for (const auto& point : figures.main_cut) maximum = std::max(maximum, point.y);
  // The radius is linear in dB: the maximum lies on the outer ring, 10 dB less at 0.75 * 165 =
  // 123.75, and whatever is 40 dB or more down is clamped to the centre instead of coming out on
  // the opposite side.
  const auto r_of = [&](double gain) {
    return radius * std::clamp((gain - maximum + range_db) / range_db, 0.0, 1.0);
  };
  // The front at the top; an elevation cut has the zenith there and the front to the right.
  const auto point_at = [&](double angle_deg, double r) {
    const double a = angle_deg * M_PI / 180.0;
    if (figures.main_cut_is_azimuth) return std::pair(cx + r * std::sin(a), cy - r * std::cos(a));
    return std::pair(cx + r * std::cos(a), cy - r * std::sin(a));
  };
  svg += "<g fill=\"none\" stroke=\"#ccc\">\n";
  for (int ring = 1; ring <= 4; ++ring)
    svg += "<circle cx=\"" + fixed(cx, 1) + "\" cy=\"" + fixed(cy, 1) + "\" r=\"" +
           fixed(radius * ring / 4, 1) + "\"/>\n";
  for (int spoke = 0; spoke < 360; spoke += 30) {
    const auto [x, y] = point_at(spoke, radius);
    svg += "<line x1=\"" + fixed(cx, 1) + "\" y1=\"" + fixed(cy, 1) + "\" x2=\"" + fixed(x, 1) +
           "\" y2=\"" + fixed(y, 1) + "\"/>\n";
  }
  svg += "</g>\n";
  for (int ring = 0; ring < 4; ++ring)
    svg += "<text x=\"" + fixed(cx + 4, 1) + "\" y=\"" +
           fixed(cy - radius * (4 - ring) / 4 + 14, 1) + "\" font-size=\"11\" fill=\"#777\">" +
           std::to_string(-10 * ring) + " dB</text>\n";
  svg +=
      "<polygon fill=\"#0055aa\" fill-opacity=\"0.15\" stroke=\"#0055aa\" stroke-width=\"2\" "
      "points=\"";
  for (const auto& point : figures.main_cut) {
    const auto [x, y] = point_at(point.x, r_of(point.y));
    svg += fixed(x, 1) + "," + fixed(y, 1) + " ";
  }
  // SVG closes a polygon from its last point to its first by itself. For an elevation cut the
  // centre is added, so that the closing edges pass through it.
  if (!figures.main_cut_is_azimuth) svg += fixed(cx, 1) + "," + fixed(cy, 1);
  svg += "\"/>\n";
  const std::string caption =
      figures.main_cut_is_azimuth
          ? "Azimuth pattern, front up (" + fixed(maximum, 1) + " dBi at 0 dB)"
          : "Elevation pattern, front to the right (" + fixed(maximum, 1) + " dBi at 0 dB)";
  svg += "<text x=\"" + fixed(cx, 1) + "\" y=\"" + fixed(bottom + 40, 1) +
         "\" text-anchor=\"middle\">" + caption + "</text>\n";
  return svg;
}

}  // namespace

int text_plot_width(std::optional<int> terminal_columns) {
  return std::clamp(terminal_columns.value_or(72), min_text_plot_width, max_text_plot_width);
}

std::string check_svg(const CheckFigures& figures) {
  // These two size only the white backdrop. The opening tag, the title's x of 480 and the panels'
  // coordinates hold the same canvas as literals, so a change of size has to be made in all of
  // them.
  constexpr double width = 960, height = 460;
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"460\" "
      "viewBox=\"0 0 960 460\" font-family=\"sans-serif\" font-size=\"13\">\n";
  svg += "<rect width=\"" + fixed(width, 0) + "\" height=\"" + fixed(height, 0) +
         "\" fill=\"white\"/>\n";
  svg += "<text x=\"480\" y=\"24\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\">" +
         std::to_string(figures.elements) + "-element quad for " + fixed(figures.frequency_mhz, 3) +
         " MHz: " + fixed(figures.gain_dbi, 1) + " dBi, F/B " + fixed(figures.front_to_back_db, 1) +
         " dB, feed " + impedance_text(figures.feed) + " ohms</text>\n";

  svg += swr_panel(figures);
  svg += pattern_panel(figures);
  svg += "</svg>\n";
  return svg;
}

}  // namespace quadcalc
