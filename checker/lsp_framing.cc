#include "checker/lsp_framing.h"

#include <cstdint>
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
        // A length that size_t cannot hold is broken, not merely too large:
        // its message cannot be skipped.
        if (length > (SIZE_MAX - 9) / 10) return kFrameBad;
        length = length * 10 + static_cast<size_t>(bytes[i] - '0');
      }
    }
    line = line_end + 2;
  }
  if (!have_length) return kFrameBad;
  header->header_length = end;
  header->content_length = length;
  return length > max_content ? kFrameTooLarge : kFrameReady;
}

bool find_next_header(const uint8_t* bytes, size_t size, size_t* drop) {
  for (size_t i = 0; i + kLengthFieldSize < size; ++i) {
    if (names_equal(bytes + i, kLengthFieldSize, kLengthField, kLengthFieldSize) &&
        bytes[i + kLengthFieldSize] == ':') {
      *drop = i;
      return true;
    }
  }
  *drop = size > kLengthFieldSize ? size - kLengthFieldSize : 0;
  return false;
}

void start_reader(MessageReader* reader, size_t max_content) {
  reader->buffer.clear();
  reader->used = 0;
  reader->skip = 0;
  reader->resyncing = false;
  reader->max_content = max_content;
}

void feed_reader(MessageReader* reader, const uint8_t* bytes, size_t size) {
  // What was taken goes first, so that the buffer holds only what is to come.
  std::vector<uint8_t>& b = reader->buffer;
  b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(reader->used));
  reader->used = 0;
  // A message being skipped never enters the buffer.
  const size_t dropped = reader->skip < size ? reader->skip : size;
  reader->skip -= dropped;
  b.insert(b.end(), bytes + dropped, bytes + size);
}

ReaderEvent next_message(MessageReader* reader, const uint8_t** content, size_t* length) {
  std::vector<uint8_t>& b = reader->buffer;
  for (;;) {
    if (reader->skip > 0) {
      const size_t n = reader->skip < b.size() - reader->used ? reader->skip : b.size() - reader->used;
      reader->used += n;
      reader->skip -= n;
      if (reader->skip > 0) return kReaderNeedMore;
    }
    const uint8_t* rest = b.data() + reader->used;
    const size_t rest_size = b.size() - reader->used;
    if (reader->resyncing) {
      size_t drop = 0;
      const bool found = find_next_header(rest, rest_size, &drop);
      reader->used += drop;
      if (!found) return kReaderNeedMore;
      reader->resyncing = false;
      continue;
    }
    FrameHeader header{};
    switch (read_frame_header(rest, rest_size, reader->max_content, &header)) {
      case kFrameIncomplete:
        return kReaderNeedMore;
      case kFrameBad:
        // The broken header's first byte goes, then everything up to the next one.
        reader->used += 1;
        reader->resyncing = true;
        return kReaderBadHeader;
      case kFrameTooLarge:
        reader->used += header.header_length;
        reader->skip = header.content_length;
        return kReaderTooLarge;
      case kFrameReady:
        if (rest_size < header.header_length + header.content_length) return kReaderNeedMore;
        *content = rest + header.header_length;
        *length = header.content_length;
        reader->used += header.header_length + header.content_length;
        return kReaderMessage;
    }
  }
}
