// Terminal input bytes to key events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/keys.hpp"

namespace quadcalc {

// Headless input comes from a file or a pipe: bytes carry no timing there, so ESC and a byte
// after it are two keys (scripts type Esc to clear a line), CR LF is one Enter, and an
// incomplete escape sequence is resolved at the end of input instead of after a pause.
enum class DecoderMode { terminal, headless };

// The most parameter and intermediate bytes that the sequence of a key carries. A longer
// sequence is no key of a keyboard: it is one ignored key, and the rest of it is skipped.
inline constexpr std::size_t max_sequence_body = 32;

struct KeyDecoder {
  DecoderMode mode = DecoderMode::terminal;
  // The beginning of one key whose end has not come yet (at most ESC ESC [ and a body), and
  // room for the byte that decides it.
  std::array<std::uint8_t, 4 + max_sequence_body> pending{};
  std::size_t pending_size = 0;
  bool skipping = false;  // inside the rest of a sequence that was too long
  bool after_cr = false;  // headless: an LF right after a CR is dropped
};

// Decodes bytes, appending the finished events to out; an unfinished tail waits in the decoder.
// Each byte is looked at a bounded number of times, so any input costs time in proportion to
// its length.
void decode_bytes(KeyDecoder& decoder, std::span<const std::uint8_t> bytes,
                  std::vector<KeyEvent>& out);

// Whether bytes are waiting for the rest of a key.
bool decoder_has_pending(const KeyDecoder& decoder);

// No further byte came (a pause in terminal mode, the end of input headless): resolves what is
// pending. A lone ESC is Esc; an incomplete sequence is one ignored extended key.
void resolve_pending(KeyDecoder& decoder, std::vector<KeyEvent>& out);

}  // namespace quadcalc
