/*
 * Checks how raw terminal bytes become KeyEvents. One table of rows drives two tests: the first
 * feeds each row's reads as they are written, the second joins them and cuts the bytes at every
 * position, so the expected keys must not depend on where a read happens to end. Both run through
 * decode, which starts a fresh decoder for each run, so nothing pending carries over between rows.
 * Two further tests look at the pending state directly and at sequences whose bytes must not turn
 * into typed characters.
 */
#include "host/key_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quadcalc {

// Failures show events as {character code, scan code}.
void PrintTo(const KeyEvent& event, std::ostream* os) {
  *os << '{' << int{event.character_code} << ", " << int{event.scan_code} << '}';
}

namespace {

// Where char is signed, the braces would refuse the narrowing to an unsigned byte without the
// cast.
constexpr KeyEvent key(char c) {
  return KeyEvent{static_cast<std::uint8_t>(c), 0};
}
constexpr KeyEvent code(std::uint8_t c) {
  return KeyEvent{c, 0};
}
// Character code 0 marks a key that is told by its scan code alone. That is why byte 0 is expected
// as extended(3) and not as code(0).
constexpr KeyEvent extended(std::uint8_t scan) {
  return KeyEvent{0, scan};
}

constexpr KeyEvent enter = code(13);
constexpr KeyEvent escape = code(27);
constexpr KeyEvent backspace = code(8);
// One such event stands for a whole sequence that names no key, however many bytes it has: ESC [ 2
// 0 0 ~ gives one unknown, not six events.
constexpr KeyEvent unknown = extended(scan_code::unknown);
// Any character beyond ASCII, and any byte that is not UTF-8.
constexpr KeyEvent foreign = code(0xFF);

// The rows limited to one mode all contain LF: a terminal gives it as code 10, headless input
// gives Enter, or nothing when it comes right after a CR.
enum class Modes { both, terminal, headless };

struct Row {
  const char* name;
  Modes modes;
  std::vector<std::string> reads;  // each string is one read of bytes
  // With false the row shows what the decoder holds back: ESC [ alone gives no event, while the
  // same bytes with true give one unknown.
  bool input_ends;                 // resolve_pending after the last read
  std::vector<KeyEvent> expected;
};

// The same decoder takes all reads in order, so a sequence begun in one read can be finished by
// the next. Events are appended to one vector, which keeps the order of the keys over all reads.
std::vector<KeyEvent> decode(DecoderMode mode, const std::vector<std::string>& reads,
                             bool input_ends) {
  KeyDecoder decoder;
  decoder.mode = mode;
  std::vector<KeyEvent> events;
  for (const std::string& read : reads) {
    // The bytes are viewed in place, without a copy, so read must outlive the call. An empty read
    // gives a span of size 0, which the cut test relies on at both ends.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.data());
    decode_bytes(decoder, std::span(bytes, read.size()), events);
  }
  // This comes after the last read and not between reads. Resolving after each one would turn
  // "\x1b", "[A" into Esc and two typed characters instead of the up arrow.
  if (input_ends) resolve_pending(decoder, events);
  return events;
}

// Modes::both leaves the switch and reaches the last return. Without that return after the switch,
// control could run off the end of the function.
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

// Some literals are in two pieces because a hex escape takes every hex digit after it: "\x1b" "5"
// is ESC and 5, whereas "\x1b5" would be one oversized escape. Byte 0 needs std::string(1, '\0'),
// since a string made from a plain literal stops at the first zero byte. A character beyond ASCII
// gives one foreign event when well formed or merely broken off, as E2 82 does, but one per byte
// when a byte cannot belong: ED A0 80 gives three, because A0 may not follow ED and so each byte
// stands alone.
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

    // Line ends.
    {"LF is Ctrl+J on a terminal", Modes::terminal, {"1\n"}, true, {key('1'), code(10)}},
    {"CR LF on a terminal", Modes::terminal, {"\r\n"}, true, {enter, code(10)}},
    {"LF is Enter headless", Modes::headless, {"1\n2\n"}, true, {key('1'), enter, key('2'), enter}},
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

    // Cursor and editing keys.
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
    {"modified arrows name the same key",
     Modes::both,
     {"\x1b[1;5C\x1b[1;2A\x1b[1;3D"},
     true,
     {extended(77), extended(72), extended(75)}},
    {"modified ESC O forms", Modes::both, {"\x1bO5D\x1bO2P"}, true, {extended(75), extended(59)}},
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
    {"modified Del", Modes::both, {"\x1b[3;5~"}, true, {extended(83)}},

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
    {"F6 to F10",
     Modes::both,
     {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
     true,
     {extended(64), extended(65), extended(66), extended(67), extended(68)}},
    {"Linux console F1 to F5",
     Modes::both,
     {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"},
     true,
     {extended(59), extended(60), extended(61), extended(62), extended(63)}},

    // Sequences that name no key of the table.
    {"unknown ESC [ n ~",
     Modes::both,
     {"\x1b[200~\x1b[99~\x1b[16~"},
     true,
     {unknown, unknown, unknown}},
    {"unknown final byte", Modes::both, {"\x1b[5z1"}, true, {unknown, key('1')}},
    {"private parameters", Modes::both, {"\x1b[?1;2c\x1b[<0;3;4M"}, true, {unknown, unknown}},
    {"intermediate bytes", Modes::both, {"\x1b[2 q\x1b[!p"}, true, {unknown, unknown}},
    {"parameter and intermediate bytes never leak",
     Modes::both,
     {"\x1b[1;2;3 $x5"},
     true,
     {unknown, key('5')}},
    {"ESC [ [ and another byte", Modes::both, {"\x1b[[x"}, true, {unknown, key('x')}},
    {"ESC O and a letter not in the table",
     Modes::both,
     {"\x1bOz\x1bOM"},
     true,
     {unknown, unknown}},
    {"a control byte cuts a sequence short", Modes::both, {"\x1b[12\r"}, true, {unknown, enter}},
    {"ESC cuts a sequence short", Modes::both, {"\x1b[1\x1b[A"}, true, {unknown, extended(72)}},
    {"a control byte after ESC O", Modes::both, {"\x1bO\x7f"}, true, {unknown, backspace}},

    // Esc and Alt.
    {"Alt+key is Esc, then the key",
     Modes::both,
     {"\x1bx\x1b"
      "5"},
     true,
     {escape, key('x'), escape, key('5')}},
    {"Esc merged with Enter", Modes::both, {"\x1b\r"}, true, {escape, enter}},
    {"Esc, then an arrow", Modes::both, {"\x1b\x1b[A"}, true, {escape, extended(72)}},
    {"Esc between keys",
     Modes::both,
     {"1\x1b"
      "2"},
     true,
     {key('1'), escape, key('2')}},
    {"lone Esc at the end", Modes::both, {"1\x1b"}, true, {key('1'), escape}},
    {"two lone Escs", Modes::both, {"\x1b\x1b"}, true, {escape, escape}},
    {"lone Esc before more keys", Modes::both, {"\x1b", "a"}, true, {escape, key('a')}},

    // Incomplete sequences.
    {"ESC waits for the next byte", Modes::both, {"\x1b"}, false, {}},
    {"ESC [ waits", Modes::both, {"\x1b["}, false, {}},
    {"ESC [ 1 ; 5 waits", Modes::both, {"\x1b[1;5"}, false, {}},
    {"ESC [ at the end", Modes::both, {"\x1b["}, true, {unknown}},
    {"ESC [ with parameters at the end", Modes::both, {"\x1b[1;5"}, true, {unknown}},
    {"ESC O at the end", Modes::both, {"\x1bO"}, true, {unknown}},
    {"ESC [ [ at the end", Modes::both, {"\x1b[["}, true, {unknown}},
    {"nothing pending at the end", Modes::both, {"ab"}, true, {key('a'), key('b')}},

    // Split across reads.
    {"ESC | [A", Modes::both, {"\x1b", "[A"}, true, {extended(72)}},
    {"ESC [ | A", Modes::both, {"\x1b[", "A"}, true, {extended(72)}},
    {"ESC [ 1 ; 5 | C", Modes::both, {"\x1b[1;5", "C"}, true, {extended(77)}},
    {"ESC O | P", Modes::both, {"\x1bO", "P"}, true, {extended(59)}},
    {"ESC [ [ | A", Modes::both, {"\x1b[[", "A"}, true, {extended(59)}},
    {"ESC [ 2 | 1 ~ in three reads", Modes::both, {"\x1b[2", "1", "~"}, true, {extended(68)}},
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
    {"Alt with a character beyond ASCII", Modes::both, {"\x1b\xc3\xa9"}, true, {escape, foreign}},
};

// EXPECT_EQ lets the loop go on after a failure, so one run reports every row that fails, each
// with its name and mode.
TEST(KeyDecoder, DecodesTheTable) {
  for (const Row& row : rows) {
    for (const DecoderMode mode : modes_of(row.modes)) {
      EXPECT_EQ(decode(mode, row.reads, row.input_ends), row.expected)
          << row.name << " (" << mode_name(mode) << ")";
    }
  }
}

// However the bytes of a row are cut into two reads, they give the same keys.
TEST(KeyDecoder, EveryCutIntoTwoReadsGivesTheSameKeys) {
  for (const Row& row : rows) {
    std::string all;
    // Joining drops the row's own split. A row in three reads, such as ESC [ 2, then 1, then ~, is
    // therefore tried in three parts only by the test above.
    for (const std::string& read : row.reads) all += read;
    for (const DecoderMode mode : modes_of(row.modes)) {
      // Both ends are included: cut 0 makes the first read empty and cut all.size() the second,
      // and an empty read must change nothing. ESC [ A has 3 bytes and so gets 4 cuts, 0 to 3.
      // substr accepts a start equal to the size but throws beyond it.
      for (std::size_t cut = 0; cut <= all.size(); ++cut) {
        EXPECT_EQ(decode(mode, {all.substr(0, cut), all.substr(cut)}, row.input_ends), row.expected)
            << row.name << " (" << mode_name(mode) << "), cut after " << cut << " bytes";
      }
    }
  }
}

// events is not cleared between the steps, so the last comparison also shows that resolving gave
// Esc once and that the arrow came after it.
TEST(KeyDecoder, ReportsWhatIsPendingUntilResolved) {
  KeyDecoder decoder;
  std::vector<KeyEvent> events;
  const std::uint8_t escape_byte[] = {0x1B};
  decode_bytes(decoder, escape_byte, events);
  // A lone ESC byte may be the Esc key or the start of a sequence, so the decoder must hold it and
  // say so. Only resolve_pending settles it as the key.
  EXPECT_TRUE(decoder_has_pending(decoder));
  EXPECT_TRUE(events.empty());
  resolve_pending(decoder, events);
  EXPECT_FALSE(decoder_has_pending(decoder));
  EXPECT_EQ(events, std::vector<KeyEvent>{escape});
  // The decoder goes on with fresh bytes as before.
  const std::uint8_t arrow[] = {0x1B, '[', 'D'};
  decode_bytes(decoder, arrow, events);
  // The final byte D completes the sequence, so the arrow comes out without a call to
  // resolve_pending.
  EXPECT_FALSE(decoder_has_pending(decoder));
  EXPECT_EQ(events, (std::vector<KeyEvent>{escape, extended(scan_code::left)}));
}

// No byte that a terminal sends inside an escape sequence may reach the line editor as a
// typed character, whatever the parameters.
TEST(KeyDecoder, NoSequenceByteBecomesATypedCharacter) {
  // They mix modifiers, private markers, intermediate bytes and long parameter lists. Whether a
  // sequence names a key or gives unknown does not matter here: both have character code 0.
  const std::vector<std::string> sequences = {
      "\x1b[1;5A",      "\x1b[3;2~", "\x1b[24;8~", "\x1b[?25h", "\x1b[>0;95;0c",
      "\x1b[<0;10;20m", "\x1b[200~", "\x1bO1;5P",  "\x1b[0 q",  "\x1b[99;99;99;99;99;99X"};
  for (const std::string& sequence : sequences) {
    const std::vector<KeyEvent> events = decode(DecoderMode::terminal, {sequence}, true);
    // The assertion must stop the test, because events[0] is read next and an empty vector has no
    // such element. substr(1) leaves out the ESC byte, so that a failure message prints the
    // sequence as text instead of sending it to the terminal.
    ASSERT_EQ(events.size(), 1u) << sequence.substr(1);
    EXPECT_EQ(events[0].character_code, 0) << sequence.substr(1);
  }
}

}  // namespace
}  // namespace quadcalc
