// The ranges a design's numbers must lie in, one table for the options and both build sheets'
// readers: a number outside is refused wherever it comes from, in the same words.
#pragma once

#include <cmath>

namespace quadcalc {

// A number in low..high; low itself only where low_included. A range is what keeps the model's
// and the engine's arithmetic finite and the run's size bounded.
struct Range {
  double low;
  double high;
  bool low_included;

  bool contains(double value) const {
    if (!std::isfinite(value)) return false;
    return (low_included ? value >= low : value > low) && value <= high;
  }
};

// In the units the options are given in; a sheet's lengths are converted to them first.
inline constexpr Range wire_diameter_mm_range{0.01, 100.0, true};
inline constexpr Range height_m_range{0.0, 1000.0, false};
inline constexpr Range z0_ohms_range{1.0, 1000.0, true};
// A line slower than a tenth of light is no line that is sold or made.
inline constexpr Range velocity_factor_range{0.1, 1.0, true};
// Thicker than this is a cable, not a wire; 0 is bare wire, which the option calls none.
inline constexpr Range insulation_mm_range{0.0, 10.0, true};
inline constexpr Range permittivity_range{1.0, 100.0, true};
// Below a hundredth of a percent the sweep's frequencies round to one, and its curve to nothing.
inline constexpr Range span_percent_range{0.01, 50.0, true};
inline constexpr Range timeout_s_range{0.0, 604800.0, false};  // a week
inline constexpr Range boom_m_range{0.0, 1000.0, false};
inline constexpr Range spacing_m_range{0.0, 1000.0, false};
inline constexpr Range band_mhz_range{0.0, 1e6, false};
// Below about 0.98 MHz the table's own calculation overflows, so no design starts there.
inline constexpr Range design_mhz_range{0.98, 1e6, true};
// A build sheet's lengths are read, not calculated, so its quad may be for a lower band.
inline constexpr Range sheet_mhz_range{0.1, 1e6, true};
// A loop far from a wavelength is no quad's: most likely lengths in another unit than said.
inline constexpr Range loop_wavelengths_range{0.5, 2.0, true};
// Elements closer than a hundredth of a wavelength, or further than one, are no beam.
inline constexpr Range spacing_wavelengths_range{0.01, 1.0, true};

}  // namespace quadcalc
