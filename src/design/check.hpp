// The design check: the calculated quad modelled in nec2c, with what a builder should change.
//
// It runs as named stages. A plan of runs (the sweep, the wide search, the pattern at the
// design frequency, each loop alone, the driver search's first trial), follow-ups that ask for
// more as runs finish (the azimuth at the take-off angle, the driver search's next trials),
// and the figures as a pure function of the finished outputs, each known by its stage.
#pragma once

#include <complex>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "design/curves.hpp"
#include "design/quad_model.hpp"
#include "nec/outcome.hpp"
#include "nec/output.hpp"
#include "nec/session.hpp"

namespace quadcalc {

// One frequency of the sweep, as the report and its plots use it.
struct SweepSample {
  double frequency_mhz = 0.0;
  std::complex<double> feed;  // ohms
  double gain_dbi = 0.0;      // forward, at the take-off angle over ground
  double front_to_back_db = 0.0;
};

struct LoopResonance {
  std::string element;  // "Reflector", "Driver", "Director 1", ...
  std::optional<double> frequency_mhz;
};

// Everything the report says, in the units nec2c and the table give (MHz, ohms, dB, degrees,
// centimetres).
struct CheckFigures {
  double frequency_mhz = 0.0;
  int elements = 0;
  std::string model;  // what was modelled: shape, wire, ground, segments
  std::string nec2c_version;
  double z0_ohms = 50.0;

  // At the design frequency.
  std::complex<double> feed;
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
  std::optional<double> azimuth_beamwidth_deg;
  std::optional<double> elevation_beamwidth_deg;
  std::optional<double> takeoff_deg;  // over ground only

  // Over the sweep.
  double span_fraction = 0.02;
  std::vector<SweepSample> sweep;
  CurvePoint lowest_swr;  // x: MHz, y: the SWR on z0
  CurvePoint highest_swr;
  std::optional<Band> swr_band;            // SWR at most 2
  std::optional<Band> front_to_back_band;  // at least 20 dB

  // Where it is tuned, searched over a wider band.
  double search_fraction = 0.10;
  std::optional<double> feed_resonance_mhz;
  CurvePoint best_front_to_back;  // x: MHz, y: dB
  std::vector<LoopResonance> loops;

  // The advice.
  double table_driver_cm = 0.0;
  std::optional<double> advised_driver_cm;
  std::complex<double> advised_feed;  // with the advised driver
  MatchAdvice match;                  // for the advised driver, or the table's without one

  // The main cut at the design frequency, for the picture: azimuth in free space, elevation
  // over ground (x: degrees from the front, y: dBi).
  Curve main_cut;
  bool main_cut_is_azimuth = true;
};

inline constexpr double swr_band_limit = 2.0;
inline constexpr double front_to_back_band_limit = 20.0;

// The quad as the check models it: the table's dimensions and the deck of them. The options
// carry the deck's segments per side, so that every variant of the quad keeps the full
// model's segmentation and only the change shows.
struct Model {
  QuadDimensions quad;
  NecOptions options;
  NecDeck deck;
};

Outcome<Model> check_model(const QuadDimensions& quad, const NecOptions& options);

// What a run is for. A job's name says it ("sweep", "driver-2", "loop-3"), and a finished run
// is known by it, whatever order the runs end in.
enum class Stage { sweep, search, pattern, azimuth, driver_trial, loop_alone };
struct StageRun {
  Stage stage = Stage::sweep;
  int number = 0;  // of a driver trial (from 1), or of a loop alone (1 the reflector)
};
std::string job_name(StageRun run);
std::optional<StageRun> stage_of(std::string_view job_name);

// The runs that need no other first: the sweep, the wide search, the pattern at the design
// frequency (also the driver search's trial of the table's driver), the driver search's first
// trial of a longer one, and each loop alone in free space.
Outcome<std::vector<NecJob>> check_plan(const Model& model);

// Over ground, the azimuth cut at the take-off angle that the pattern run found; nothing for
// any other run or in free space.
std::optional<NecJob> azimuth_follow_up(const Model& model, const NecRun& finished);

// One length of the driver and the feed impedance it gives at the design frequency.
struct DriverTrial {
  double factor = 1.0;  // times the table's driver loop
  std::complex<double> feed;
};

// The driver that makes the feed resonant: the reactance at the design frequency against the
// driver's length, solved by secant steps, each one more run of the whole quad. It starts from
// the plan's two trials (the pattern run's table driver and a longer one) and asks for each
// next trial as the last one finishes, while the long sweeps run.
class DriverSearch {
 public:
  explicit DriverSearch(const Model& model);

  // Takes a finished run; returns the next trial to run, or none (the run is not one of the
  // search's, the search waits for its other first trial, or it is over).
  std::vector<NecJob> take(const NecRun& finished);

  // The trials in the order the search took them.
  const std::vector<DriverTrial>& trials() const { return trials_; }
  // A trial the search asked for that could not be modelled.
  const std::optional<Failure>& failure() const { return failure_; }

 private:
  struct Asked {
    std::string job_name;
    double factor;
  };
  const Model& model_;
  SecantSearch secant_;
  std::vector<Asked> asked_;
  std::vector<DriverTrial> first_trials_;  // until both are in
  std::vector<DriverTrial> trials_;
  std::optional<Failure> failure_;
};

// The first trial within the search's tolerance of resonance, in the order they were taken.
std::optional<DriverTrial> resonant_driver(const std::vector<DriverTrial>& trials);

// Every output of the check, by stage: each frequency with its feed impedance and the patterns
// its job asked for, as the session returns them.
struct CheckOutputs {
  NecOutput sweep;
  NecOutput search;
  NecOutput pattern;
  std::optional<NecOutput> azimuth;  // over ground
  std::vector<DriverTrial> driver_trials;
  std::vector<NecOutput> loops;  // each loop alone, reflector first
};

// Runs jobs and the follow-ups they call for, and returns every run: what a session's run
// does, or a recording in a test.
using JobRunner = std::function<Outcome<std::vector<NecRun>>(std::vector<NecJob> jobs,
                                                             const NecFollowUp& follow_up)>;

// Runs the plan, with the azimuth cut and the driver search as follow-ups, and files each
// output under its stage. A failure here is the model's, said without a prefix, or the
// runner's own (nec2c's, with its status) as the runner gave it; an interruption passes through.
Outcome<CheckOutputs> run_check_stages(const Model& model, const JobRunner& run_jobs);

// The same in a nec2c session.
Outcome<CheckOutputs> run_check_stages(NecSession& session, const Model& model);

// The figures of the outputs: nothing runs, so that they can be read from recorded outputs.
// The nec2c version is left to the caller.
CheckFigures check_figures(const Model& model, const CheckOutputs& outputs, double z0_ohms);

}  // namespace quadcalc
