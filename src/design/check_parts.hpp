// What the check's stages, its searches and its figures share: the stages' constants, the
// builders of their jobs and the readers of their patterns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "design/check.hpp"
#include "design/curves.hpp"
#include "design/evaluation.hpp"

namespace quadcalc {

// The wider search for where the quad is really tuned.
inline constexpr double search_fraction = 0.10;
inline constexpr int search_points = 21;
inline constexpr int lone_loop_points = 21;
// The first trial of the secant search lengthens the driver by this factor.
inline constexpr double first_driver_trial = 1.02;
inline constexpr double resonance_tolerance_ohms = 0.5;
inline constexpr int secant_steps = 6;
// The front to back's peaks are refined until the samples are this fraction of the design
// frequency apart, six frequencies a round: three rounds from the search's 1 % steps.
inline constexpr double peak_resolution = 0.0005;
inline constexpr int peak_round_points = 6;
// The reflector is searched over this fraction either side of the table's, to 0.2 %.
inline constexpr double reflector_reach = 0.06;
inline constexpr double reflector_resolution = 0.002;
inline constexpr int reflector_round_points = 6;
// Warned of: a best front to back this fraction or more away from the design frequency.
inline constexpr double off_frequency_fraction = 0.01;
// A lobe of the elevation cut this close to the main one is a second main lobe.
inline constexpr double second_lobe_db = 3.0;

struct StageName {
  Stage stage;
  std::string_view name;      // the job's, followed by "-N" for a numbered stage
  std::string_view progress;  // the sweep the progress line counts it in
  bool numbered;
};

const StageName& stage_name(Stage stage);

// The pattern cut through the given phi, as (theta, gain) samples.
Curve theta_cut(const std::vector<PatternPoint>& pattern, double phi);

Curve phi_cut(const std::vector<PatternPoint>& pattern);

// The jobs' pattern cuts: a sweep needs only the front and the back; the design frequency
// gets whole cuts.
struct PatternCuts {
  PatternCut sweep;
  std::vector<PatternCut> design;
};

PatternCuts pattern_cuts(bool over_ground);

// The azimuth all the way round at one theta (over ground: at the take-off angle).
PatternCut azimuth_cut(double theta_deg);

bool over_ground(const Model& model);

// The relative cost of one frequency of the whole quad.
double point_cost(const Model& model);

NecJob sweep_job(StageRun run, std::string structure, SampleRound frequencies, double cost,
                 const std::vector<PatternCut>& cuts);

NecJob stage_job(StageRun run, std::string structure, double centre_mhz, double fraction,
                 int points, double cost, const std::vector<PatternCut>& cuts);

// A run of the whole quad at the design frequency with some loops changed, with the full
// model's segmentation.
Outcome<NecJob> variant_job(const Model& model, StageRun run, const QuadDimensions& quad,
                            const std::vector<PatternCut>& cuts);

// The driver loop scaled by factor.
Outcome<NecJob> driver_trial_job(const Model& model, StageRun run, double factor);

// The front to back of one frequency's pattern.
double front_to_back_of(const FrequencyResult& result);

// The outputs' samples in the order of frequency, one at each frequency (the first given where
// two outputs share one).
std::vector<const FrequencyResult*> merged_results(const std::vector<const NecOutput*>& outputs);

Curve front_to_back_curve(const std::vector<const NecOutput*>& outputs);

}  // namespace quadcalc
