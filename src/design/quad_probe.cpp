/*
 * Turns a list of quad variants into one engine run and gives back one sweep per variant. Both
 * probes reduce a variant to the text of its deck structure and its segment count, empty where the
 * model refuses it; probe_structures sends the filled ones to the engine and puts each result back
 * at its variant's place. The returned functions hold the engine by reference and copy the rest,
 * so the engine must outlive them.
 */
#include "design/quad_probe.hpp"

#include <string>
#include <utility>

#include "design/antenna.hpp"

namespace quadcalc {

namespace {

// The variants' structures (none where a variant cannot be modelled), each one probe job of
// the front and the back at the frequencies, run at once.
Outcome<std::vector<ProbeSweep>> probe_structures(
    NecEngine& engine, const std::vector<std::optional<std::pair<std::string, int>>>& structures,
    const SampleRound& frequencies, const ModelOptions& options) {
  const bool over_ground = options.height_m.has_value();
  // point_cost gets the same flag for a perfect ground as for free space.
  const bool lossy = over_ground && options.ground != GroundKind::perfect;
  std::vector<ProbeRequest> requests;
  // Request k belongs to variant modelled[k]: with variants 0 and 2 modelled and 1 refused it
  // holds {0, 2}, so result 1 lands in sweeps[2] and sweeps[1] stays empty.
  std::vector<std::size_t> modelled;
  for (std::size_t i = 0; i < structures.size(); ++i) {
    if (!structures[i]) continue;
    requests.push_back({structures[i]->first,
                        {frequencies, {front_and_back_cut(over_ground)}},
                        point_cost(structures[i]->second, lossy),
                        "variants",
                        "variant-" + std::to_string(i)});
    modelled.push_back(i);
  }
  const auto evaluated = evaluate(engine, std::move(requests));
  if (!evaluated) return evaluated.failure();
  std::vector<ProbeSweep> sweeps(structures.size());
  for (std::size_t k = 0; k < modelled.size(); ++k) {
    std::vector<PointFigures> figures = (*evaluated)[k];
    // A result with too few or too many points leaves its variant empty, as a refused one is,
    // since figures are paired with frequencies by position.
    if (static_cast<int>(figures.size()) != frequencies.count) continue;
    for (int f = 0; f < frequencies.count; ++f)
      figures[static_cast<std::size_t>(f)].frequency_mhz =
          sample_at(frequencies.first, frequencies.step, f);
    sweeps[modelled[k]] = std::move(figures);
  }
  return sweeps;
}

}  // namespace

QuadProbe engine_probe(NecEngine& engine, const ModelOptions& options) {
  return [&engine, options](const std::vector<QuadDimensions>& variants,
                            const SampleRound& frequencies) {
    std::vector<std::optional<std::pair<std::string, int>>> structures;
    for (const QuadDimensions& variant : variants) {
      const Outcome<QuadDeck> deck = make_nec_deck(variant, options);
      structures.push_back(deck ? std::optional(std::pair{deck->structure, deck->total_segments})
                                : std::nullopt);
    }
    return probe_structures(engine, structures, frequencies, options);
  };
}

QuadDimensions band_dimensions(const NestedQuad& quad, std::size_t band) {
  return {quad.bands[band].frequency_mhz, quad.bands[band].loop_cm, quad.spacing_cm};
}

QuadProbe nested_probe(NecEngine& engine, const NestedBandModel& antenna) {
  return [&engine, antenna](const std::vector<QuadDimensions>& variants,
                            const SampleRound& frequencies) {
    std::vector<std::optional<std::pair<std::string, int>>> structures;
    for (const QuadDimensions& variant : variants) {
      // Each variant starts from a fresh copy, so no lengths carry over from the one before; the
      // new spacings apply to every band, while the other bands keep their loops.
      NestedQuad quad = antenna.quad;
      quad.bands[antenna.band].loop_cm = variant.loop_cm;
      quad.spacing_cm = variant.spacing_cm;
      const Outcome<NestedModel> model = nested_model(quad, antenna.options, antenna.segment_m);
      if (!model) {
        structures.emplace_back();
        continue;
      }
      const Outcome<std::string> structure = antenna_structure(nested_antenna(
          quad, *model, antenna.options, antenna.band, antenna.idle, antenna.z0_ohms));
      structures.push_back(structure ? std::optional(std::pair{*structure, model->total_segments})
                                     : std::nullopt);
    }
    return probe_structures(engine, structures, frequencies, antenna.options);
  };
}

}  // namespace quadcalc
