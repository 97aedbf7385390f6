// The pieces that several checks' messages are made of.
#include <cstdio>
#include <cstring>

#include "checker/checks.h"
#include "platform/cp437.h"

const char* const kFieldNames[4] = {"topic name", "menu number", "menu order", "next menu"};

// Appends to the string already in out, which must be NUL-terminated. Each turn adds at most four
// bytes, the length of "\x1B", so the bound of used + 5 keeps room for them and the final NUL.
// Text that doesn't fit is dropped without notice.
void append_shown(const uint8_t* bytes, size_t count, char* out, size_t out_size) {
  size_t used = std::strlen(out);
  for (size_t i = 0; i < count && used + 5 < out_size; ++i) {
    const uint8_t c = bytes[i];
    if (c >= 0x20 && c < 0x7F) {
      out[used++] = static_cast<char>(c);
    } else if (c >= 0x80) {
      char glyph[3];
      int n = cp437_to_utf8(c, glyph);
      for (int k = 0; k < n; ++k) out[used++] = glyph[k];
    } else {
      used += static_cast<size_t>(std::snprintf(out + used, out_size - used, "\\x%02X", c));
    }
  }
  out[used] = '\0';
}

// Trailing padding is trimmed first, so a topic of nothing but spaces comes out as "". When
// append_shown runs out of room partway through a topic, the closing quote still fits.
void append_topic(const uint8_t* r, char* out, size_t out_size) {
  size_t length = kTopicLength;
  const uint8_t* topic = record_topic(r);
  while (length > 0 && topic[length - 1] == ' ') --length;
  std::strncat(out, "\"", out_size - std::strlen(out) - 1);
  append_shown(topic, length, out, out_size);
  std::strncat(out, "\"", out_size - std::strlen(out) - 1);
}

// Writing before replaces whatever out held and gives append_topic the terminated string it needs.
void message_with_topic(const FileCheck& check, const Finding& f, const char* before,
                        const char* after, char* out, size_t out_size) {
  std::snprintf(out, out_size, "%s", before);
  append_topic(record(check, f.record), out, out_size);
  const size_t used = std::strlen(out);
  std::snprintf(out + used, out_size - used, "%s", after);
}

void describe_character(uint8_t c, char* out, size_t out_size) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    std::snprintf(out, out_size, "a letter (\"%c\")", c);
  } else if (c == '\t') {
    std::snprintf(out, out_size, "a tab");
  } else if (c == '{') {
    // Tested ahead of the general printable range, which would also match it.
    std::snprintf(out, out_size, "a \"{\"");
  } else if (c >= 0x21 && c < 0x7F) {
    std::snprintf(out, out_size, "the character \"%c\"", c);
  } else if (c == 0) {
    std::snprintf(out, out_size, "a zero byte");
  } else {
    // Also takes the space, as "the byte 0x20".
    std::snprintf(out, out_size, "the byte 0x%02X", c);
  }
}
