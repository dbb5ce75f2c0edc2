#include "host/key_decoder.hpp"

#include <algorithm>
#include <string_view>

namespace quadcalc {
namespace {

constexpr std::uint8_t tab_byte = 0x09;
constexpr std::uint8_t lf_byte = 0x0A;
constexpr std::uint8_t cr_byte = 0x0D;
constexpr std::uint8_t esc_byte = 0x1B;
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

// Modifiers as terminals number them: a modifier parameter is 1 plus the sum of these.
constexpr unsigned shift = 1;
constexpr unsigned alt = 2;
constexpr unsigned ctrl = 4;
constexpr unsigned meta = 8;  // a PC keyboard has none: it counts as Alt

// A key that terminals send as a sequence, by its PC scan codes alone and with each modifier.
// A PC gives the arrows and the editing keys the same code with Shift as without. Where
// several modifiers are held, Alt counts before Ctrl and Ctrl before Shift.
struct PcKey {
  std::uint8_t plain;
  std::uint8_t with_shift;
  std::uint8_t with_ctrl;
  std::uint8_t with_alt;
};

namespace pc {
constexpr PcKey up{scan_code::up, scan_code::up, 141, 152};
constexpr PcKey down{scan_code::down, scan_code::down, 145, 160};
constexpr PcKey left{scan_code::left, scan_code::left, 115, 155};
constexpr PcKey right{scan_code::right, scan_code::right, 116, 157};
constexpr PcKey home{scan_code::home, scan_code::home, 119, 151};
constexpr PcKey end{scan_code::end, scan_code::end, 117, 159};
constexpr PcKey page_up{scan_code::page_up, scan_code::page_up, 132, 153};
constexpr PcKey page_down{scan_code::page_down, scan_code::page_down, 118, 161};
constexpr PcKey insert{scan_code::insert, scan_code::insert, 146, 162};
constexpr PcKey del{scan_code::del, scan_code::del, 147, 163};
constexpr PcKey back_tab{scan_code::shift_tab, scan_code::shift_tab, 148, 165};
constexpr PcKey f11{scan_code::f11, 135, 137, 139};
constexpr PcKey f12{scan_code::f12, 136, 138, 140};

// F1 to F10: 59 to 68 alone, 84 to 93 with Shift, 94 to 103 with Ctrl, 104 to 113 with Alt.
constexpr PcKey f(int n) {
  const auto code = [n](int f1_code) { return static_cast<std::uint8_t>(f1_code + n - 1); };
  return PcKey{code(scan_code::f1), code(84), code(94), code(104)};
}
}  // namespace pc

constexpr std::uint8_t scan_code_of(PcKey key, unsigned modifiers) {
  if ((modifiers & (alt | meta)) != 0) return key.with_alt;
  if ((modifiers & ctrl) != 0) return key.with_ctrl;
  if ((modifiers & shift) != 0) return key.with_shift;
  return key.plain;
}

// Keys named by the final byte after ESC [ or ESC O, with the modifiers that the byte itself
// stands for: rxvt sends Shift with an arrow as ESC [ a to d, and Ctrl with one as ESC O a to d.
struct FinalByteKey {
  std::uint8_t final_byte;
  std::string_view introducers;  // the bytes after ESC that it may follow
  PcKey key;
  unsigned modifiers;
};

constexpr FinalByteKey final_byte_keys[] = {
    {'A', "[O", pc::up, 0},      {'B', "[O", pc::down, 0},     {'C', "[O", pc::right, 0},
    {'D', "[O", pc::left, 0},    {'H', "[O", pc::home, 0},     {'F', "[O", pc::end, 0},
    {'P', "[O", pc::f(1), 0},    {'Q', "[O", pc::f(2), 0},     {'R', "[O", pc::f(3), 0},
    {'S', "[O", pc::f(4), 0},    {'Z', "[", pc::back_tab, 0},  {'a', "[", pc::up, shift},
    {'b', "[", pc::down, shift}, {'c', "[", pc::right, shift}, {'d', "[", pc::left, shift},
    {'a', "O", pc::up, ctrl},    {'b', "O", pc::down, ctrl},   {'c', "O", pc::right, ctrl},
    {'d', "O", pc::left, ctrl},
};

// ESC [ n ~, by its number n. rxvt and the Linux console send F3 to F10 with Shift as 25 to 34
// (and F1 and F2 with Shift as F11 and F12); 16 and 22 are skipped by every terminal.
struct NumberedKey {
  unsigned number;
  PcKey key;
  unsigned modifiers;
};

constexpr NumberedKey numbered_keys[] = {
    {1, pc::home, 0},      {2, pc::insert, 0},    {3, pc::del, 0},       {4, pc::end, 0},
    {5, pc::page_up, 0},   {6, pc::page_down, 0}, {7, pc::home, 0},      {8, pc::end, 0},
    {11, pc::f(1), 0},     {12, pc::f(2), 0},     {13, pc::f(3), 0},     {14, pc::f(4), 0},
    {15, pc::f(5), 0},     {17, pc::f(6), 0},     {18, pc::f(7), 0},     {19, pc::f(8), 0},
    {20, pc::f(9), 0},     {21, pc::f(10), 0},    {23, pc::f11, 0},      {24, pc::f12, 0},
    {25, pc::f(3), shift}, {26, pc::f(4), shift}, {28, pc::f(5), shift}, {29, pc::f(6), shift},
    {31, pc::f(7), shift}, {32, pc::f(8), shift}, {33, pc::f(9), shift}, {34, pc::f(10), shift},
};

// The final bytes of a numbered key: xterm's ~, and rxvt's $ for Shift, ^ for Ctrl and @ for
// both.
struct NumberedFinal {
  std::uint8_t final_byte;
  unsigned modifiers;
};

constexpr NumberedFinal numbered_finals[] = {
    {'~', 0}, {'$', shift}, {'^', ctrl}, {'@', ctrl | shift}};

// The keypad in application mode, after ESC O: Enter, and the characters of its other keys.
constexpr std::string_view keypad_finals = "MXjklmnopqrstuvwxy";
constexpr std::string_view keypad_characters = "\r=*+,-./0123456789";

// Alt with a character key gives the PC's code of Alt with that key, with Shift or without.
// The codes count on along each row of the keyboard; the digit row's come after all others.
struct KeyboardRow {
  std::string_view keys;
  std::string_view shifted;
  std::uint8_t first_scan_code;
};

constexpr KeyboardRow keyboard_rows[] = {
    {"qwertyuiop[]", "QWERTYUIOP{}", 16},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
    {"1234567890-=", "!@#$%^&*()_+", 120},
};

// Alt with a key that sends a control byte; LF is Enter, and DEL is Backspace.
struct ControlKey {
  std::uint8_t byte;
  std::uint8_t scan_code_with_alt;
};

constexpr ControlKey alt_control_keys[] = {
    {esc_byte, 1}, {key_code::backspace, 14}, {del_byte, 14}, {cr_byte, 28},
    {lf_byte, 28}, {tab_byte, 165},
};

// The key that Alt with the key of this byte is; one that a PC does not have is unknown.
std::uint8_t alt_scan_code(std::uint8_t byte) {
  for (const KeyboardRow& row : keyboard_rows) {
    for (const std::string_view keys : {row.keys, row.shifted}) {
      const std::size_t at = keys.find(static_cast<char>(byte));
      if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first_scan_code + at);
    }
  }
  for (const ControlKey& key : alt_control_keys)
    if (key.byte == byte) return key.scan_code_with_alt;
  return scan_code::unknown;
}

// What the front of the bytes turned out to be.
struct Scan {
  enum class Kind { key, incomplete } kind = Kind::key;
  std::size_t length = 0;  // bytes that belong to the key
  KeyEvent event{};
  bool too_long = false;  // the bytes after it up to the sequence's end are skipped
};

constexpr Scan key_of(std::size_t length, KeyEvent event) {
  return Scan{Scan::Kind::key, length, event};
}
constexpr Scan incomplete() {
  return Scan{Scan::Kind::incomplete, 0, {}};
}
constexpr Scan one_longer(Scan scan) {
  if (scan.kind == Scan::Kind::key) ++scan.length;
  return scan;
}

bool is_parameter_byte(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate_byte(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_body_byte(std::uint8_t b) {
  return is_parameter_byte(b) || is_intermediate_byte(b);
}
bool is_final_byte(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
bool is_digit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// The numbers of a sequence's body: the key's own first, then the modifier parameter. An
// empty or missing number is 0; sub-parameters after a colon are ignored.
struct Parameters {
  std::array<unsigned, 2> numbers{};
  std::size_t count = 0;
};

Parameters parameters_of(std::span<const std::uint8_t> body) {
  Parameters parameters;
  if (body.empty()) return parameters;
  parameters.count = 1;
  bool in_sub_parameter = false;
  for (const std::uint8_t b : body) {
    if (b == ';') {
      ++parameters.count;
      in_sub_parameter = false;
    } else if (b == ':') {
      in_sub_parameter = true;
    } else if (!in_sub_parameter && parameters.count <= parameters.numbers.size()) {
      unsigned& number = parameters.numbers[parameters.count - 1];
      number = std::min(number * 10 + (b - '0'), 1000u);
    }
  }
  return parameters;
}

unsigned modifiers_of(unsigned parameter) {
  return parameter >= 2 ? (parameter - 1) & (shift | alt | ctrl | meta) : 0;
}

// The key that a complete sequence names: introducer is [ or O, body the bytes between it and
// the final byte, and modifiers those that came before the sequence (Alt as ESC).
KeyEvent sequence_key(std::uint8_t introducer, std::span<const std::uint8_t> body,
                      std::uint8_t final_byte, unsigned modifiers) {
  // Private forms (with < = > ?) and intermediates are no key of a keyboard.
  const bool plain = std::all_of(
      body.begin(), body.end(), [](std::uint8_t b) { return is_digit(b) || b == ';' || b == ':'; });
  if (!plain) return extended(scan_code::unknown);
  const Parameters parameters = parameters_of(body);

  if (introducer == 'O' && body.empty()) {
    const std::size_t at = keypad_finals.find(static_cast<char>(final_byte));
    if (at != std::string_view::npos)
      return character(static_cast<std::uint8_t>(keypad_characters[at]));
  }
  if (introducer == '[') {
    for (const NumberedFinal& numbered : numbered_finals) {
      if (numbered.final_byte != final_byte) continue;
      for (const NumberedKey& key : numbered_keys) {
        if (key.number != parameters.numbers[0]) continue;
        return extended(scan_code_of(key.key, modifiers | numbered.modifiers | key.modifiers |
                                                  modifiers_of(parameters.numbers[1])));
      }
      return extended(scan_code::unknown);
    }
  }
  // xterm puts the modifier parameter after a 1 (ESC [ 1 ; 5 D), some terminals alone after
  // ESC O (ESC O 5 D).
  const unsigned modifier_parameter =
      parameters.count >= 2 ? parameters.numbers[1] : parameters.numbers[0];
  for (const FinalByteKey& key : final_byte_keys) {
    if (key.final_byte != final_byte ||
        key.introducers.find(static_cast<char>(introducer)) == std::string_view::npos)
      continue;
    return extended(
        scan_code_of(key.key, modifiers | key.modifiers | modifiers_of(modifier_parameter)));
  }
  return extended(scan_code::unknown);
}

// ESC [ or ESC O and what follows, from the ESC.
Scan scan_sequence(std::span<const std::uint8_t> b, unsigned modifiers) {
  constexpr std::size_t body = 2;
  const std::uint8_t introducer = b[1];
  if (b.size() == body) return incomplete();
  // The Linux console sends F1 to F5 as ESC [ [ A to E.
  if (introducer == '[' && b[body] == '[') {
    if (b.size() == body + 1) return incomplete();
    const std::uint8_t letter = b[body + 1];
    if (letter >= 'A' && letter <= 'E')
      return key_of(body + 2, extended(scan_code_of(pc::f(1 + letter - 'A'), modifiers)));
    return key_of(body + 1, extended(scan_code::unknown));
  }
  std::size_t p = body;
  for (; p < b.size(); ++p) {
    // rxvt ends a numbered key with Shift in $, which elsewhere is an intermediate byte.
    if (b[p] == '$' && introducer == '[' && p > body &&
        std::all_of(b.begin() + body, b.begin() + static_cast<std::ptrdiff_t>(p), is_digit))
      break;
    if (!is_body_byte(b[p])) break;
    if (p - body == max_sequence_body) {
      Scan scan = key_of(p, extended(scan_code::unknown));
      scan.too_long = true;
      return scan;
    }
  }
  if (p == b.size()) return incomplete();
  if (b[p] == '$' || is_final_byte(b[p])) {
    return key_of(p + 1, sequence_key(introducer, b.subspan(body, p - body), b[p], modifiers));
  }
  // A control byte or a byte beyond ASCII cuts the sequence short. It is no part of it and is
  // decoded on its own, so an Enter typed after a broken sequence still counts.
  return key_of(p, extended(scan_code::unknown));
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

// On a terminal, a key pressed with Alt arrives as ESC and the key's own bytes in one burst;
// b starts after the ESC. Alt with a key of a sequence is ESC and the sequence (urxvt).
Scan scan_alt_key(std::span<const std::uint8_t> b) {
  if (b[0] == esc_byte) {
    if (b.size() == 1) return incomplete();
    if (b[1] == '[' || b[1] == 'O') return scan_sequence(b, alt);
    return key_of(1, extended(alt_scan_code(esc_byte)));
  }
  if (b[0] >= 0x80) {
    const Scan scan = scan_utf8(b);
    if (scan.kind == Scan::Kind::incomplete) return scan;
    return key_of(scan.length, extended(scan_code::unknown));
  }
  return key_of(1, extended(alt_scan_code(b[0])));
}

Scan scan_escape(DecoderMode mode, std::span<const std::uint8_t> b) {
  if (b.size() == 1) return incomplete();
  if (b[1] == '[' || b[1] == 'O') return scan_sequence(b, 0);
  // Headless, where bytes carry no timing, the Esc is a key of its own and the byte after it
  // is decoded as if it came alone.
  if (mode == DecoderMode::headless) return key_of(1, character(key_code::escape));
  return one_longer(scan_alt_key(b.subspan(1)));
}

Scan scan_key(DecoderMode mode, std::span<const std::uint8_t> b) {
  const std::uint8_t first = b[0];
  if (first == esc_byte) return scan_escape(mode, b);
  if (first >= 0x80) return scan_utf8(b);
  // Ctrl+@ comes as byte 0; the PC keyboard gives it as an extended key.
  if (first == 0) return key_of(1, extended(scan_code::ctrl_at));
  // Terminals send either byte for the Backspace key.
  if (first == del_byte || first == key_code::backspace) {
    return key_of(1, character(key_code::backspace));
  }
  // Some terminals, and tmux, send LF for the keypad's Enter; Ctrl+J sends it too.
  if (first == lf_byte) return key_of(1, character(key_code::enter));
  return key_of(1, character(first));
}

// Decodes the keys at the front of b and returns how many bytes they took; what is left is
// the beginning of a key.
std::size_t take_keys(KeyDecoder& decoder, std::span<const std::uint8_t> b,
                      std::vector<KeyEvent>& out) {
  std::size_t position = 0;
  while (position < b.size()) {
    const std::uint8_t first = b[position];
    if (decoder.skipping) {
      if (is_body_byte(first)) {
        ++position;
        continue;
      }
      decoder.skipping = false;
      // The final byte ends the sequence; any other byte is decoded on its own.
      if (is_final_byte(first)) {
        ++position;
        continue;
      }
    }
    // A file with CR LF line ends gives one Enter a line, also when the LF comes in a later
    // read than its CR.
    if (decoder.mode == DecoderMode::headless && decoder.after_cr && first == lf_byte) {
      decoder.after_cr = false;
      ++position;
      continue;
    }
    const Scan scan = scan_key(decoder.mode, b.subspan(position));
    if (scan.kind == Scan::Kind::incomplete) break;
    decoder.after_cr = first == cr_byte;
    decoder.skipping = scan.too_long;
    out.push_back(scan.event);
    position += scan.length;
  }
  return position;
}

// What a key that never got its end is, by its beginning.
KeyEvent resolved_key(DecoderMode mode, std::span<const std::uint8_t> pending) {
  if (pending[0] >= 0x80) return character(foreign_character_code);
  if (pending.size() == 1) return character(key_code::escape);
  // ESC and one byte, with nothing after them on a terminal: Alt with [, O or Esc.
  if (mode == DecoderMode::terminal && pending.size() == 2)
    return extended(alt_scan_code(pending[1]));
  return extended(scan_code::unknown);
}

}  // namespace

void decode_bytes(KeyDecoder& decoder, std::span<const std::uint8_t> bytes,
                  std::vector<KeyEvent>& out) {
  // The key that waits is finished a byte at a time: it is never longer than the pending
  // buffer, so looking at it again for each byte costs a bounded amount.
  while (decoder.pending_size > 0 && !bytes.empty()) {
    decoder.pending[decoder.pending_size++] = bytes.front();
    bytes = bytes.subspan(1);
    const std::size_t taken =
        take_keys(decoder, std::span(decoder.pending.data(), decoder.pending_size), out);
    std::copy(decoder.pending.begin() + static_cast<std::ptrdiff_t>(taken),
              decoder.pending.begin() + static_cast<std::ptrdiff_t>(decoder.pending_size),
              decoder.pending.begin());
    decoder.pending_size -= taken;
  }
  if (decoder.pending_size > 0) return;
  const std::size_t taken = take_keys(decoder, bytes, out);
  std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(taken), bytes.end(),
            decoder.pending.begin());
  decoder.pending_size = bytes.size() - taken;
}

bool decoder_has_pending(const KeyDecoder& decoder) {
  return decoder.pending_size > 0 || decoder.skipping;
}

void resolve_pending(KeyDecoder& decoder, std::vector<KeyEvent>& out) {
  // What waits is always the beginning of one key, since every complete key has been taken. A
  // skipped sequence ends too: bytes after a pause are keys of their own.
  decoder.after_cr = false;
  decoder.skipping = false;
  if (decoder.pending_size == 0) return;
  out.push_back(
      resolved_key(decoder.mode, std::span(decoder.pending.data(), decoder.pending_size)));
  decoder.pending_size = 0;
}

}  // namespace quadcalc
