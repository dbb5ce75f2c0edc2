// Arbitrary terminal bytes through the key decoder, whole and cut into reads.
//
// The first byte picks the mode and where the reads are cut; the rest is the input. However the
// bytes are split into reads, the keys must be the same, since a terminal or a pipe may deliver
// any split; and once the pending bytes are resolved, nothing may be left waiting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/key_decoder.hpp"

namespace {

using quadcalc::DecoderMode;
using quadcalc::KeyDecoder;
using quadcalc::KeyEvent;

std::vector<KeyEvent> decode_in_reads(DecoderMode mode, std::span<const std::uint8_t> bytes,
                                      std::size_t read_size) {
  KeyDecoder decoder;
  decoder.mode = mode;
  std::vector<KeyEvent> events;
  while (!bytes.empty()) {
    const std::size_t size = std::min(read_size, bytes.size());
    quadcalc::decode_bytes(decoder, bytes.first(size), events);
    bytes = bytes.subspan(size);
  }
  quadcalc::resolve_pending(decoder, events);
  if (quadcalc::decoder_has_pending(decoder)) std::abort();
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const DecoderMode mode = (data[0] & 1) != 0 ? DecoderMode::headless : DecoderMode::terminal;
  const std::size_t read_size = (data[0] >> 1) + 1u;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  const std::vector<KeyEvent> whole = decode_in_reads(mode, bytes, bytes.size() + 1);
  if (decode_in_reads(mode, bytes, read_size) != whole) std::abort();
  if (decode_in_reads(mode, bytes, 1) != whole) std::abort();
  // Every key takes at least one byte.
  if (whole.size() > bytes.size()) std::abort();
  return 0;
}
