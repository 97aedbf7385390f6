#include "checker/lsp_framing.h"

#include <cstring>

namespace {

constexpr char kLengthField[] = "content-length";
constexpr size_t kLengthFieldSize = sizeof kLengthField - 1;

char lower(uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool names_equal(const uint8_t* name, size_t length, const char* wanted, size_t wanted_length) {
  if (length != wanted_length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (lower(name[i]) != wanted[i]) return false;
  }
  return true;
}

bool is_space(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

FrameResult read_frame_header(const uint8_t* bytes, size_t size, size_t max_content,
                              FrameHeader* header) {
  // The header ends at the first empty line; nothing of it is judged before
  // then, so that a header split between two reads reads the same.
  const size_t limit = size < kMaxLspHeader ? size : kMaxLspHeader;
  size_t end = 0;
  for (size_t i = 0; i + 4 <= limit; ++i) {
    if (bytes[i] == '\r' && bytes[i + 1] == '\n' && bytes[i + 2] == '\r' && bytes[i + 3] == '\n') {
      end = i + 4;
      break;
    }
  }
  if (end == 0) return size >= kMaxLspHeader ? kFrameBad : kFrameIncomplete;

  bool have_length = false;
  size_t length = 0;
  bool too_large = false;
  for (size_t line = 0; line + 2 < end;) {
    size_t line_end = line;
    while (!(bytes[line_end] == '\r' && bytes[line_end + 1] == '\n')) ++line_end;
    const uint8_t* colon =
        static_cast<const uint8_t*>(std::memchr(bytes + line, ':', line_end - line));
    if (colon == nullptr) return kFrameBad;
    const size_t name_length = static_cast<size_t>(colon - (bytes + line));
    if (names_equal(bytes + line, name_length, kLengthField, kLengthFieldSize)) {
      if (have_length) return kFrameBad;
      have_length = true;
      size_t i = static_cast<size_t>(colon - bytes) + 1;
      while (i < line_end && is_space(bytes[i])) ++i;
      size_t value_end = line_end;
      while (value_end > i && is_space(bytes[value_end - 1])) --value_end;
      if (i == value_end) return kFrameBad;
      for (; i < value_end; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9') return kFrameBad;
        // Past the limit the digits still count as digits, but the value
        // stops growing, so that it cannot wrap round.
        if (!too_large) {
          length = length * 10 + static_cast<size_t>(bytes[i] - '0');
          if (length > max_content) too_large = true;
        }
      }
    }
    line = line_end + 2;
  }
  if (!have_length) return kFrameBad;
  header->header_length = end;
  header->content_length = too_large ? max_content + 1 : length;
  return too_large ? kFrameTooLarge : kFrameReady;
}

size_t bytes_before_next_header(const uint8_t* bytes, size_t size) {
  // The next "Content-Length:" at a line's start, past the first byte, so
  // that the broken header itself is always dropped.
  for (size_t i = 1; i + kLengthFieldSize < size; ++i) {
    if (i > 0 && bytes[i - 1] != '\n') continue;
    if (names_equal(bytes + i, kLengthFieldSize, kLengthField, kLengthFieldSize) &&
        bytes[i + kLengthFieldSize] == ':') {
      return i;
    }
  }
  // Not found: keep the tail that could be the beginning of one.
  if (size == 0) return 0;
  return size > kLengthFieldSize + 1 ? size - kLengthFieldSize : 1;
}
