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
#include "design/evaluation.hpp"
#include "design/match.hpp"
#include "design/quad_model.hpp"
#include "nec/engine.hpp"
#include "nec/outcome.hpp"
#include "nec/output.hpp"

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
  // Without a resonance in the search: whether its reactance stays negative (a loop too short,
  // resonant above the search) or positive (resonant below it).
  bool above_search = false;
  bool below_search = false;
};

// The figures at the design frequency of the quad with the advised driver and reflector.
struct AdvisedFigures {
  std::complex<double> feed;  // ohms
  double gain_dbi = 0.0;
  double front_to_back_db = 0.0;
};

// Everything the report says, in the units nec2c and the table give (MHz, ohms, dB, degrees,
// centimetres).
struct CheckFigures {
  double frequency_mhz = 0.0;
  int elements = 0;
  std::string model;  // what was modelled: shape, wire, ground, segments
  std::string nec2c_version;
  FeedLine line = default_feed_line();

  // At the design frequency.
  std::complex<double> feed;
  double gain_dbi = 0.0;  // with the wire's loss
  double front_to_back_db = 0.0;
  std::optional<double> efficiency;  // radiated over input power: the wire's loss
  std::optional<double> azimuth_beamwidth_deg;
  std::optional<double> elevation_beamwidth_deg;
  std::optional<double> takeoff_deg;  // over ground only
  // Over ground, a lobe of the elevation cut within 3 dB of the main one: its elevation and
  // gain. The elevation beamwidth is the main lobe's.
  std::optional<CurvePoint> second_lobe;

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
  CurvePoint best_front_to_back;  // x: MHz, y: dB, refined between the search's samples
  std::vector<LoopResonance> loops;
  bool loops_in_free_space = false;  // over ground, each loop alone is modelled without it
  WireKind wire;                     // as modelled
  // Of insulated wire: the feed's resonance against the same quad's of bare wire, a fraction
  // (-0.027: 2.7 % below).
  std::optional<double> insulation_shift;

  // The advice, in lengths as they are cut: rounded to cut_resolution_cm, the feed impedance
  // that of the rounded length.
  double cut_resolution_cm = 1.0;  // 0.1 where a centimetre of the driver moves X by 3 ohms
  double table_driver_cm = 0.0;
  std::optional<double> advised_driver_cm;
  std::complex<double> advised_feed;  // with the advised driver
  RealMatch match;                    // for the advised driver, or the table's without one
  double table_reflector_cm = 0.0;
  std::optional<double> advised_reflector_cm;  // the best front to back at the design frequency
  std::optional<AdvisedFigures> with_advice;   // both the advised driver and reflector

  // What the builder should know before cutting, each one sentence.
  std::vector<std::string> warnings;

  // The main cut at the design frequency, for the picture: azimuth in free space, elevation
  // over ground (x: degrees from the front, y: dBi).
  Curve main_cut;
  bool main_cut_is_azimuth = true;
};

// The quad as the check models it: the table's dimensions and the deck of them. The options
// carry the deck's segments per side, so that every variant of the quad keeps the full
// model's segmentation and only the change shows.
struct Model {
  QuadDimensions quad;
  ModelOptions options;
  QuadDeck deck;
};

Outcome<Model> check_model(const QuadDimensions& quad, const ModelOptions& options);

// What a run is for: each job's tag, by which a finished run is known whatever order the runs
// end in. The job's name says it too ("sweep", "driver-2", "loop-3"), for its files.
enum class Stage {
  sweep,
  search,
  pattern,
  azimuth,
  driver_trial,
  loop_alone,
  peak,             // the search refined around a peak of its front to back
  driver_cut,       // the advised driver as cut
  reflector_trial,  // one length of the reflector, for its best front to back
  advised,          // the advised driver and reflector together
  bare_search,      // the wide search with the wire's insulation taken off
};
struct StageRun {
  Stage stage = Stage::sweep;
  int number = 0;  // of a trial or a refining run (from 1), or of a loop alone (1 the reflector)
  bool operator==(const StageRun&) const = default;
};
std::string job_name(StageRun run);

// The runs that need no other first: the sweep, the wide search, the pattern at the design
// frequency (also the driver search's trial of the table's driver), the driver search's first
// trial of a longer one, each loop alone in free space, and of insulated wire the search once
// more without the insulation.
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
// next trial as the last one finishes, while the long sweeps run. The resonant length is then
// rounded to what a builder cuts and run once more, so that the advice quotes the feed of the
// length it gives.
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
  // The resolution lengths are cut to: a millimetre where a centimetre of the driver moves the
  // reactance by more than cut_reactance_ohms, else a centimetre. Known once both first
  // trials are in.
  double cut_resolution_cm() const { return cut_resolution_cm_; }
  // The rounded resonant length, as run.
  const std::optional<DriverTrial>& cut() const { return cut_; }

 private:
  struct Asked {
    StageRun run;
    double factor;
  };
  std::vector<NecJob> ask_cut();
  const Model& model_;
  SecantSearch secant_;
  std::vector<Asked> asked_;
  std::vector<DriverTrial> first_trials_;  // until both are in
  std::vector<DriverTrial> trials_;
  double cut_resolution_cm_ = 1.0;
  std::optional<double> cut_factor_;
  std::optional<DriverTrial> cut_;
  std::optional<Failure> failure_;
};

inline constexpr double cut_reactance_ohms = 3.0;

// The front to back of the wide search, refined around each of its peaks: the search's and
// the sweep's samples together, and around every local maximum of them rounds of runs at
// frequencies between the maximum's neighbours (each round one run, its frequencies split over
// the cores), until the samples are 0.05 % apart.
class FrontToBackPeaks {
 public:
  explicit FrontToBackPeaks(const Model& model);
  std::vector<NecJob> take(const NecRun& finished);
  // Every refining run's output.
  const std::vector<NecOutput>& outputs() const { return outputs_; }

 private:
  const Model& model_;
  std::optional<NecOutput> sweep_, search_;
  std::vector<PeakSearch> peaks_;
  std::vector<std::pair<StageRun, std::size_t>> asked_;  // run, peak
  std::vector<NecOutput> outputs_;
};

// The reflector with the best front to back at the design frequency: rounds of runs of the
// whole quad at the design frequency, the reflector at lengths around the table's, each round's
// runs at once, narrowing around the best length until they are 0.2 % apart; the top of the
// parabola through the best and its neighbours is the advice.
class ReflectorSearch {
 public:
  explicit ReflectorSearch(const Model& model);
  // The first round, for the plan; none for a single loop.
  std::vector<NecJob> first_jobs();
  std::vector<NecJob> take(const NecRun& finished);
  // The best factor on the table's reflector once the search is over, unrounded.
  std::optional<double> best_factor() const;
  bool over() const { return over_; }

 private:
  std::vector<NecJob> ask(const SampleRound& round);
  const Model& model_;
  PeakSearch search_;
  std::vector<std::pair<StageRun, double>> asked_;  // run, factor
  Curve round_;                                     // of the round in progress
  std::size_t waiting_ = 0;
  bool over_ = false;
};

// A length as it is cut: to the nearest multiple of the resolution (1 or 0.1 cm).
double cut_length_cm(double cm, double resolution_cm);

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
  std::vector<NecOutput> peaks;  // the search refined around its peaks of front to back
  double cut_resolution_cm = 1.0;
  std::optional<DriverTrial> driver_cut;   // the advised driver, rounded
  std::optional<double> reflector_factor;  // the advised reflector, unrounded
  std::optional<NecOutput> advised;        // the quad with both, at the design frequency
  std::optional<NecOutput> bare_search;    // of insulated wire, the search without it
};

// Runs the plan on the engine, with the azimuth cut and the driver search as follow-ups, and
// files each output under its stage. A failure here is the model's, said without a prefix, or
// the engine's own (nec2c's, with its status) as it gave it; an interruption passes through.
Outcome<CheckOutputs> run_check_stages(NecEngine& engine, const Model& model);

// The figures of the outputs: nothing runs, so that they can be read from recorded outputs.
// The nec2c version is left to the caller.
CheckFigures check_figures(const Model& model, const CheckOutputs& outputs, const FeedLine& line);

}  // namespace quadcalc
