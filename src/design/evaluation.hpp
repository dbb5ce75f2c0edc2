// The one evaluation of an antenna: a probe (frequencies, pattern cuts) of its structure is one
// job, and the figures are read from the job's output one way, with one convention for what a
// run cannot give. The check, the optimizer and multiband all evaluate through it.
#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "design/curves.hpp"
#include "nec/cards.hpp"
#include "nec/engine.hpp"
#include "nec/outcome.hpp"

namespace quadcalc {

// The report's sweep: this many frequencies over the span.
inline constexpr int sweep_points = 41;
// The bands the reports give: where the SWR is at most this, the front to back at least that.
inline constexpr double swr_band_limit = 2.0;
inline constexpr double front_to_back_band_limit = 20.0;

// Angles nec2c prints to the hundredth of a degree are the same within this.
bool same_angle(double a, double b);

// The front (phi 0) and the back (phi 180): in free space along the boom; over ground at every
// elevation from the zenith to the horizon, a degree apart, or two degrees apart when coarse.
PatternCut front_and_back_cut(bool over_ground, bool coarse = false);
// The front and the back at one elevation (theta from the zenith).
PatternCut front_and_back_at(double theta_deg);

// What to run: frequencies, and the pattern cuts at each (see NecJob for which cut runs where).
struct Probe {
  SampleRound frequencies;
  std::vector<PatternCut> cuts;
};

// points frequencies from centre (1 - fraction) to centre (1 + fraction); one is the centre.
Probe probe_around(double centre_mhz, double fraction, int points, std::vector<PatternCut> cuts);

// The relative cost of one frequency of a structure: its segments squared, about four times
// as much over a lossy ground, whose fields nec2c computes too.
double point_cost(int total_segments, bool lossy_ground = false);

// What names a job: the progress line's sweep, the files' name and the client's tag.
struct JobLabel {
  std::string sweep;
  std::string name;
  JobTag tag;
};

// The one job builder: a structure (antenna_structure's text) and a probe of it.
NecJob probe_job(std::string structure, const Probe& probe, double cost, JobLabel label);

// The forward figures of a pattern: the forward maximum among phi 0's samples (a cut through
// phi 0 reaching behind with negative theta counts theta -t as theta t at phi 180), against
// the back at the same elevation. What the pattern cannot give reads as nothing: without a
// front sample the gain and the front to back are 0 dB and theta 90; without a back sample
// there the front to back is 0 dB.
struct Forward {
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
  double theta_deg = 90.0;       // of the best sample
  double peak_theta_deg = 90.0;  // the top of the parabola through it and its two neighbours
};
Forward forward_of(const std::vector<PatternPoint>& pattern);

// One frequency's figures: the feed (0 ohms where the run gives none) and the forward figures
// of its first pattern.
struct PointFigures {
  double frequency_mhz = 0.0;
  double theta_deg = 90.0;  // of the forward direction, from the zenith
  std::complex<double> feed;
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
};
PointFigures point_figures(const FrequencyResult& result);

// One antenna to probe: the structure and its probe, with what the job is called.
struct ProbeRequest {
  std::string structure;
  Probe probe;
  double cost = 1.0;
  std::string sweep;
  std::string name;
};

// Runs the requests at once, one job each, and returns each one's output in the order asked;
// a failure is the engine's.
Outcome<std::vector<NecOutput>> run_probes(NecEngine& engine, std::vector<ProbeRequest> requests);

// The same, read into each frequency's figures.
Outcome<std::vector<std::vector<PointFigures>>> evaluate(NecEngine& engine,
                                                         std::vector<ProbeRequest> requests);

}  // namespace quadcalc
