// Feeds arbitrary terminal bytes to the key decoder whole and split into
// pieces, and checks that both give the same keys: no key is lost or
// invented at a piece boundary, and every byte is consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/key_decoder.h"

namespace {

constexpr size_t kMaxInput = 4096;

size_t decode(const uint8_t* bytes, size_t size, const uint8_t* cuts, size_t cut_count,
              KeyCode* keys) {
  KeyDecoder decoder{};
  size_t written = 0;
  size_t at = 0;
  for (size_t i = 0; at < size; ++i) {
    size_t piece = i < cut_count ? cuts[i] % 7 + 1 : size - at;
    if (piece > size - at) piece = size - at;
    written += key_decoder_feed(&decoder, bytes + at, piece, keys + written, size + 1 - written);
    at += piece;
  }
  KeyCode last;
  if (key_decoder_flush(&decoder, &last) == 1) keys[written++] = last;
  if (key_decoder_pending(&decoder)) std::abort();
  KeyCode again;
  if (key_decoder_flush(&decoder, &again) != 0) std::abort();
  return written;
}

KeyCode g_whole[kMaxInput + 1];
KeyCode g_split[kMaxInput + 1];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first half of the input gives the bytes, the second how to cut them.
  size_t byte_count = (size + 1) / 2;
  if (byte_count > kMaxInput) return -1;
  const uint8_t* bytes = data;
  const uint8_t* cuts = data + byte_count;
  size_t cut_count = size - byte_count;

  size_t whole = decode(bytes, byte_count, nullptr, 0, g_whole);
  size_t split = decode(bytes, byte_count, cuts, cut_count, g_split);
  if (whole != split) std::abort();
  for (size_t i = 0; i < whole; ++i)
    if (g_whole[i].scan_code != g_split[i].scan_code ||
        g_whole[i].char_code != g_split[i].char_code)
      std::abort();
  // Every key comes from at least one byte, and any byte gives some key.
  if (whole > byte_count) std::abort();
  if (byte_count > 0 && whole == 0) std::abort();
  return 0;
}
