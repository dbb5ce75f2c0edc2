// The PC character set of the screen's cells, as Unicode text for today's terminals.
#pragma once

#include <cstdint>
#include <string>

namespace quadcalc {

// The Unicode character that shows a code page 437 byte; code 0 shows as a space.
char32_t code_page_437_character(std::uint8_t code);

// Appends the UTF-8 form of a code page 437 byte.
void append_code_page_437(std::string& out, std::uint8_t code);

}  // namespace quadcalc
