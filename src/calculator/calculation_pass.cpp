// One calculation pass: the form, then the table, statement by statement. The table is a step
// of its own, so that tests and the command line run the very statements the user runs.
//
// The number in each call is that point's program position, the number an error report shows.
// The positions grow in the order the statements run, so a report tells where the pass stopped.
#include <cstddef>
#include <optional>

#include "calculator/calculator.hpp"
#include "calculator/dimensions.hpp"
#include "calculator/print_line.hpp"
#include "console/line_input.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {
namespace {

constexpr int black = 0;
constexpr int blue = 1;
constexpr int cyan = 3;
constexpr int yellow = 14;
constexpr auto keep = std::nullopt;

constexpr const char* title = "Quad Calculation by ZORVEK";
constexpr const char* unit = "cm.";
constexpr const char* boom_length_label =
    "                                              Boomlength = ";

// The director loop's test is a statement of its own: the loop is entered through the test
// after the set-up, and each director ends with the increment and the test again.
bool director_loop_test(int position) {
  const bool continues = director_loop_continues();
  statement_check(position);
  return continues;
}

// What the table step prints, noted for calculate_table; the interactive pass notes nothing.
void note_row(TableOutcome* printed, Single loop_cm, Single corner_cm) {
  if (printed != nullptr)
    printed->rows.push_back({to_double(Extended(loop_cm)), to_double(Extended(corner_cm)), {}});
}

// A spacing stands on the newest row (rows_above 0) or on the row above it (1).
void note_spacing(TableOutcome* printed, std::size_t rows_above, const Extended& spacing_cm) {
  if (printed != nullptr)
    printed->rows[printed->rows.size() - 1 - rows_above].spacing_cm = to_double(spacing_cm);
}

void note_boom_length(TableOutcome* printed, const Extended& boom_cm) {
  if (printed != nullptr) printed->boom_cm = to_double(boom_cm);
}

void fill_in_form() {
  CalculatorVariables& v = variables;
  set_color(keep, cyan, 101);
  set_color(blue, keep, 102);
  clear_screen();
  locate(2, 26, 103);
  print_line(title);
  set_color(yellow, keep, 104);
  locate(5, 26, 105);
  print_line("Type the frequensy in MHz   :");
  locate(7, 26, 106);
  print_line("Type the number of elements :");
  locate(5, 56, 107);
  assign(v.frequency_mhz, input_number(), 108);
  locate(7, 56, 109);
  assign(v.element_count, input_number(), 110);
}

// The table for the frequency and element count in the variables, noting in printed, if given,
// each number as it is printed.
void print_table(TableOutcome* printed) {
  CalculatorVariables& v = variables;

  // The title and headings.
  clear_screen();
  set_color(blue, keep, 111);
  locate(2, 26, 112);
  print_line(title);
  set_color(black, keep, 113);
  locate(5, 10, 114);
  print_line("Element");
  locate(5, 27, 115);
  print_line("Loop");
  locate(5, 37, 116);
  print_line("Center to Corner");
  locate(5, 60, 117);
  print_line("Space on boom");
  set_color(yellow, keep, 118);

  assign(v.reflector_loop, reflector_metres(v.frequency_mhz), 119);
  assign(v.driver_loop, driver_metres(v.frequency_mhz), 120);
  assign(v.director_loop, first_director_metres(v.frequency_mhz), 121);
  assign(v.first_spacing, first_spacing_metres(v.frequency_mhz), 122);
  assign(v.director_spacing, director_spacing_metres(v.frequency_mhz), 123);
  assign(v.reflector_loop, whole_cm(v.reflector_loop), 124);
  assign(v.driver_loop, whole_cm(v.driver_loop), 125);

  // Reflector and driver.
  locate(7, 10, 126);
  print_line({"Reflector    = ", number(v.reflector_loop, 127), unit}, 128);
  corner_cm(v.reflector_loop, {129, 130, 131, 132, 133});
  locate(7, 40, 134);
  print_line({number(v.corner_value, 135), unit}, 136);
  note_row(printed, v.reflector_loop, v.corner_value);
  locate(7, 60, 137);
  const Extended first_spacing_cm = printed_cm(v.first_spacing);
  print_line({number(first_spacing_cm, 138), unit}, 139);
  note_spacing(printed, 0, first_spacing_cm);
  locate(8, 10, 140);
  print_line({"Driver       = ", number(v.driver_loop, 141), unit}, 142);
  assign(v.boom_length, v.first_spacing, 143);
  corner_cm(v.driver_loop, {144, 145, 146, 147, 148});
  locate(8, 40, 149);
  print_line({number(v.corner_value, 150), unit}, 151);
  note_row(printed, v.driver_loop, v.corner_value);

  // The directors. Director k goes on row 8 + k, and the spacing in front of it on the row
  // above; the rows are placed with locate, so director 18 on row 26 is refused.
  assign(v.table_row, first_table_row, 152);
  assign(v.director_loop, whole_cm(v.director_loop), 153);
  set_up_director_loop(154);
  if (director_loop_test(155)) {
    do {
      assign(v.table_row, 1 + v.table_row, 156);
      corner_cm(v.director_loop, {157, 158, 159, 160, 161});
      locate(to_int16(v.table_row), 10, 162);
      statement_check(163);
      print_line(
          {"Director", number(v.director_index, 164), "  = ", number(v.director_loop, 165), unit},
          166);
      locate(to_int16(v.table_row), 40, 167);
      statement_check(168);
      print_line({number(v.corner_value, 169), unit}, 170);
      note_row(printed, v.director_loop, v.corner_value);
      locate(to_int16(v.table_row - 1), 60, 171);
      statement_check(172);
      const Extended director_spacing_cm = printed_cm(v.director_spacing);
      print_line({number(director_spacing_cm, 173), unit}, 174);
      note_spacing(printed, 1, director_spacing_cm);
      assign(v.boom_length, v.director_spacing + v.boom_length, 175);
      assign(v.director_loop, next_director_cm(v.director_loop), 176);
      store_single(v.director_index, v.director_step + v.director_index);
    } while (director_loop_test(177));
  }

  // The boom length follows from the cursor, one empty row below the last table row.
  end_line();
  const Extended boom_cm = printed_cm(v.boom_length);
  print_line({boom_length_label, number(boom_cm, 178), unit}, 179);
  note_boom_length(printed, boom_cm);
  end_line();
  end_line();
}

}  // namespace

void run_calculation_pass() {
  fill_in_form();
  print_table(nullptr);
}

TableOutcome calculate_table(Single frequency_mhz, Single element_count) {
  const TextScreen callers_screen = screen;
  screen = TextScreen{};
  variables.frequency_mhz = frequency_mhz;
  variables.element_count = element_count;
  TableOutcome printed;
  try {
    print_table(&printed);
  } catch (const RunTimeError& error) {
    // The run would end here with the report; this caller goes on from a clean statement.
    printed.error = error;
    pending_error = 0;
  }
  screen = callers_screen;
  return printed;
}

}  // namespace quadcalc
