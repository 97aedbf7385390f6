// The framing of the language server's messages: a header of "Name: value"
// lines, each ended by CR LF, an empty line, and then exactly
// Content-Length bytes of JSON. The reader is a plain function over bytes,
// so that a fuzzer and the tests drive it as the server does.
#ifndef RAVELO_CHECKER_LSP_FRAMING_H_
#define RAVELO_CHECKER_LSP_FRAMING_H_

#include <cstddef>
#include <cstdint>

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
// not decimal digits or above kMaxLspContent (then kFrameTooLarge). Field
// names are matched without regard to case; other fields (Content-Type)
// are passed over.
FrameResult read_frame_header(const uint8_t* bytes, size_t size, size_t max_content,
                              FrameHeader* header);

// After a broken header: how many bytes to drop so that the stream starts
// at the next line that begins a header ("Content-Length:" without regard
// to case) after its first byte, or all of them but the last few, which may
// be its beginning. At least 1 when size is not 0.
size_t bytes_before_next_header(const uint8_t* bytes, size_t size);

#endif  // RAVELO_CHECKER_LSP_FRAMING_H_
