#include "calculator/dimensions.hpp"

#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

constexpr int reflector_factor = 320;
// The driven element is a full wavelength, 300 / F metres; both spacings are fractions of it.
constexpr int wavelength_factor = 300;
constexpr int first_director_factor = 296;
constexpr int centimetres_per_metre = 100;
// A loop is eight half sides, and a corner lies half a side across and half a side along from
// the centre: the distance is the root of the sum of two equal squares.
constexpr int half_sides_per_loop = 8;
constexpr int square_exponent = 2;
constexpr int equal_squares = 2;
// The reflector and the driven element come before the directors.
constexpr int non_director_elements = 2;
constexpr int director_step_size = 1;

// The doubles nearest to 0.2 and 0.9975, and 0.25, loaded with every bit they have.
const Extended reflector_driver_spacing_fraction = Extended::from_double_bits(0x3FC999999999999A);
const Extended director_spacing_fraction = Extended::from_double_bits(0x3FD0000000000000);
const Extended director_shortening_factor = Extended::from_double_bits(0x3FEFEB851EB851EC);

}  // namespace

Extended reflector_metres(Single frequency_mhz) {
  return Extended(reflector_factor) / Extended(frequency_mhz);
}

Extended driver_metres(Single frequency_mhz) {
  return Extended(wavelength_factor) / Extended(frequency_mhz);
}

Extended first_director_metres(Single frequency_mhz) {
  return Extended(first_director_factor) / Extended(frequency_mhz);
}

Extended first_spacing_metres(Single frequency_mhz) {
  return reflector_driver_spacing_fraction *
         (Extended(wavelength_factor) / Extended(frequency_mhz));
}

Extended director_spacing_metres(Single frequency_mhz) {
  return director_spacing_fraction * (Extended(wavelength_factor) / Extended(frequency_mhz));
}

Extended whole_cm(Single metres) {
  return Extended(to_int16(Extended(centimetres_per_metre) * Extended(metres)));
}

void corner_cm(Single loop_cm, const std::array<int, 5>& positions) {
  // Every step is stored: those five roundings to Single, not the exact loop x sqrt(2) / 8,
  // decide the whole number (a loop of 3363 gives 594 where the exact value rounds to 595).
  Single& corner_value = variables.corner_value;
  assign(corner_value, Extended(loop_cm) / Extended(half_sides_per_loop), positions[0]);
  assign(corner_value, power(Extended(corner_value), square_exponent), positions[1]);
  assign(corner_value, Extended(equal_squares) * Extended(corner_value), positions[2]);
  assign(corner_value, square_root(Extended(corner_value)), positions[3]);
  assign(corner_value, round_whole(Extended(corner_value)), positions[4]);
}

Extended next_director_cm(Single loop_cm) {
  // The product keeps the 64-bit significand: the constant lies just above 0.9975, so a
  // product on a decimal half rounds away from it (600 gives 599, not 598).
  return Extended(to_int16(director_shortening_factor * Extended(loop_cm)));
}

Extended printed_cm(Single metres) {
  return round_whole(Extended(centimetres_per_metre) * Extended(metres));
}

void set_up_director_loop(int position) {
  store_single(variables.director_limit,
               Extended(variables.element_count) - Extended(non_director_elements));
  store_single(variables.director_step, Extended(director_step_size));
  store_single(variables.director_index, Extended(1));
  statement_check(position);
}

bool director_loop_continues() {
  // The element count is never rounded: 4.999 elements leave a limit of 2.999, so two
  // directors.
  return compare_values(Extended(variables.director_index), Extended(variables.director_limit)) !=
         Comparison::greater;
}

}  // namespace quadcalc
