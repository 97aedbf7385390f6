// The encoding the text is saved in, and the bytes that do not belong in
// code page 437 text: NULs and the DOS end-of-file mark.
#include <algorithm>
#include <cstdio>

#include "checker/checks.h"
#include "checker/text_lines.h"
#include "checker/utf8.h"
#include "platform/cp437.h"

namespace {

// The encodings that put NULs between the bytes of ASCII text, by their
// iconv names: with a byte-order mark iconv finds the byte order itself.
enum WideEncoding : uint8_t { kUtf16, kUtf32, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };
constexpr const char* kWideEncodingNames[] = {"UTF-16",   "UTF-32",   "UTF-16LE",
                                              "UTF-16BE", "UTF-32LE", "UTF-32BE"};

bool has_bom(const FileCheck& check) {
  return check.size >= 3 && check.text[0] == 0xEF && check.text[1] == 0xBB && check.text[2] == 0xBF;
}

bool is_ascii_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// A file saved as UTF-16 or UTF-32: its byte-order mark, or NULs in most
// of the places where ASCII text saved so has them and in few others.
void run_utf16(FileCheck* check) {
  const uint8_t* t = check->text;
  const uint32_t n = check->size;
  int encoding = -1;
  if (n >= 4 && t[0] == 0xFF && t[1] == 0xFE && t[2] == 0 && t[3] == 0) {
    encoding = kUtf32;
  } else if (n >= 4 && t[0] == 0 && t[1] == 0 && t[2] == 0xFE && t[3] == 0xFF) {
    encoding = kUtf32;
  } else if (n >= 2 && ((t[0] == 0xFF && t[1] == 0xFE) || (t[0] == 0xFE && t[1] == 0xFF))) {
    encoding = kUtf16;
  } else if (n >= 4) {
    uint32_t zeros[4] = {0, 0, 0, 0}, count[4];
    for (uint32_t k = 0; k < 4; ++k) count[k] = n / 4 + (k < n % 4 ? 1 : 0);
    for (const uint8_t* z = find_byte(t, t + n, 0); z < t + n; z = find_byte(z + 1, t + n, 0)) {
      ++zeros[static_cast<uint32_t>(z - t) % 4];
    }
    // Most places of a byte, or few of them, hold NULs.
    bool most[4], few[4];
    for (int k = 0; k < 4; ++k) {
      most[k] = zeros[k] * 4 >= count[k] * 3;
      few[k] = zeros[k] * 4 <= count[k];
    }
    if (few[0] && most[1] && most[2] && most[3]) {
      encoding = kUtf32Le;
    } else if (most[0] && most[1] && most[2] && few[3]) {
      encoding = kUtf32Be;
    } else if (few[0] && most[1] && few[2] && most[3]) {
      encoding = kUtf16Le;
    } else if (most[0] && few[1] && most[2] && few[3]) {
      encoding = kUtf16Be;
    }
  }
  if (encoding < 0) return;
  add(check, kCheckUtf16, 0, 0, 0, encoding);
  check->wide_encoding = true;
}

void describe_utf16(const FileCheck&, const Finding& f, const char*, char* out, size_t out_size) {
  const char* name = kWideEncodingNames[f.value];
  std::snprintf(out, out_size,
                "the help file is saved as %.6s, not as code page 437 text, and ravelo finds no "
                "header in it; convert it with iconv -f %s -t CP437",
                name, name);
}

// UTF-8 text: one warning, at the first sequence, counting the lines. A
// file whose bytes above 127 are mostly not UTF-8 is taken as code page
// 437, whose box and shade characters may happen to form a sequence (the
// full block and the dark shade, bytes DB B2, read as one UTF-8 letter).
void run_utf8(FileCheck* check) {
  const uint8_t* const text = check->text;
  const uint8_t* const end = text + check->size;
  int32_t lines = 0, sequences = 0, strays = 0;
  int64_t first = -1;
  bool line_counted = false;
  // A byte-order mark is a check of its own; the text before the first
  // byte above 127 is ASCII.
  for (const uint8_t* p = text + std::max(has_bom(*check) ? 3u : 0u, check->first_high_byte); p < end;) {
    if (*p < 0x80) {
      // A run of ASCII: a line feed in it starts a new line.
      const uint8_t* run_end = next_non_ascii(p, end);
      if (line_counted && find_byte(p, run_end, '\n') != run_end) line_counted = false;
      p = run_end;
      continue;
    }
    int length = utf8_sequence_length(p, end);
    if (length == 0) {
      ++strays;
      ++p;
      continue;
    }
    ++sequences;
    if (first < 0) first = p - text;
    if (!line_counted) ++lines;
    line_counted = true;
    p += length;
  }
  if (first >= 0 && sequences > strays) {
    add(check, kCheckUtf8, static_cast<uint32_t>(first), 0, 0, lines);
  }
}

void describe_utf8(const FileCheck&, const Finding& f, const char*, char* out, size_t out_size) {
  std::snprintf(out, out_size,
                "UTF-8 text on %d line%s: the help viewer shows it as code page 437 "
                "characters; convert the file with iconv -f UTF-8 -t CP437",
                f.value, f.value == 1 ? "" : "s");
}

void run_bom(FileCheck* check) {
  if (has_bom(*check)) add(check, kCheckBom, 0);
}

void describe_bom(const FileCheck&, const Finding&, const char*, char* out, size_t out_size) {
  std::snprintf(out, out_size,
                "a UTF-8 byte-order mark, which the help viewer shows as \"\xE2\x88\xA9\xE2\x95\x97"
                "\xE2\x94\x90\" and iconv -f UTF-8 -t CP437 stops at; drop it with "
                "sed -i '1s/^\\xEF\\xBB\\xBF//'");
}

// Latin-1 and Windows text: bytes 0xC0 to 0xFF, accented letters there,
// standing between ASCII letters, where code page 437 has box, Greek and
// mathematical characters. Code page 437's own letters (0x80 to 0xA5)
// between ASCII letters outvote them, and 0xE1 is left out: it is the
// German sharp s of code page 437.
void run_latin1(FileCheck* check) {
  const uint8_t* t = check->text;
  int32_t latin1 = 0, cp437 = 0;
  int64_t first = -1;
  const uint8_t* const last = t + (check->size > 0 ? check->size - 1 : 0);
  for (uint32_t i = std::max(1u, check->first_high_byte); i + 1 < check->size; ++i) {
    if (t[i] < 0x80) {
      i = static_cast<uint32_t>(next_non_ascii(t + i, last) - t) - 1;
      continue;
    }
    const uint8_t c = t[i];
    if (!is_ascii_letter(t[i - 1]) || !is_ascii_letter(t[i + 1])) continue;
    if (c >= 0xC0 && c != 0xE1) {
      if (first < 0) first = i;
      ++latin1;
    } else if (c <= 0xA5) {
      ++cp437;
    }
  }
  if (first >= 0 && latin1 > cp437) {
    add(check, kCheckLatin1, static_cast<uint32_t>(first), 0, 0, t[first]);
  }
}

void describe_latin1(const FileCheck&, const Finding& f, const char*, char* out,
                     size_t out_size) {
  const uint8_t c = static_cast<uint8_t>(f.value);
  char shown[4] = "";
  shown[cp437_to_utf8(c, shown)] = '\0';
  std::snprintf(out, out_size,
                "the byte 0x%02X between letters is \"%c%c\" in Latin-1 and Windows text, but the "
                "help viewer shows \"%s\" (code page 437); convert the file with "
                "iconv -f CP1252 -t CP437",
                c, static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), shown);
}

// NULs outside the headers (in a topic name they are control-character's):
// one warning at the first, with their count.
void run_nul(FileCheck* check) {
  int64_t first = -1;
  int32_t count = 0;
  const uint8_t* const end = check->text + check->size;
  for (const uint8_t* z = find_byte(check->text, end, 0); z < end; z = find_byte(z + 1, end, 0)) {
    const uint32_t i = static_cast<uint32_t>(z - check->text);
    if (inside_parsed_header(*check, i)) continue;
    if (first < 0) first = i;
    ++count;
  }
  if (first >= 0) add(check, kCheckNul, static_cast<uint32_t>(first), 0, 0, count);
}

void describe_nul(const FileCheck&, const Finding& f, const char*, char* out, size_t out_size) {
  std::snprintf(out, out_size,
                "a zero byte in the text (%d in the file): a help viewer may take it as the end "
                "of the topic; delete it (tr -d '\\000' deletes them all)",
                f.value);
}

// A Ctrl+Z in a topic's text, as DOS editors end a file; before the first
// header it belongs to no topic and does no harm.
void run_eof_marker(FileCheck* check) {
  if (check->header_count == 0) return;
  const uint8_t* const end = check->text + check->size;
  for (const uint8_t* m = find_byte(check->text + check->headers[0].offset, end, 0x1A); m < end;
       m = find_byte(m + 1, end, 0x1A)) {
    const uint32_t i = static_cast<uint32_t>(m - check->text);
    if (inside_parsed_header(*check, i)) continue;
    add(check, kCheckEofMarker, i, static_cast<uint16_t>(topic_at(*check, i)));
    return;
  }
}

void describe_eof_marker(const FileCheck& check, const Finding& f, const char*, char* out,
                         size_t out_size) {
  message_with_topic(check, f,
                     "a Ctrl+Z, the end-of-file mark that DOS editors add: ravelo counts it as "
                     "text of the topic ",
                     ", and the help viewer shows it as \"\xE2\x86\x92\"; delete it", out, out_size);
}
