/*
 * Turns antenna probes into engine jobs and their output into figures. evaluate hands the requests
 * to run_probes, which builds each job with probe_job, runs them together and puts the outputs
 * back in the order asked; point_figures then reads each frequency, with forward_of supplying the
 * gain and front to back. A failure of the engine passes up unchanged in place of the results.
 */
#include "design/evaluation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quadcalc {

bool same_angle(double a, double b) {
  return std::abs(a - b) < 0.01;
}

PatternCut front_and_back_cut(bool over_ground, bool coarse) {
  if (!over_ground) return {1, 2, 90, 0, 0, 180};
  // Both grids end on the horizon: 45 steps of 2 degrees or 90 steps of 1 make 90.
  return coarse ? PatternCut{46, 2, 0, 0, 2, 180} : PatternCut{91, 2, 0, 0, 1, 180};
}

PatternCut front_and_back_at(double theta_deg) {
  return {1, 2, theta_deg, 0, 0, 180};
}

Probe probe_around(double centre_mhz, double fraction, int points, std::vector<PatternCut> cuts) {
  const double first = centre_mhz * (1.0 - fraction);
  // The span is shared among points - 1 gaps, and a single point has none to divide by. For 100
  // MHz, a fraction of 0.02 and 5 points, the run starts at 98 with a step of 1 and ends at 102.
  const double step = points > 1 ? 2.0 * centre_mhz * fraction / (points - 1) : 0.0;
  return {{first, step, points}, std::move(cuts)};
}

double point_cost(int total_segments, bool lossy_ground) {
  constexpr double lossy_ground_cost = 4.0;
  const auto segments = static_cast<double>(total_segments);
  // 200 segments cost 40000, or 160000 over lossy ground.
  return segments * segments * (lossy_ground ? lossy_ground_cost : 1.0);
}

NecJob probe_job(std::string structure, const Probe& probe, double cost, JobLabel label) {
  NecJob job;
  job.sweep = std::move(label.sweep);
  job.name = std::move(label.name);
  job.tag = std::move(label.tag);
  job.structure = std::move(structure);
  job.first_mhz = probe.frequencies.first;
  job.step_mhz = probe.frequencies.step;
  job.frequency_count = probe.frequencies.count;
  job.point_cost = cost;
  for (const PatternCut& cut : probe.cuts) job.pattern_cards.push_back(pattern_card(cut));
  return job;
}

Forward forward_of(const std::vector<PatternPoint>& pattern) {
  Curve front, back;
  for (const PatternPoint& point : pattern) {
    if (same_angle(point.phi_deg, 180.0)) back.push_back({point.theta_deg, point.gain_dbi});
    if (!same_angle(point.phi_deg, 0.0)) continue;
    if (point.theta_deg >= 0.0) front.push_back({point.theta_deg, point.gain_dbi});
    // Theta 0 is the zenith, which belongs to both halves, so that sample goes into front and back
    // alike.
    if (point.theta_deg <= 0.0) back.push_back({-point.theta_deg, point.gain_dbi});
  }
  // Folding negative thetas reverses their order, and value_at looks between adjacent samples, so
  // the back has to be sorted by theta first.
  std::stable_sort(back.begin(), back.end(), [](auto& a, auto& b) { return a.x < b.x; });
  Forward forward;
  if (front.empty()) return forward;
  const auto best =
      std::max_element(front.begin(), front.end(), [](auto& a, auto& b) { return a.y < b.y; });
  forward.theta_deg = best->x;
  forward.peak_theta_deg = vertex_at(front, static_cast<std::size_t>(best - front.begin())).x;
  forward.gain_dbi = best->y;
  // The back's own sample where there is one, else between its neighbours.
  const auto at = std::find_if(back.begin(), back.end(), [&](const CurvePoint& point) {
    return same_angle(point.x, best->x);
  });
  const auto behind = at != back.end() ? std::optional(at->y) : value_at(back, best->x);
  // Compares with the back at the front's own elevation, not with the back's strongest sample: 12
  // dBi ahead and -8 dBi behind give 20 dB.
  forward.front_to_back_db = behind ? best->y - *behind : 0.0;
  return forward;
}

PointFigures point_figures(const FrequencyResult& result) {
  PointFigures figures;
  figures.frequency_mhz = result.frequency_mhz;
  figures.feed = result.feed_impedance.value_or(std::complex<double>{});
  // Without a pattern the forward figures keep their defaults, while the frequency and the feed
  // are still reported.
  if (result.patterns.empty()) return figures;
  // Only the first pattern is read, so the cut holding the front and the back has to be the one
  // that yields it.
  const Forward forward = forward_of(result.patterns.front());
  figures.theta_deg = forward.theta_deg;
  figures.gain_dbi = forward.gain_dbi;
  figures.front_to_back_db = forward.front_to_back_db;
  return figures;
}

Outcome<std::vector<NecOutput>> run_probes(NecEngine& engine, std::vector<ProbeRequest> requests) {
  std::vector<NecJob> jobs;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    ProbeRequest& request = requests[i];
    // The request's position travels as the job's tag, by which its output is found again below.
    // The strings are moved out, so the requests are spent afterwards.
    jobs.push_back(probe_job(std::move(request.structure), request.probe, request.cost,
                             {std::move(request.sweep), std::move(request.name), i}));
  }
  Outcome<std::vector<NecRun>> runs = engine.run(std::move(jobs));
  if (!runs) return runs.failure();
  // Sized by the requests, so one that no run answers keeps an empty output and the others stay in
  // their places.
  std::vector<NecOutput> outputs(requests.size());
  for (NecRun& run : *runs)
    if (const std::size_t* index = tag_of<std::size_t>(run); index && *index < outputs.size())
      outputs[*index] = std::move(run.output);
  return outputs;
}

Outcome<std::vector<std::vector<PointFigures>>> evaluate(NecEngine& engine,
                                                         std::vector<ProbeRequest> requests) {
  const Outcome<std::vector<NecOutput>> outputs = run_probes(engine, std::move(requests));
  if (!outputs) return outputs.failure();
  std::vector<std::vector<PointFigures>> figures;
  for (const NecOutput& output : *outputs) {
    // Added before the frequencies are read, so an output without any still gets its own empty
    // list and the indexes match the requests.
    figures.emplace_back();
    for (const FrequencyResult& result : output.frequencies)
      figures.back().push_back(point_figures(result));
  }
  return figures;
}

}  // namespace quadcalc
