// The Touchstone reader: every unit, parameter and format of the option line read into one
// reflection, and every way a file can be wrong said in one line that names the file's line.
#include "design/touchstone.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <string>

namespace quadcalc {
namespace {

// One good file and the single point it must give, with unit, parameter and format already
// converted: frequency in MHz, reflection as a complex number on the reference resistance.
struct ReadCase {
  const char* text;
  double frequency_mhz;  // of the only point
  std::complex<double> reflection;
  double reference_ohms;
};

// Each row changes a part of the option line or its layout, down to no option line, letters in
// either case and a parameter after the format. Z and Y rows go through (z - 1) / (z + 1) and (1 -
// y) / (1 + y): 2 gives 1/3 and -1/3.
TEST(Touchstone, TheOptionLineSaysHowEachPointReads) {
  // 0.6 at 90 degrees is 0.6j; -4.4370 dB is 0.6.
  const ReadCase cases[] = {
      {"14.2 0.6 90\n", 14200.0, {0.0, 0.6}, 50.0},  // GHz, S, MA, R 50 by default
      {"# MHz S MA R 50\n14.2 0.6 90\n", 14.2, {0.0, 0.6}, 50.0},
      {"# hz s ri r 75\n14200000 0.1 -0.2\n", 14.2, {0.1, -0.2}, 75.0},
      {"# KHZ DB S\n14200 -4.436975 90\n", 14.2, {0.0, 0.6}, 50.0},
      {"#GHz RI\n0.0142 +1.0E-01 -2e-1\n", 14.2, {0.1, -0.2}, 50.0},
      // Normalised impedance 2 + 0j reflects a third; normalised admittance 2 the opposite.
      {"# MHz Z RI\n14.2 2 0\n", 14.2, {1.0 / 3.0, 0.0}, 50.0},
      {"# MHz Y RI\n14.2 2 0\n", 14.2, {-1.0 / 3.0, 0.0}, 50.0},
      // Comments anywhere, blank lines, CR LF line ends, tabs, and a second option line, which
      // the format ignores.
      {"! from the analyser\r\n\r\n# MHz S RI ! options\r\n# GHz\r\n\t14.2\t0.1 0.2 ! dip\r\n",
       14.2,
       {0.1, 0.2},
       50.0},
      {"# MHz S RI\n14.2 0.1 0.2", 14.2, {0.1, 0.2}, 50.0},  // no newline at the end
  };
  for (const ReadCase& c : cases) {
    const auto file = parse_touchstone(c.text, "feed.s1p");
    // An ASSERT leaves the whole test, so the rows after a failing one are not tried; it must come
    // before the file is dereferenced.
    ASSERT_TRUE(file) << c.text << file.failure().message;
    ASSERT_EQ(file->points.size(), 1u) << c.text;
    const ReflectionPoint& point = file->points.front();
    // The band scales with the frequency, since the rows run from 14.2 to 14200 MHz and unit
    // scaling may round.
    EXPECT_NEAR(point.frequency_mhz, c.frequency_mhz, 1e-9 * c.frequency_mhz) << c.text;
    // Wider than rounding needs, because the decibel row is itself a rounded decimal.
    EXPECT_NEAR(point.reflection.real(), c.reflection.real(), 1e-6) << c.text;
    EXPECT_NEAR(point.reflection.imag(), c.reflection.imag(), 1e-6) << c.text;
    EXPECT_EQ(file->reference_ohms, c.reference_ohms) << c.text;
  }
}

TEST(Touchstone, EveryPointKeepsItsLine) {
  const auto file =
      parse_touchstone("# MHz S RI\n! sweep\n13.9 0.5 0\n\n14.2 0.1 0\n14.5 0.5 0\n", "feed.s1p");
  ASSERT_TRUE(file) << file.failure().message;
  ASSERT_EQ(file->points.size(), 3u);
  EXPECT_EQ(file->points[0].line, 3);
  EXPECT_EQ(file->points[1].line, 5);
  EXPECT_EQ(file->points[2].line, 6);
}

// The text is a std::string because one row holds a zero byte, where a plain C string would end.
// The message may be just the start of the one expected.
struct WrongCase {
  std::string text;
  const char* message;
};

// Equal frequencies are refused like falling ones. Sizes are worked out before the limit of 1
// applies: 3 dB is 10^(3/20) = 1.413, and a normalised impedance of -1 divides by zero, hence
// infinity. The last row's 27 is its length in bytes, zero byte and newline included, so it must
// follow any change to that text.
TEST(Touchstone, AWrongFileIsOneLineNamingWhereItIsWrong) {
  const WrongCase cases[] = {
      {"", "feed.s1p: no frequencies in the file"},
      {"! nothing\n# MHz\n", "feed.s1p: no frequencies in the file"},
      {"# MHz S RI\n14.2 0.1\n", "feed.s1p:2: fewer than 3 numbers"},
      {"# MHz S RI\n14.2 0.1 0 0.2 0\n", "feed.s1p:2: more than 3 numbers"},
      {"# MHz S RI\n14.2 0.1 x\n", "feed.s1p:2: 'x' is not a number"},
      {"# MHz S RI\n14.2 nan 0\n", "feed.s1p:2: 'nan' is not a number"},
      {"# MHz S RI\n14.2 1e999 0\n", "feed.s1p:2: '1e999' is not a number"},
      {"# MHz S RI\n14.2 0.1 0,5\n", "feed.s1p:2: '0,5' is not a number"},
      {"# MHz S RI\n-14.2 0.1 0\n", "feed.s1p:2: a frequency must be above 0"},
      {"# MHz S RI\n0 0.1 0\n", "feed.s1p:2: a frequency must be above 0"},
      {"# MHz S RI\n14.2 0.1 0\n14.1 0.1 0\n",
       "feed.s1p:3: frequencies out of order: 14.1 MHz after 14.2 MHz"},
      {"# MHz S RI\n14.2 0.1 0\n14.2 0.1 0\n", "feed.s1p:3: frequencies out of order"},
      {"# MHz S RI\n14.2 1.2 0\n",
       "feed.s1p:2: a reflection of 1.200 at 14.2 MHz: above 1, which no antenna gives"},
      {"# MHz Z RI\n14.2 -1 0\n", "feed.s1p:2: a reflection of infinity at 14.2 MHz"},
      {"# MHz S DB\n14.2 3 0\n", "feed.s1p:2: a reflection of 1.413"},
      {"# MHz S DB\n14.2 4001 0\n", "feed.s1p:2: a reflection of over 1000 at 14.2 MHz"},
      {"14.2 0.1 0\n# MHz S RI\n", "feed.s1p:2: the option line comes after the data"},
      {"# MHz S RI X\n", "feed.s1p:1: the option line has 'X': it takes a unit"},
      {"# MHz H RI\n", "feed.s1p:1: the parameter 'H' is a two-port's"},
      {"# MHz S RI R\n", "feed.s1p:1: R takes the reference resistance in ohms, above 0"},
      {"# MHz S RI R -50\n", "feed.s1p:1: R takes the reference resistance"},
      {"[Version] 2.0\n", "feed.s1p:1: a keyword of Touchstone 2 ('[Version]')"},
      // What would break the message's line is not quoted as it is.
      {std::string("# MHz S RI\n14.2 0.1 \x1b[2J\0z\n", 27),
       "feed.s1p:2: '?[2J?z' is not a number"},
  };
  for (const WrongCase& c : cases) {
    const auto file = parse_touchstone(c.text, "feed.s1p");
    ASSERT_FALSE(file) << c.text;
    // rfind from position 0 can match just at the start, so this is a prefix test; a mismatch
    // gives npos.
    EXPECT_EQ(file.failure().message.rfind(c.message, 0), 0u) << c.text << "\n"
                                                              << file.failure().message;
    EXPECT_EQ(file.failure().message.find('\n'), std::string::npos) << c.text;
  }
}

TEST(Touchstone, ASweepIsBoundedInPoints) {
  std::string text = "# Hz S RI\n";
  for (std::size_t i = 1; i <= most_touchstone_points + 1; ++i)
    text += std::to_string(i) + " 0 0\n";
  const auto file = parse_touchstone(text, "long.s1p");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.failure().message, "long.s1p:" + std::to_string(most_touchstone_points + 2) +
                                        ": more than " + std::to_string(most_touchstone_points) +
                                        " points");
}

// Just the path is looked for; the wording of the reason is left free.
TEST(Touchstone, AFileThatCannotBeReadSaysWhy) {
  const auto missing = read_touchstone("/nonexistent/feed.s1p");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.failure().message.find("/nonexistent/feed.s1p"), std::string::npos);
}

}  // namespace
}  // namespace quadcalc
