// The calculator's print line: text and number items in order, then one end_line.
#pragma once

#include <initializer_list>
#include <string_view>
#include <variant>

#include "runtime/extended.hpp"

namespace quadcalc {

// A number item carries the program position at which print_number reports a value it
// cannot print.
struct NumberItem {
  Extended value;
  int position;
};

inline NumberItem number(const Extended& value, int position) {
  return {value, position};
}

struct PrintItem {
  PrintItem(const char* text) : item(std::string_view(text)) {}
  PrintItem(std::string_view text) : item(text) {}
  PrintItem(NumberItem number_item) : item(number_item) {}
  std::variant<std::string_view, NumberItem> item;
};

// A line of texts only: nothing in it can leave an error pending, so it has no check.
void print_line(std::string_view text);

// A line with numbers, ended by the statement check at check_position.
void print_line(std::initializer_list<PrintItem> items, int check_position);

}  // namespace quadcalc
