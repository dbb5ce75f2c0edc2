// Terminal input bytes to key events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/keys.hpp"

namespace quadcalc {

// Headless input comes from a file or a pipe: LF is Enter too, and an incomplete escape
// sequence is resolved at the end of input instead of after a pause.
enum class DecoderMode { terminal, headless };

struct KeyDecoder {
  DecoderMode mode = DecoderMode::terminal;
  std::vector<std::uint8_t> pending;  // bytes of an unfinished sequence or UTF-8 character
  bool after_cr = false;              // headless: an LF right after a CR is dropped
};

// Decodes bytes, appending the finished events to out; an unfinished tail waits in the decoder.
void decode_bytes(KeyDecoder& decoder, std::span<const std::uint8_t> bytes,
                  std::vector<KeyEvent>& out);

// Whether bytes are waiting for the rest of a sequence.
bool decoder_has_pending(const KeyDecoder& decoder);

// No further byte came (a pause in terminal mode, the end of input headless): resolves what is
// pending. A lone ESC is Esc; an incomplete ESC [ or ESC O sequence is one ignored extended key.
void resolve_pending(KeyDecoder& decoder, std::vector<KeyEvent>& out);

}  // namespace quadcalc
