// The check's figures read from its runs, with the advice and the warnings they lead to.
#include <algorithm>
#include <cmath>

#include "design/check_parts.hpp"
#include "nec/cards.hpp"

namespace quadcalc {

std::string model_description(const ModelOptions& options, const QuadDeck& deck) {
  std::string text = std::string(loop_shape_name(options.shape)) + " loops";
  text += ", wire " + fixed(options.wire_diameter_mm, options.wire_diameter_mm < 10 ? 1 : 0) +
          " mm" + wire_kind_text(options.wire) + ", ";
  if (!options.height_m) {
    text += "free space";
  } else {
    text += "boom " + fixed(*options.height_m, 1) + " m over " +
            std::string(ground_name(options.ground)) + " ground";
    if (options.ground != GroundKind::perfect)
      text += options.fast_ground ? " (reflection coefficients)" : " (Sommerfeld)";
  }
  text += ", " + std::to_string(deck.segments_per_side) + " segments a side, " +
          std::to_string(deck.total_segments) + " in all";
  return text;
}

namespace {

// At the design frequency over ground: the elevation cut to the front, and the azimuth at its
// take-off angle.
void over_ground_figures(CheckFigures& figures, const FrequencyResult& design,
                         const std::optional<NecOutput>& azimuth_output) {
  const Curve elevation = theta_cut(design.patterns[0], 0.0);
  const Forward forward = forward_of(design.patterns[0]);
  figures.gain_dbi = forward.gain_dbi;
  figures.front_to_back_db = forward.front_to_back_db;
  figures.takeoff_deg = 90.0 - forward.peak_theta_deg;
  figures.elevation_beamwidth_deg = beamwidth(elevation);
  // Seen from the front: 0 the forward horizon, 90 the zenith, 180 the horizon behind.
  for (const auto& point : elevation) figures.main_cut.push_back({90.0 - point.x, point.y});
  std::reverse(figures.main_cut.begin(), figures.main_cut.end());
  figures.main_cut_is_azimuth = false;
  // The lobes to the front, up to the zenith: the highest other than the main one, when it is
  // nearly as strong.
  Curve front;
  for (const auto& point : figures.main_cut)
    if (point.x <= 90.0) front.push_back(point);
  std::optional<CurvePoint> second;
  for (const std::size_t i : local_maxima(front)) {
    const CurvePoint lobe = vertex_at(front, i);
    if (front[i].y >= forward.gain_dbi) continue;  // the main lobe
    if (lobe.y >= forward.gain_dbi - second_lobe_db && (!second || lobe.y > second->y))
      second = lobe;
  }
  figures.second_lobe = second;
  if (!azimuth_output) return;
  const Curve azimuth = phi_cut(azimuth_output->frequencies.front().patterns[0]);
  figures.azimuth_beamwidth_deg = beamwidth(azimuth);
}

// In free space: the azimuth in the plane of the boom, and the vertical plane through it.
void free_space_figures(CheckFigures& figures, const FrequencyResult& design) {
  const Curve azimuth = phi_cut(design.patterns[0]);
  const Curve vertical = theta_cut(design.patterns[1], 0.0);
  figures.gain_dbi = value_at(azimuth, 0.0).value_or(azimuth.front().y);
  figures.front_to_back_db = figures.gain_dbi - value_at(azimuth, 180.0).value_or(0.0);
  figures.azimuth_beamwidth_deg = beamwidth(azimuth);
  figures.elevation_beamwidth_deg = beamwidth(vertical);
  figures.main_cut = azimuth;
}

void sweep_figures(CheckFigures& figures, const NecOutput& sweep, double z0_ohms) {
  // The table's quad as it is, fed directly: the match is for the advised driver.
  Curve swr_curve, front_to_back_curve;
  for (const auto& result : sweep.frequencies) {
    const Forward forward = forward_of(result.patterns[0]);
    figures.sweep.push_back(
        {result.frequency_mhz, *result.feed_impedance, forward.gain_dbi, forward.front_to_back_db});
    swr_curve.push_back({result.frequency_mhz, swr(*result.feed_impedance, z0_ohms)});
    front_to_back_curve.push_back({result.frequency_mhz, forward.front_to_back_db});
  }
  const auto by_y = [](const CurvePoint& a, const CurvePoint& b) { return a.y < b.y; };
  figures.lowest_swr = *std::min_element(swr_curve.begin(), swr_curve.end(), by_y);
  figures.highest_swr = *std::max_element(swr_curve.begin(), swr_curve.end(), by_y);
  figures.swr_band = band_at_most(swr_curve, swr_band_limit);
  figures.front_to_back_band = band_at_least(front_to_back_curve, front_to_back_band_limit);
}

// Where it is tuned: the wide search's coarse steps, with the sweep's fine ones where they
// overlap, so that a resonance inside the sweep is read from the finer samples; the front to
// back also from the runs that refined its peaks.
void tuning_figures(CheckFigures& figures, const CheckOutputs& outputs) {
  Curve reactance;
  for (const auto* result : merged_results({&outputs.search, &outputs.sweep}))
    reactance.push_back({result->frequency_mhz, result->feed_impedance->imag()});
  figures.feed_resonance_mhz = zero_crossing(reactance, figures.frequency_mhz);
  std::vector<const NecOutput*> front_to_back = {&outputs.search, &outputs.sweep};
  for (const NecOutput& peak_run : outputs.peaks) front_to_back.push_back(&peak_run);
  figures.best_front_to_back = peak(front_to_back_curve(front_to_back));
  if (!outputs.bare_search || !figures.feed_resonance_mhz) return;
  Curve bare;
  for (const auto& result : outputs.bare_search->frequencies)
    if (result.feed_impedance)
      bare.push_back({result.frequency_mhz, result.feed_impedance->imag()});
  if (const auto bare_mhz = zero_crossing(bare, figures.frequency_mhz))
    figures.insulation_shift = *figures.feed_resonance_mhz / *bare_mhz - 1.0;
}

void loop_figures(CheckFigures& figures, const std::vector<NecOutput>& loops) {
  for (std::size_t i = 0; i < loops.size(); ++i) {
    Curve alone;
    for (const auto& result : loops[i].frequencies)
      alone.push_back({result.frequency_mhz, result.feed_impedance->imag()});
    LoopResonance loop{element_label(i), zero_crossing(alone, figures.frequency_mhz)};
    if (!loop.frequency_mhz && !alone.empty()) {
      // A loop is capacitive below its resonance and inductive above it.
      const auto by_y = [](const CurvePoint& a, const CurvePoint& b) { return a.y < b.y; };
      loop.above_search = std::max_element(alone.begin(), alone.end(), by_y)->y < 0.0;
      loop.below_search = std::min_element(alone.begin(), alone.end(), by_y)->y > 0.0;
    }
    figures.loops.push_back(loop);
  }
}

void advice_figures(CheckFigures& figures, const CheckOutputs& outputs) {
  figures.cut_resolution_cm = outputs.cut_resolution_cm;
  if (outputs.reflector_factor)
    figures.advised_reflector_cm = cut_length_cm(
        figures.table_reflector_cm * *outputs.reflector_factor, figures.cut_resolution_cm);
  if (outputs.advised && !outputs.advised->frequencies.empty()) {
    const FrequencyResult& both = outputs.advised->frequencies.front();
    Forward forward;
    if (!both.patterns.empty()) forward = forward_of(both.patterns[0]);
    figures.with_advice = AdvisedFigures{both.feed_impedance.value_or(0.0), forward.gain_dbi,
                                         forward.front_to_back_db};
  }
  if (!outputs.driver_cut) {
    figures.match = design_match(figures.feed, figures.frequency_mhz, figures.line);
    return;
  }
  figures.advised_driver_cm = cut_length_cm(figures.table_driver_cm * outputs.driver_cut->factor,
                                            figures.cut_resolution_cm);
  figures.advised_feed = outputs.driver_cut->feed;
  figures.match = design_match(figures.advised_feed, figures.frequency_mhz, figures.line);
}

// Loops next to each other that the table's whole centimetres have made the same length.
void equal_loop_warnings(CheckFigures& figures, const QuadDimensions& quad) {
  const std::vector<double>& loops = quad.loop_cm;
  for (std::size_t first = 0; first < loops.size();) {
    std::size_t last = first;
    while (last + 1 < loops.size() && loops[last + 1] == loops[first]) ++last;
    if (last > first)
      figures.warnings.push_back(element_label(first) + (last == first + 1 ? " and " : " to ") +
                                 element_label(last) + " are all " + fixed(loops[first], 0) +
                                 " cm: whole centimetres are too coarse to tell them apart");
    first = last + 1;
  }
}

void warnings(CheckFigures& figures, const QuadDimensions& quad) {
  const double off = figures.best_front_to_back.x / figures.frequency_mhz - 1.0;
  if (std::abs(off) > off_frequency_fraction)
    figures.warnings.push_back("The best front to back is " + fixed(std::abs(off) * 100.0, 1) +
                               " % " + (off > 0 ? "above" : "below") +
                               " the design frequency, at " +
                               fixed(figures.best_front_to_back.x, 3) + " MHz");
  equal_loop_warnings(figures, quad);
}

}  // namespace

CheckFigures check_figures(const Model& model, const CheckOutputs& outputs, const FeedLine& line) {
  CheckFigures figures;
  figures.frequency_mhz = model.quad.frequency_mhz;
  figures.elements = static_cast<int>(model.quad.loop_cm.size());
  figures.model = model_description(model.options, model.deck);
  figures.line = line;
  figures.wire = model.options.wire;
  figures.span_fraction = model.options.sweep_fraction;
  figures.search_fraction = search_fraction;
  figures.table_driver_cm = model.quad.loop_cm[driver_index(model.quad)];
  if (model.quad.loop_cm.size() > 1) figures.table_reflector_cm = model.quad.loop_cm[0];
  figures.loops_in_free_space = over_ground(model);

  const FrequencyResult& design = outputs.pattern.frequencies.front();
  figures.feed = *design.feed_impedance;
  figures.efficiency = design.efficiency;
  if (over_ground(model)) {
    over_ground_figures(figures, design, outputs.azimuth);
  } else {
    free_space_figures(figures, design);
  }
  sweep_figures(figures, outputs.sweep, line.z0_ohms);
  tuning_figures(figures, outputs);
  loop_figures(figures, outputs.loops);
  advice_figures(figures, outputs);
  warnings(figures, model.quad);
  return figures;
}

}  // namespace quadcalc
