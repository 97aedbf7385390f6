// The framing of the language server's messages: a header of "Name: value"
// lines, each ended by CR LF, an empty line, and then exactly
// Content-Length bytes of JSON. The reader is a plain function over bytes,
// so that a fuzzer and the tests drive it as the server does.
#ifndef RAVELO_CHECKER_LSP_FRAMING_H_
#define RAVELO_CHECKER_LSP_FRAMING_H_

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest message taken: larger ones are skipped unread, so that a
// client gone wrong cannot make the server hold more than this.
constexpr size_t kMaxLspContent = size_t{16} << 20;
// The longest header taken; a header that has not ended by then is broken.
constexpr size_t kMaxLspHeader = 4096;

enum FrameResult : uint8_t {
  kFrameIncomplete,  // the header has not ended yet: more bytes are needed
  kFrameReady,       // header_length and content_length are set
  kFrameBad,         // no Content-Length, a bad one, two of them, a line that is no field
  kFrameTooLarge,    // a Content-Length above the limit: header_length and content_length are set
};

struct FrameHeader {
  size_t header_length;   // the header's bytes, its empty line included
  size_t content_length;  // the JSON's bytes after it
};

// Reads the header at the start of bytes (size of them, which may end
// anywhere). A header is broken when it is longer than kMaxLspHeader, when
// a line has no ":" or when Content-Length is missing, repeated, empty,
// not decimal digits or too long for size_t; one above max_content gives
// kFrameTooLarge with the lengths set, so that the message can be skipped. Field
// names are matched without regard to case; other fields (Content-Type)
// are passed over.
FrameResult read_frame_header(const uint8_t* bytes, size_t size, size_t max_content,
                              FrameHeader* header);

// After a broken header: whether bytes hold the next "Content-Length:"
// (without regard to case; anywhere, as the content of a broken message
// need not end in a line end), and how many bytes to drop: those before
// it, or when there is none all of them but the last few, which may be its
// beginning.
bool find_next_header(const uint8_t* bytes, size_t size, size_t* drop);

// The messages of a stream of bytes, as they arrive in pieces of any size:
// the same messages come out however the stream is cut. A broken header
// is dropped up to the next header, a message over the limit is skipped
// unread as it arrives, so that at most the limit, a header and one piece
// are held.
struct MessageReader {
  std::vector<uint8_t> buffer;
  size_t used;       // bytes of buffer already taken
  size_t skip;       // bytes of a message over the limit still to drop
  bool resyncing;    // after a broken header: looking for the next one
  size_t max_content;
};

enum ReaderEvent : uint8_t {
  kReaderNeedMore,   // nothing whole yet: feed more
  kReaderMessage,    // *content and *length are the next message's JSON
  kReaderBadHeader,  // a broken header was dropped
  kReaderTooLarge,   // a message over the limit is being skipped
};

void start_reader(MessageReader* reader, size_t max_content = kMaxLspContent);
void feed_reader(MessageReader* reader, const uint8_t* bytes, size_t size);
// The next event. A message's bytes stay in place until the next call.
ReaderEvent next_message(MessageReader* reader, const uint8_t** content, size_t* length);

#endif  // RAVELO_CHECKER_LSP_FRAMING_H_
