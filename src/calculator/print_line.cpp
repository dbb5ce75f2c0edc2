/*
 * Prints a line by sending texts to print_text and numbers to print_number, then ending the line.
 */
#include "calculator/print_line.hpp"

#include "console/number_format.hpp"
#include "console/text_screen.hpp"
#include "runtime/run_control.hpp"

namespace quadcalc {

void print_line(std::string_view text) {
  print_text(text);
  end_line();
}

void print_line(std::initializer_list<PrintItem> items, int check_position) {
  for (const PrintItem& each : items) {
    if (const auto* text = std::get_if<std::string_view>(&each.item)) {
      print_text(*text);
    } else {
      // An item holds one of two types, so whatever is not text is a number here.
      const auto& number_item = std::get<NumberItem>(each.item);
      print_number(number_item.value, number_item.position);
    }
  }
  end_line();
  statement_check(check_position);
}

}  // namespace quadcalc
