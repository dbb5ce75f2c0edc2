// A quad's physics in a few lines, as an engine's output: the fed loop resonates where its wire
// is a set number of wavelengths, and the front to back peaks where the first loop (the
// reflector) is a set fraction longer than the fed one. Enough for a search to have an answer
// that a test knows, without nec2c.
#pragma once

#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "nec/cards.hpp"
#include "nec/engine.hpp"

namespace quadcalc {

struct ToyQuad {
  double resonant_wavelengths = 1.02;  // the fed loop's wire at resonance
  double best_ratio = 1.06;       // the reflector over the fed loop at the best F/B; 0: F/B 25 dB
  double ohms_per_percent = 8.0;  // the feed's reactance for each percent of detuning
  double gain_dbi = 7.0;

  struct Loop {
    int first_tag = 0;
    int last_tag = 0;
    double length_m = 0.0;
  };

  // The structure's loops: its GW cards in order, a loop closed where a wire ends at its first
  // wire's start.
  static std::vector<Loop> loops_of(const std::string& structure) {
    std::vector<Loop> loops;
    bool open = false;
    double start_y = 0.0, start_z = 0.0;
    std::istringstream lines(structure);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("GW ", 0) != 0) continue;
      std::istringstream fields(line.substr(3));
      int tag = 0, segments = 0;
      double x1, y1, z1, x2, y2, z2;
      fields >> tag >> segments >> x1 >> y1 >> z1 >> x2 >> y2 >> z2;
      if (!open) {
        loops.push_back({tag, tag, 0.0});
        start_y = y1;
        start_z = z1;
        open = true;
      }
      loops.back().last_tag = tag;
      loops.back().length_m += std::hypot(y2 - y1, z2 - z1);
      if (std::hypot(y2 - start_y, z2 - start_z) < 1e-6) open = false;
    }
    return loops;
  }

  static int fed_tag(const std::string& structure) {
    const auto at = structure.find("\nEX 0 ");
    return at == std::string::npos ? 0 : std::stoi(structure.substr(at + 6));
  }

  // The feed's reactance: the fed loop's detuning at the frequency.
  double reactance(double loop_m, double mhz) const {
    const double detuning = loop_m / (resonant_wavelengths * speed_of_light_m_mhz / mhz) - 1.0;
    return 100.0 * ohms_per_percent * detuning;
  }

  NecOutput output_of(const NecJob& job) const {
    const std::vector<Loop> loops = loops_of(job.structure);
    const int tag = fed_tag(job.structure);
    double fed = loops.front().length_m;
    for (const Loop& loop : loops)
      if (loop.first_tag <= tag && tag <= loop.last_tag) fed = loop.length_m;
    const double off = (loops.front().length_m / fed - best_ratio) * 100.0;
    const double front_to_back = best_ratio == 0.0 ? 25.0 : 28.0 - off * off;
    NecOutput output;
    for (int i = 0; i < job.frequency_count; ++i) {
      const double mhz = sample_at(job.first_mhz, job.step_mhz, i);
      std::vector<PatternPoint> pattern;
      for (const double theta : {90.0, 80.0})
        for (const double phi : {0.0, 180.0})
          pattern.push_back(
              {theta, phi, gain_dbi - (phi > 0 ? front_to_back : 0.0) - (90 - theta)});
      output.frequencies.push_back(
          {mhz, std::complex<double>(60.0, reactance(fed, mhz)), {pattern}, {}});
    }
    return output;
  }

  static constexpr double speed_of_light_m_mhz = 299.792458;
};

}  // namespace quadcalc
