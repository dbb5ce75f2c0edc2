#include "design/quad_probe.hpp"

#include <string>

namespace quadcalc {

QuadProbe engine_probe(NecEngine& engine, const NecOptions& options) {
  return [&engine, options](const std::vector<QuadDimensions>& variants,
                            const SampleRound& frequencies) -> Outcome<std::vector<ProbeSweep>> {
    const bool over_ground = options.height_m.has_value();
    const bool lossy = over_ground && options.ground != GroundKind::perfect;
    std::vector<ProbeRequest> requests;
    std::vector<std::size_t> modelled;
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const Outcome<NecDeck> deck = make_nec_deck(variants[i], options);
      if (!deck) continue;
      requests.push_back({deck->structure,
                          {frequencies, {front_and_back_cut(over_ground)}},
                          point_cost(deck->total_segments, lossy),
                          "variants",
                          "variant-" + std::to_string(i)});
      modelled.push_back(i);
    }
    const auto evaluated = evaluate(engine, std::move(requests));
    if (!evaluated) return evaluated.failure();
    std::vector<ProbeSweep> sweeps(variants.size());
    for (std::size_t k = 0; k < modelled.size(); ++k) {
      std::vector<PointFigures> figures = (*evaluated)[k];
      if (static_cast<int>(figures.size()) != frequencies.count) continue;
      for (int f = 0; f < frequencies.count; ++f)
        figures[static_cast<std::size_t>(f)].frequency_mhz =
            sample_at(frequencies.first, frequencies.step, f);
      sweeps[modelled[k]] = std::move(figures);
    }
    return sweeps;
  };
}

}  // namespace quadcalc
