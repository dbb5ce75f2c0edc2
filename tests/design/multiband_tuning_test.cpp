// Multiband's tuning run on an engine whose every band has a known resonance
// (tests/support/toy_quad.hpp): fast, and without nec2c.
#include <gtest/gtest.h>

#include <cmath>

#include "design/multiband.hpp"
#include "support/recorded_engine.hpp"
#include "support/toy_quad.hpp"

namespace quadcalc {
namespace {

MultibandSetup two_bands() {
  MultibandSetup setup;
  setup.start = {{{14.2, {2254, 2113}}, {21.2, {1509, 1415}}}, {250}};
  setup.keep_spacing = true;
  return setup;
}

TEST(MultibandOnAToyQuad, EveryBandsDriverIsTunedToItsResonance) {
  ToyQuad toy;
  toy.best_ratio = 0.0;
  RecordedEngine engine([&](const NecJob& job) { return toy.output_of(job); });
  int reports = 0;
  const Outcome<MultibandDesign> design =
      design_multiband(engine, two_bands(), [&](int, double, double) { ++reports; });
  ASSERT_TRUE(design) << design.failure().message;
  ASSERT_EQ(design->tuned.bands.size(), 2u);
  for (std::size_t b = 0; b < 2; ++b) {
    const NestedBand& band = design->tuned.bands[b];
    const double resonant_cm = toy.resonant_wavelengths * wavelength_m(band.frequency_mhz) * 100.0;
    EXPECT_NEAR(band.loop_cm[1], resonant_cm, 2.0) << band_name(band);
    EXPECT_EQ(band.loop_cm[1], std::round(band.loop_cm[1])) << "cut to the centimetre";
    ASSERT_TRUE(design->nested[b].resonance_mhz) << band_name(band);
    EXPECT_NEAR(*design->nested[b].resonance_mhz, band.frequency_mhz, 0.002 * band.frequency_mhz);
    EXPECT_NEAR(design->nested[b].front_to_back_db, 25.0, 1e-9);
  }
  EXPECT_EQ(design->tuned.spacing_cm, std::vector<double>{250}) << "kept";
  EXPECT_GT(reports, 0);
  // One report for BOBYQA's first points, asked at once (the start and a step each way along
  // each of the four loops), then one a point.
  EXPECT_EQ(design->search.evaluations, reports - 1 + 9) << "one report a batch";
}

// Each band of a point is one run with that band's driver fed; the runs of a point go at once.
TEST(MultibandOnAToyQuad, EachPointRunsEveryBandFedInTurn) {
  ToyQuad toy;
  toy.best_ratio = 0.0;
  RecordedEngine engine([&](const NecJob& job) { return toy.output_of(job); });
  ASSERT_TRUE(design_multiband(engine, two_bands(), {}));
  int tuning = 0;
  for (const NecJob& job : engine.jobs_run) {
    if (job.sweep != "tuning") continue;
    ++tuning;
    const bool low = job.first_mhz == 14.2;
    EXPECT_TRUE(low || job.first_mhz == 21.2) << job.first_mhz;
    EXPECT_NE(job.structure.find(low ? "CM 14.2 MHz: feed tag 9 segment"
                                     : "CM 21.2 MHz: feed tag 13 segment"),
              std::string::npos);
    EXPECT_NE(
        job.structure.find(low ? ", fed in this deck\nCM 21.2" : ", fed in this deck\nCM Idle"),
        std::string::npos);
  }
  EXPECT_EQ(tuning % 2, 0);
  EXPECT_GT(tuning, 20);
}

}  // namespace
}  // namespace quadcalc
