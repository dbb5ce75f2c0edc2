/*
 * Feeds byte strings to a KeyDecoder and compares the key events that come out. One table drives
 * two tests: decode() replays a row's reads through a fresh decoder, first as the row is written,
 * then with each stretch of bytes between pauses cut in two at every position. Events are appended
 * to one vector over all calls, so a comparison checks the keys, their number and their order at
 * once. The remaining tests build their own input, for the pending state, for bytes inside
 * sequences that must not turn into typed characters, and for the time an unfinished sequence of 8
 * MiB takes.
 */
#include "host/key_decoder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace quadcalc {

// Failures show events as {character code, scan code}.
void PrintTo(const KeyEvent& event, std::ostream* os) {
  *os << '{' << int{event.character_code} << ", " << int{event.scan_code} << '}';
}

namespace {

// The cast keeps a char with its top bit set from becoming a negative number where char is signed.
constexpr KeyEvent key(char c) {
  return KeyEvent{static_cast<std::uint8_t>(c), 0};
}
// Takes a number, so that control codes can stand in the table as decimals; code(97) and key('a')
// are the same event.
constexpr KeyEvent code(std::uint8_t c) {
  return KeyEvent{c, 0};
}
// Character code 0 marks a key that has only a scan code: ESC [ A is expected as {0, 72}. Even a
// byte 0 in the input is expected as extended(3), not as {0, 0}.
constexpr KeyEvent extended(std::uint8_t scan) {
  return KeyEvent{0, scan};
}

// CR and LF both arrive as code 13, so a row cannot tell which of the two bytes was sent, only how
// many Enters came of them.
constexpr KeyEvent enter = code(13);
constexpr KeyEvent escape = code(27);
constexpr KeyEvent backspace = code(8);
// The one event for a whole sequence that matches no key. Rows put an ordinary key after it, as in
// "\x1b[5z1", to show that the sequence was consumed up to its final byte and no further.
constexpr KeyEvent unknown = extended(scan_code::unknown);
// Any character beyond ASCII, and any byte that is not UTF-8.
constexpr KeyEvent foreign = code(0xFF);

// A row names a single mode where the two modes differ, above all for CR LF and for ESC before
// another byte. With `both` the same expectation is checked twice.
enum class Modes { both, terminal, headless };

// One read of bytes, or a pause long enough to resolve what waits (on a terminal, the escape
// pause; headless, the end of input).
struct Read {
  // Not explicit, so that a row can list plain literals. A const char* ends at its first zero
  // byte; a row that needs byte 0 in its input passes a std::string built with a length, which the
  // other constructor takes.
  Read(const char* b) : bytes(b) {}
  Read(std::string b) : bytes(std::move(b)) {}
  std::string bytes;
  // When this is set, decode() resolves what waits and does not look at `bytes`.
  bool pause = false;
};

// Neither constructor can set the flag, hence the lambda called on the spot. The object has to
// stand above `rows`, which copies it: globals of one source file are initialised from top to
// bottom.
const Read pause = [] {
  Read read("");
  read.pause = true;
  return read;
}();

struct Row {
  const char* name;
  Modes modes;
  // Each element becomes one call of decode_bytes, so {"7\r", "\n8"} checks that the decoder
  // remembers the CR from one call to the next.
  std::vector<Read> reads;
  // With false, a row shows that bytes are held back: "\x1b[1;5" then gives no event, while the
  // same bytes with true give one unknown key.
  bool input_ends;  // resolve_pending after the last read
  std::vector<KeyEvent> expected;
};

// The decoder is new for each call, so nothing pending leaks from one row or mode into the next.
// Within a call it is kept over all reads and pauses, which is what the split rows depend on.
std::vector<KeyEvent> decode(DecoderMode mode, const std::vector<Read>& reads, bool input_ends) {
  KeyDecoder decoder;
  decoder.mode = mode;
  std::vector<KeyEvent> events;
  for (const Read& read : reads) {
    if (read.pause) {
      resolve_pending(decoder, events);
      continue;
    }
    // The length is passed beside the pointer, so zero bytes inside a read get through. An empty
    // read becomes an empty span; the test of the cuts makes many of those, and they must change
    // nothing.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.bytes.data());
    decode_bytes(decoder, std::span(bytes, read.bytes.size()), events);
  }
  if (input_ends) resolve_pending(decoder, events);
  return events;
}

// `both` leaves the switch and reaches the return below it, so a value outside the enumeration
// would also run in both modes.
std::vector<DecoderMode> modes_of(Modes modes) {
  switch (modes) {
    case Modes::terminal:
      return {DecoderMode::terminal};
    case Modes::headless:
      return {DecoderMode::headless};
    case Modes::both:
      break;
  }
  return {DecoderMode::terminal, DecoderMode::headless};
}

std::string mode_name(DecoderMode mode) {
  return mode == DecoderMode::terminal ? "terminal" : "headless";
}

// Eight bytes over the limit. A digit is a parameter byte and cannot end a sequence, so the row
// that uses this text decides which byte does. The parentheses matter: braces would make a string
// of two characters from the two values.
const std::string too_long_body(max_sequence_body + 8, '1');

// Some literals are split, as in "\x1b" "a", because a hexadecimal escape takes every hex digit
// that follows it; unsplit, the letter would become part of the number. The row of the longest
// sequence sits exactly on the limit: "1;" is 2 bytes, then max_sequence_body - 3 zeros, then "5",
// together max_sequence_body. The zeros only lead the 5, so with the final A the key is Ctrl with
// Up, 141.
const std::vector<Row> rows = {
    // Single bytes.
    {"printable characters",
     Modes::both,
     {"aZ~ 9&."},
     true,
     {key('a'), key('Z'), key('~'), key(' '), key('9'), key('&'), key('.')}},
    {"CR is Enter", Modes::both, {"\r"}, true, {enter}},
    {"both Backspace bytes", Modes::both, {"\x08\x7f"}, true, {backspace, backspace}},
    {"control keys keep their codes",
     Modes::both,
     {"\x01\x03\x09\x1a\x1c\x1f"},
     true,
     {code(1), code(3), code(9), code(26), code(28), code(31)}},
    {"byte 0 is Ctrl+@", Modes::both, {std::string(1, '\0')}, true, {extended(3)}},

    // Line ends. Keypad Enter sends LF in some terminals and in tmux.
    {"LF is Enter", Modes::both, {"1\n2\n"}, true, {key('1'), enter, key('2'), enter}},
    {"CR LF is two keys on a terminal", Modes::terminal, {"\r\n"}, true, {enter, enter}},
    {"CR LF is one Enter headless",
     Modes::headless,
     {"7\r\n8\r\n"},
     true,
     {key('7'), enter, key('8'), enter}},
    {"CR LF split across reads",
     Modes::headless,
     {"7\r", "\n8"},
     true,
     {key('7'), enter, key('8')}},
    {"only the LF right after a CR is dropped",
     Modes::headless,
     {"\r\r\n\n"},
     true,
     {enter, enter, enter}},
    {"a key between CR and LF", Modes::headless, {"\rx\n"}, true, {enter, key('x'), enter}},
    {"a sequence between CR and LF",
     Modes::headless,
     {"\r\x1b[A\n"},
     true,
     {enter, extended(scan_code::up), enter}},

    // Arrows, alone and with modifiers.
    {"arrows after ESC [",
     Modes::both,
     {"\x1b[A\x1b[B\x1b[C\x1b[D"},
     true,
     {extended(72), extended(80), extended(77), extended(75)}},
    {"arrows after ESC O",
     Modes::both,
     {"\x1bOA\x1bOB\x1bOC\x1bOD"},
     true,
     {extended(72), extended(80), extended(77), extended(75)}},
    {"Shift with an arrow is the arrow (xterm, VTE)",
     Modes::both,
     {"\x1b[1;2A\x1b[1;2B\x1b[1;2C\x1b[1;2D"},
     true,
     {extended(72), extended(80), extended(77), extended(75)}},
    {"Shift with an arrow is the arrow (rxvt)",
     Modes::both,
     {"\x1b[a\x1b[b\x1b[c\x1b[d"},
     true,
     {extended(72), extended(80), extended(77), extended(75)}},
    {"Ctrl with an arrow (xterm, VTE)",
     Modes::both,
     {"\x1b[1;5A\x1b[1;5B\x1b[1;5C\x1b[1;5D"},
     true,
     {extended(141), extended(145), extended(116), extended(115)}},
    {"Ctrl with an arrow (rxvt)",
     Modes::both,
     {"\x1bOa\x1bOb\x1bOc\x1bOd"},
     true,
     {extended(141), extended(145), extended(116), extended(115)}},
    {"Ctrl with an arrow after ESC O",
     Modes::both,
     {"\x1bO5D\x1bO5C"},
     true,
     {extended(115), extended(116)}},
    {"Alt with an arrow (xterm, VTE)",
     Modes::both,
     {"\x1b[1;3A\x1b[1;3B\x1b[1;3C\x1b[1;3D"},
     true,
     {extended(152), extended(160), extended(157), extended(155)}},
    {"Meta is Alt; Alt counts before Ctrl, Ctrl before Shift",
     Modes::both,
     {"\x1b[1;9D\x1b[1;7D\x1b[1;6D\x1b[1;4D"},
     true,
     {extended(155), extended(155), extended(115), extended(155)}},
    {"Alt with an arrow (rxvt: ESC and the arrow)",
     Modes::terminal,
     {"\x1b\x1b[A\x1b\x1b[B\x1b\x1b[C\x1b\x1b[D\x1b\x1bOD"},
     true,
     {extended(152), extended(160), extended(157), extended(155), extended(155)}},

    // Editing keys.
    {"Home",
     Modes::both,
     {"\x1b[H\x1bOH\x1b[1~\x1b[7~"},
     true,
     {extended(71), extended(71), extended(71), extended(71)}},
    {"End",
     Modes::both,
     {"\x1b[F\x1bOF\x1b[4~\x1b[8~"},
     true,
     {extended(79), extended(79), extended(79), extended(79)}},
    {"Ins Del PgUp PgDn",
     Modes::both,
     {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
     true,
     {extended(82), extended(83), extended(73), extended(81)}},
    {"Ctrl and Alt with Home and End (xterm, VTE)",
     Modes::both,
     {"\x1b[1;5H\x1b[1;5F\x1b[1;3H\x1b[1;3F"},
     true,
     {extended(119), extended(117), extended(151), extended(159)}},
    {"Ctrl with Ins Del PgUp PgDn (xterm, VTE)",
     Modes::both,
     {"\x1b[2;5~\x1b[3;5~\x1b[5;5~\x1b[6;5~"},
     true,
     {extended(146), extended(147), extended(132), extended(118)}},
    {"Alt with Ins Del PgUp PgDn (xterm, VTE)",
     Modes::both,
     {"\x1b[2;3~\x1b[3;3~\x1b[5;3~\x1b[6;3~"},
     true,
     {extended(162), extended(163), extended(153), extended(161)}},
    {"Shift with an editing key is the key",
     Modes::both,
     {"\x1b[3;2~\x1b[5;2~"},
     true,
     {extended(83), extended(73)}},
    {"modified editing keys (rxvt: $ Shift, ^ Ctrl, @ both)",
     Modes::both,
     {"\x1b[7$\x1b[8^\x1b[3^\x1b[5@\x1b[2$"},
     true,
     {extended(71), extended(117), extended(147), extended(132), extended(82)}},
    {"Alt with an editing key (rxvt)",
     Modes::terminal,
     {"\x1b\x1b[7~\x1b\x1b[3~\x1b\x1b[6~"},
     true,
     {extended(151), extended(163), extended(161)}},
    {"Shift+Tab", Modes::both, {"\x1b[Z"}, true, {extended(15)}},
    {"Alt with Shift+Tab", Modes::terminal, {"\x1b\x1b[Z"}, true, {extended(165)}},

    // Function keys.
    {"F1 to F4 after ESC O",
     Modes::both,
     {"\x1bOP\x1bOQ\x1bOR\x1bOS"},
     true,
     {extended(59), extended(60), extended(61), extended(62)}},
    {"F1 to F5 as ESC [ n ~",
     Modes::both,
     {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"},
     true,
     {extended(59), extended(60), extended(61), extended(62), extended(63)}},
    {"F6 to F12",
     Modes::both,
     {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
     true,
     {extended(64), extended(65), extended(66), extended(67), extended(68), extended(133),
      extended(134)}},
    {"Linux console F1 to F5",
     Modes::both,
     {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     true,
     {extended(59), extended(60), extended(61), extended(62), extended(63)}},
    {"modified F1 to F4 (xterm, VTE)",
     Modes::both,
     {"\x1b[1;2P\x1b[1;5Q\x1b[1;3R\x1b[1;2S"},
     true,
     {extended(84), extended(95), extended(106), extended(87)}},
    {"modified F1 to F4 after ESC O",
     Modes::both,
     {"\x1bO2P\x1bO5S"},
     true,
     {extended(84), extended(97)}},
    {"modified F5 to F12 (xterm, VTE)",
     Modes::both,
     {"\x1b[15;2~\x1b[17;5~\x1b[21;3~\x1b[23;2~\x1b[24;5~\x1b[23;3~"},
     true,
     {extended(88), extended(99), extended(113), extended(135), extended(138), extended(139)}},
    {"Shift with F3 to F10 (rxvt, Linux console)",
     Modes::both,
     {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~"},
     true,
     {extended(86), extended(87), extended(88), extended(89), extended(90), extended(91),
      extended(92), extended(93)}},
    {"Ctrl with function keys (rxvt)",
     Modes::both,
     {"\x1b[11^\x1b[21^\x1b[25^\x1b[28@"},
     true,
     {extended(94), extended(103), extended(96), extended(98)}},
    {"Alt with function keys (rxvt, Linux console)",
     Modes::terminal,
     {"\x1b\x1b[11~\x1b\x1bOP\x1b\x1b[[E\x1b\x1b[24~"},
     true,
     {extended(104), extended(104), extended(108), extended(140)}},

    // The keypad in application mode.
    {"keypad Enter and characters after ESC O",
     Modes::both,
     {"\x1bOM\x1bOp\x1bOy\x1bOk\x1bOm\x1bOn\x1bOj\x1bOo\x1bOl\x1bOX"},
     true,
     {enter, key('0'), key('9'), key('+'), key('-'), key('.'), key('*'), key('/'), key(','),
      key('=')}},

    // Sequences that name no key of the tables.
    {"unknown ESC [ n ~",
     Modes::both,
     {"\x1b[200~\x1b[99~\x1b[16~\x1b[22;5~"},
     true,
     {unknown, unknown, unknown, unknown}},
    {"unknown final byte", Modes::both, {"\x1b[5z1"}, true, {unknown, key('1')}},
    {"private parameters", Modes::both, {"\x1b[?1;2c\x1b[<0;3;4M"}, true, {unknown, unknown}},
    {"intermediate bytes",
     Modes::both,
     {"\x1b[2 q\x1b[!p\x1b[$x"},
     true,
     {unknown, unknown, unknown}},
    {"parameter and intermediate bytes never leak",
     Modes::both,
     {"\x1b[1;2;3 $x5"},
     true,
     {unknown, key('5')}},
    {"ESC [ [ and another byte", Modes::both, {"\x1b[[x"}, true, {unknown, key('x')}},
    {"ESC O and a letter not in the tables",
     Modes::both,
     {"\x1bOz\x1bOe"},
     true,
     {unknown, unknown}},
    {"a control byte cuts a sequence short", Modes::both, {"\x1b[12\r"}, true, {unknown, enter}},
    {"ESC cuts a sequence short", Modes::both, {"\x1b[1\x1b[A"}, true, {unknown, extended(72)}},
    {"a control byte after ESC O", Modes::both, {"\x1bO\x7f"}, true, {unknown, backspace}},

    // Sequences longer than any key: one ignored key, and the rest of the sequence skipped.
    {"the longest sequence of a key",
     Modes::both,
     {"\x1b[1;" + std::string(max_sequence_body - 3, '0') + "5A"},
     true,
     {extended(141)}},
    {"a longer sequence and its final byte",
     Modes::both,
     {"\x1b[" + too_long_body + "A5"},
     true,
     {unknown, key('5')}},
    {"a longer sequence ended by Enter",
     Modes::both,
     {"\x1bO" + too_long_body + "\r"},
     true,
     {unknown, enter}},
    {"a longer sequence with Alt",
     Modes::terminal,
     {"\x1b\x1b[" + too_long_body + "~x"},
     true,
     {unknown, key('x')}},
    {"a longer sequence at the end", Modes::both, {"\x1b[" + too_long_body}, true, {unknown}},
    {"a pause ends the skipping",
     Modes::terminal,
     {"\x1b[" + too_long_body, pause, "5"},
     true,
     {unknown, key('5')}},

    // Alt with a character key on a terminal: ESC and the key's byte in one burst.
    {"Alt with letters",
     Modes::terminal,
     {"\x1bq\x1bp\x1b"
      "a\x1bl\x1bz\x1bm\x1bn\x1bx"},
     true,
     {extended(16), extended(25), extended(30), extended(38), extended(44), extended(50),
      extended(49), extended(45)}},
    {"Alt with Shift and a letter is Alt with the letter",
     Modes::terminal,
     {"\x1bQ\x1b"
      "A\x1bN"},
     true,
     {extended(16), extended(30), extended(49)}},
    {"Alt with digits, minus and equals",
     Modes::terminal,
     {"\x1b"
      "1\x1b"
      "5\x1b"
      "0\x1b-\x1b=\x1b!"},
     true,
     {extended(120), extended(124), extended(129), extended(130), extended(131), extended(120)}},
    {"Alt with punctuation keys",
     Modes::terminal,
     {"\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/"},
     true,
     {extended(27), extended(39), extended(40), extended(41), extended(43), extended(51),
      extended(52), extended(53)}},
    {"Alt with [ or O and nothing after it",
     Modes::terminal,
     {"\x1b[", pause, "\x1bO"},
     true,
     {extended(26), extended(24)}},
    {"Alt with Esc, Enter, Backspace and Tab",
     Modes::terminal,
     {"\x1b\x1b", pause, "\x1b\r\x1b\n\x1b\x7f\x1b\x08\x1b\t"},
     true,
     {extended(1), extended(28), extended(28), extended(14), extended(14), extended(165)}},
    {"Alt with Esc and a key", Modes::terminal, {"\x1b\x1bx"}, true, {extended(1), key('x')}},
    {"Alt with other keys is one ignored key",
     Modes::terminal,
     {std::string("\x1b\x01\x1b \x1b\0", 6) + "\x1b\xc3\xa9\x1b\xff"},
     true,
     {unknown, unknown, unknown, unknown, unknown}},
    {"Alt with a character broken off",
     Modes::terminal,
     {"\x1b\xc3"
      "5"},
     true,
     {unknown, key('5')}},
    {"Alt with an unfinished sequence", Modes::terminal, {"\x1b\x1b[1"}, true, {unknown}},

    // Esc.
    {"lone Esc at the end", Modes::both, {"1\x1b"}, true, {key('1'), escape}},
    {"Esc, a pause, and more keys",
     Modes::terminal,
     {"\x1b", pause, "a", "\x1b", pause, "\x1b", pause, "\x1b[A"},
     true,
     {escape, key('a'), escape, escape, extended(72)}},
    {"headless, ESC and a byte other than [ and O are two keys",
     Modes::headless,
     {"\x1bx\x1b"
      "5\x1b\r\x1b\x1b[A\x1b\x1b\x1b\xc3\xa9"},
     true,
     {escape, key('x'), escape, key('5'), escape, enter, escape, extended(72), escape, escape,
      escape, foreign}},
    {"headless, ESC [ and ESC O at the end",
     Modes::headless,
     {"\x1b[", pause, "\x1bO"},
     true,
     {unknown, unknown}},

    // Incomplete sequences.
    {"ESC waits for the next byte", Modes::both, {"\x1b"}, false, {}},
    {"ESC [ waits", Modes::both, {"\x1b["}, false, {}},
    {"ESC [ 1 ; 5 waits", Modes::both, {"\x1b[1;5"}, false, {}},
    {"ESC ESC waits on a terminal", Modes::terminal, {"\x1b\x1b"}, false, {}},
    {"ESC [ with parameters at the end", Modes::both, {"\x1b[1;5"}, true, {unknown}},
    {"ESC [ [ at the end", Modes::both, {"\x1b[["}, true, {unknown}},
    {"nothing pending at the end", Modes::both, {"ab"}, true, {key('a'), key('b')}},

    // Split across reads.
    {"ESC | [A", Modes::both, {"\x1b", "[A"}, true, {extended(72)}},
    {"ESC [ | A", Modes::both, {"\x1b[", "A"}, true, {extended(72)}},
    {"ESC [ 1 ; 5 | C", Modes::both, {"\x1b[1;5", "C"}, true, {extended(116)}},
    {"ESC O | P", Modes::both, {"\x1bO", "P"}, true, {extended(59)}},
    {"ESC [ [ | A", Modes::both, {"\x1b[[", "A"}, true, {extended(59)}},
    {"ESC [ 2 | 1 ~ in three reads", Modes::both, {"\x1b[2", "1", "~"}, true, {extended(68)}},
    {"ESC | ESC [ | D", Modes::terminal, {"\x1b", "\x1b[", "D"}, true, {extended(155)}},
    {"UTF-8 split", Modes::both, {"\xc3", "\xa9"}, true, {foreign}},

    // Characters beyond ASCII and invalid bytes.
    {"two-byte character",
     Modes::both,
     {"a\xc3\xa9"
      "1"},
     true,
     {key('a'), foreign, key('1')}},
    {"three-byte character", Modes::both, {"\xe2\x82\xac"}, true, {foreign}},
    {"four-byte character",
     Modes::both,
     {"\xf0\x9f\x98\x80"
      "5"},
     true,
     {foreign, key('5')}},
    {"stray continuation bytes", Modes::both, {"\x80\xbf"}, true, {foreign, foreign}},
    {"bytes never valid",
     Modes::both,
     {"\xc0\xc1\xf5\xff"},
     true,
     {foreign, foreign, foreign, foreign}},
    {"overlong form", Modes::both, {"\xc0\xaf"}, true, {foreign, foreign}},
    {"surrogate", Modes::both, {"\xed\xa0\x80"}, true, {foreign, foreign, foreign}},
    {"beyond U+10FFFF",
     Modes::both,
     {"\xf4\x90\x80\x80"},
     true,
     {foreign, foreign, foreign, foreign}},
    {"a character broken off by ASCII",
     Modes::both,
     {"\xe2\x82"
      "7"},
     true,
     {foreign, key('7')}},
    {"a character broken off by Enter", Modes::both, {"\xc3\r"}, true, {foreign, enter}},
    {"an incomplete character waits", Modes::both, {"\xe2\x82"}, false, {}},
    {"an incomplete character at the end", Modes::both, {"\xe2\x82"}, true, {foreign}},
};

TEST(KeyDecoder, DecodesTheTable) {
  for (const Row& row : rows) {
    for (const DecoderMode mode : modes_of(row.modes)) {
      // EXPECT rather than ASSERT, so one wrong row does not hide those after it. The row's name
      // and the mode are printed because the line number is the same for the whole table.
      EXPECT_EQ(decode(mode, row.reads, row.input_ends), row.expected)
          << row.name << " (" << mode_name(mode) << ")";
    }
  }
}

// However the bytes of a row are cut, they give the same keys: one more cut, anywhere between
// two pauses, changes nothing.
TEST(KeyDecoder, EveryCutGivesTheSameKeys) {
  // The expected keys are the row's own, so each cut is held to the result of the uncut input.
  // Rows whose input does not end are cut too: they must still give no event.
  for (const Row& row : rows) {
    // The bytes between pauses, and where the pauses stand.
    std::vector<Read> bursts = {""};
    // Neighbouring reads are joined, which removes the cuts the row came with: "\x1b[2", "1", "~"
    // becomes the single burst "\x1b[21~". Pauses stay apart, since joining across one would
    // change the meaning of the bytes.
    for (const Read& read : row.reads) {
      if (read.pause) {
        bursts.push_back(pause);
        // Starts a new burst, so that back() is not the pause when the next bytes are added. Bytes
        // appended to a pause would be lost, because decode() skips them. If nothing follows, the
        // burst stays empty and does no harm.
        bursts.push_back("");
      } else {
        bursts.back().bytes += read.bytes;
      }
    }
    for (const DecoderMode mode : modes_of(row.modes)) {
      for (std::size_t burst = 0; burst < bursts.size(); ++burst) {
        const std::string& all = bursts[burst].bytes;
        // Both ends count as cuts: a burst of 3 bytes is tried at 0, 1, 2 and 3, where the first
        // and last put an empty read beside the whole burst. For a pause the condition fails at
        // once and the loop body does not run.
        for (std::size_t cut = 0; cut <= all.size() && !bursts[burst].pause; ++cut) {
          // Bursts before this one go in whole, then come its two halves, then the bursts after
          // it. Only one cut is made at a time, and `bursts` itself is not changed, so `all` stays
          // valid.
          std::vector<Read> reads(bursts.begin(), bursts.begin() + burst);
          reads.push_back(all.substr(0, cut));
          reads.push_back(all.substr(cut));
          reads.insert(reads.end(), bursts.begin() + burst + 1, bursts.end());
          EXPECT_EQ(decode(mode, reads, row.input_ends), row.expected)
              << row.name << " (" << mode_name(mode) << "), cut after " << cut << " bytes of burst "
              << burst;
        }
      }
    }
  }
}

// The mode is left at the decoder's default, since a lone ESC is held and then resolved to Esc in
// either mode.
TEST(KeyDecoder, ReportsWhatIsPendingUntilResolved) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  // An array and not a literal, whose terminating zero would be decoded as one more key.
  const std::uint8_t escape_byte[] = {0x1B};
  decode_bytes(decoder, escape_byte, events);
  EXPECT_TRUE(decoder_has_pending(decoder));
  EXPECT_TRUE(events.empty());
  resolve_pending(decoder, events);
  EXPECT_FALSE(decoder_has_pending(decoder));
  EXPECT_EQ(events, std::vector<KeyEvent>{escape});
  // The decoder goes on with fresh bytes as before.
  const std::uint8_t arrow[] = {0x1B, '[', 'D'};
  // `events` is not cleared. The comparison below therefore also shows that the resolved ESC was
  // used up: had it stayed, the bytes would have read as ESC ESC [ D, which on a terminal is Alt
  // with Left.
  decode_bytes(decoder, arrow, events);
  EXPECT_FALSE(decoder_has_pending(decoder));
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the comma
  // inside the braces.
  EXPECT_EQ(events, (std::vector<KeyEvent>{escape, extended(scan_code::left)}));
}

// No byte that a terminal sends inside an escape sequence may reach the line editor as a
// typed character, whatever the parameters.
TEST(KeyDecoder, NoSequenceByteBecomesATypedCharacter) {
  // The list mixes plain and private parameters, an intermediate space, a parameter after ESC O
  // and a long run of parameters, each closed by its final byte.
  const std::vector<std::string> sequences = {
      "\x1b[1;5A",      "\x1b[3;2~", "\x1b[24;8~", "\x1b[?25h", "\x1b[>0;95;0c",
      "\x1b[<0;10;20m", "\x1b[200~", "\x1bO1;5P",  "\x1b[0 q",  "\x1b[99;99;99;99;99;99X"};
  for (const std::string& sequence : sequences) {
    const std::vector<KeyEvent> events = decode(DecoderMode::terminal, {sequence}, true);
    // ASSERT, because the next check reads events[0], which an empty vector does not have. The
    // message leaves out the first byte, ESC, so that printing a failure does not send the
    // sequence to the terminal.
    ASSERT_EQ(events.size(), 1u) << sequence.substr(1);
    // Code 0 admits a known key, such as Ctrl with Up for the first sequence, as well as the
    // unknown key. What it rules out is any digit, semicolon or letter of the sequence as text.
    EXPECT_EQ(events[0].character_code, 0) << sequence.substr(1);
  }
}

// A paste can make an unfinished sequence as long as it likes. Its cost must grow with its
// length, not with the square of it: rescanning every waiting byte at each read took minutes
// for a few megabytes. The limit is far above the linear cost even in a sanitizer build.
TEST(KeyDecoder, ALongUnfinishedSequenceCostsTimeInProportionToItsLength) {
  // 8,388,608 bytes in reads of 4096 are 2048 reads. Scanning all waiting bytes again at each read
  // would touch about 8.6 thousand million bytes, against 8.4 million when each is seen once.
  constexpr std::size_t length = 8u << 20;
  constexpr std::size_t read_size = 4096;
  // Zeros are parameter bytes, so no block can end the sequence, however many are fed.
  const std::string block(read_size, '0');
  // The third introducer is one Alt sequence on a terminal, but an Esc and then a sequence
  // headless. The number of events thus depends on the mode, and the checks below look only at the
  // first and the last two.
  for (const std::string introducer : {"\x1b[", "\x1bO", "\x1b\x1b["}) {
    for (const DecoderMode mode : {DecoderMode::terminal, DecoderMode::headless}) {
      KeyDecoder decoder;
      decoder.mode = mode;
      std::vector<KeyEvent> events;
      const auto feed = [&](const std::string& bytes) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        decode_bytes(decoder, std::span(data, bytes.size()), events);
      };
      const auto start = std::chrono::steady_clock::now();
      // The x stands before the sequence to show that a key already decoded is not lost to what
      // follows.
      feed("x" + introducer);
      for (std::size_t fed = 0; fed < length; fed += read_size) feed(block);
      // The A is the final byte that closes the sequence at last; the 1 and the Enter are ordinary
      // keys again.
      feed("A1\r");
      resolve_pending(decoder, events);
      const auto spent = std::chrono::steady_clock::now() - start;
      EXPECT_LT(spent, std::chrono::seconds(2))
          << introducer.substr(1) << " (" << mode_name(mode) << ")";
      // The whole sequence is one key, and the keys after it come through.
      ASSERT_GE(events.size(), 3u);
      // At least three events were asserted first, because size() - 2 would wrap round on a
      // shorter vector.
      EXPECT_EQ(events.front(), key('x'));
      EXPECT_EQ(events[events.size() - 2], key('1'));
      EXPECT_EQ(events.back(), enter);
    }
  }
}

}  // namespace
}  // namespace quadcalc
