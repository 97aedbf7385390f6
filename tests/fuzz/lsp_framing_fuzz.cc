// The language server's message reader on arbitrary bytes: fed whole and
// fed in pieces whose sizes the first byte picks, it gives the same
// messages, broken headers and skipped messages in the same order; no
// message is over the limit, and the reader never holds more than the
// limit, a header and the piece just fed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checker/lsp_framing.h"

namespace {

// A small limit, so that the fuzzer reaches messages over it.
constexpr size_t kLimit = 64;

void check(bool condition) {
  if (!condition) std::abort();
}

// Every event the reader gives until it needs more, as text.
void drain(MessageReader* reader, std::vector<std::string>* events) {
  for (;;) {
    const uint8_t* content = nullptr;
    size_t length = 0;
    const ReaderEvent event = next_message(reader, &content, &length);
    if (event == kReaderNeedMore) return;
    if (event == kReaderMessage) {
      check(length <= kLimit);
      events->push_back("message " + std::string(reinterpret_cast<const char*>(content), length));
    } else {
      events->push_back(event == kReaderBadHeader ? "bad" : "too large");
    }
    check(events->size() <= 1 << 20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned seed = data[0];
  ++data;
  --size;

  // The header reader alone: a header it takes ends in an empty line
  // within the longest header.
  FrameHeader header{};
  const FrameResult frame = read_frame_header(data, size, kLimit, &header);
  if (frame == kFrameReady || frame == kFrameTooLarge) {
    check(header.header_length >= 4 && header.header_length <= size && header.header_length <= kMaxLspHeader);
    check(std::memcmp(data + header.header_length - 4, "\r\n\r\n", 4) == 0);
    check((frame == kFrameTooLarge) == (header.content_length > kLimit));
  } else if (frame == kFrameIncomplete) {
    check(size < kMaxLspHeader);
  }

  static MessageReader whole, pieces;
  std::vector<std::string> whole_events, piece_events;
  start_reader(&whole, kLimit);
  feed_reader(&whole, data, size);
  drain(&whole, &whole_events);

  start_reader(&pieces, kLimit);
  unsigned state = seed * 2654435761u + 1;
  for (size_t at = 0; at < size;) {
    state = state * 1103515245u + 12345u;
    const size_t piece = std::min<size_t>(size - at, 1 + (state >> 16) % 97);
    feed_reader(&pieces, data + at, piece);
    check(pieces.buffer.size() <= kLimit + kMaxLspHeader + piece);
    drain(&pieces, &piece_events);
    at += piece;
  }
  check(whole_events == piece_events);
  return 0;
}
