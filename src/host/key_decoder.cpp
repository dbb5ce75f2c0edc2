#include "host/key_decoder.hpp"

#include <algorithm>
#include <array>

namespace quadcalc {
namespace {

constexpr std::uint8_t esc_byte = 0x1B;
constexpr std::uint8_t cr_byte = 0x0D;
constexpr std::uint8_t lf_byte = 0x0A;
constexpr std::uint8_t del_byte = 0x7F;

// Every character beyond ASCII, and every byte that is not UTF-8, is this one key: the program
// reads none of them, so they need not be told apart.
constexpr std::uint8_t foreign_character_code = 0xFF;

constexpr KeyEvent character(std::uint8_t code) {
  return KeyEvent{code, 0};
}
constexpr KeyEvent extended(std::uint8_t scan) {
  return KeyEvent{0, scan};
}

// What the front of the pending bytes turned out to be.
struct Scan {
  enum class Kind { key, incomplete } kind = Kind::key;
  std::size_t length = 0;  // bytes that belong to the key
  KeyEvent event{};
};

constexpr Scan key_of(std::size_t length, KeyEvent event) {
  return Scan{Scan::Kind::key, length, event};
}
constexpr Scan incomplete() {
  return Scan{Scan::Kind::incomplete, 0, {}};
}

bool is_parameter_byte(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate_byte(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final_byte(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The final letters that name the same key after ESC [ and ESC O, whatever modifier
// parameters stand before them.
std::uint8_t letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan_code::up;
    case 'B':
      return scan_code::down;
    case 'C':
      return scan_code::right;
    case 'D':
      return scan_code::left;
    case 'H':
      return scan_code::home;
    case 'F':
      return scan_code::end;
    case 'P':
      return scan_code::f1;
    case 'Q':
      return scan_code::f1 + 1;
    case 'R':
      return scan_code::f1 + 2;
    case 'S':
      return scan_code::f1 + 3;
    default:
      return scan_code::unknown;
  }
}

// ESC [ n ~, by its first parameter n.
std::uint8_t tilde_key(unsigned n) {
  switch (n) {
    case 1:
    case 7:
      return scan_code::home;
    case 2:
      return scan_code::insert;
    case 3:
      return scan_code::del;
    case 4:
    case 8:
      return scan_code::end;
    case 5:
      return scan_code::page_up;
    case 6:
      return scan_code::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan_code::f1 + (n - 11));
    // 16 is not used: the function keys skip it, and 22 as well.
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan_code::f1 + 5 + (n - 17));
    case 23:
      return scan_code::f11;
    case 24:
      return scan_code::f12;
    default:
      return scan_code::unknown;
  }
}

// The key that a complete ESC [ sequence names; parameters holds the bytes between ESC [ and
// the final byte. Private forms (with < = > ?) and intermediates are no key of a keyboard.
std::uint8_t csi_key(std::span<const std::uint8_t> parameters, std::uint8_t final_byte) {
  const bool plain = std::all_of(parameters.begin(), parameters.end(), [](std::uint8_t b) {
    return (b >= '0' && b <= '9') || b == ';' || b == ':';
  });
  if (!plain) return scan_code::unknown;
  if (final_byte == '~') {
    unsigned first = 0;
    for (const std::uint8_t b : parameters) {
      if (b < '0' || b > '9') break;
      first = std::min(first * 10 + (b - '0'), 1000u);
    }
    return tilde_key(first);
  }
  if (final_byte == 'Z') return scan_code::shift_tab;
  return letter_key(final_byte);
}

// ESC [ and what follows, from the first byte after the bracket.
Scan scan_csi(std::span<const std::uint8_t> b) {
  constexpr std::size_t body = 2;
  if (b.size() == body) return incomplete();
  // The Linux console sends F1 to F5 as ESC [ [ A to E.
  if (b[body] == '[') {
    if (b.size() == body + 1) return incomplete();
    if (b[body + 1] >= 'A' && b[body + 1] <= 'E') {
      return key_of(body + 2,
                    extended(static_cast<std::uint8_t>(scan_code::f1 + (b[body + 1] - 'A'))));
    }
    return key_of(body + 1, extended(scan_code::unknown));
  }
  std::size_t p = body;
  while (p < b.size() && (is_parameter_byte(b[p]) || is_intermediate_byte(b[p]))) ++p;
  if (p == b.size()) return incomplete();
  if (!is_final_byte(b[p])) {
    // A control byte or a byte beyond ASCII cuts the sequence short. It is no part of it and
    // is decoded on its own, so an Enter typed after a broken sequence still counts.
    return key_of(p, extended(scan_code::unknown));
  }
  return key_of(p + 1, extended(csi_key(b.subspan(body, p - body), b[p])));
}

// ESC O and what follows. Some terminals put modifier parameters in front of the letter.
Scan scan_ss3(std::span<const std::uint8_t> b) {
  constexpr std::size_t body = 2;
  std::size_t p = body;
  while (p < b.size() && is_parameter_byte(b[p])) ++p;
  if (p == b.size()) return incomplete();
  if (b[p] < 0x20 || b[p] > 0x7E) return key_of(p, extended(scan_code::unknown));
  return key_of(p + 1, extended(letter_key(b[p])));
}

Scan scan_escape(std::span<const std::uint8_t> b) {
  if (b.size() == 1) return incomplete();
  if (b[1] == '[') return scan_csi(b);
  if (b[1] == 'O') return scan_ss3(b);
  // Alt with a key, or an Esc that a multiplexer sent together with the next key: the Esc is
  // a key of its own and the byte after it is decoded as if it came alone.
  return key_of(1, character(key_code::escape));
}

// A character of several UTF-8 bytes is one key. An invalid byte is one key too, and so is
// the valid beginning of a character that another byte breaks off; that byte is decoded on
// its own.
Scan scan_utf8(std::span<const std::uint8_t> b) {
  const std::uint8_t lead = b[0];
  std::size_t continuation_bytes = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    continuation_bytes = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    continuation_bytes = 2;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    continuation_bytes = 3;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return key_of(1, character(foreign_character_code));
  }
  for (std::size_t k = 1; k <= continuation_bytes; ++k) {
    if (k == b.size()) return incomplete();
    const std::uint8_t low = k == 1 ? second_low : std::uint8_t{0x80};
    const std::uint8_t high = k == 1 ? second_high : std::uint8_t{0xBF};
    if (b[k] < low || b[k] > high) return key_of(k, character(foreign_character_code));
  }
  return key_of(continuation_bytes + 1, character(foreign_character_code));
}

Scan scan_key(DecoderMode mode, std::span<const std::uint8_t> b) {
  const std::uint8_t first = b[0];
  if (first == esc_byte) return scan_escape(b);
  if (first >= 0x80) return scan_utf8(b);
  // Ctrl+@ comes as byte 0; the PC keyboard gives it as an extended key.
  if (first == 0) return key_of(1, extended(scan_code::ctrl_at));
  // Terminals send either byte for the Backspace key.
  if (first == del_byte || first == key_code::backspace) {
    return key_of(1, character(key_code::backspace));
  }
  if (first == lf_byte && mode == DecoderMode::headless) {
    return key_of(1, character(key_code::enter));
  }
  return key_of(1, character(first));
}

}  // namespace

void decode_bytes(KeyDecoder& decoder, std::span<const std::uint8_t> bytes,
                  std::vector<KeyEvent>& out) {
  std::vector<std::uint8_t>& buffer = decoder.pending;
  buffer.insert(buffer.end(), bytes.begin(), bytes.end());
  std::size_t position = 0;
  while (position < buffer.size()) {
    const std::span<const std::uint8_t> rest = std::span(buffer).subspan(position);
    // A file with CR LF line ends gives one Enter a line, also when the LF comes in a later
    // read than its CR.
    if (decoder.mode == DecoderMode::headless && decoder.after_cr && rest[0] == lf_byte) {
      decoder.after_cr = false;
      ++position;
      continue;
    }
    const Scan scan = scan_key(decoder.mode, rest);
    if (scan.kind == Scan::Kind::incomplete) break;
    decoder.after_cr = rest[0] == cr_byte;
    out.push_back(scan.event);
    position += scan.length;
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(position));
}

bool decoder_has_pending(const KeyDecoder& decoder) {
  return !decoder.pending.empty();
}

void resolve_pending(KeyDecoder& decoder, std::vector<KeyEvent>& out) {
  // What waits is always the beginning of one key, since every complete key has been taken.
  if (decoder.pending.empty()) return;
  decoder.after_cr = false;
  if (decoder.pending[0] >= 0x80) {
    out.push_back(character(foreign_character_code));
  } else if (decoder.pending.size() == 1) {
    out.push_back(character(key_code::escape));
  } else {
    out.push_back(extended(scan_code::unknown));
  }
  decoder.pending.clear();
}

}  // namespace quadcalc
