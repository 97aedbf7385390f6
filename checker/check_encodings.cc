// The encoding the text is saved in, and the bytes that do not belong in
// code page 437 text: NULs and the DOS end-of-file mark.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checker/checks.h"
#include "checker/encoding_guess.h"
#include "checker/text_lines.h"
#include "checker/utf8.h"
#include "platform/cp437.h"

namespace {

// The encodings that put NULs between the bytes of ASCII text, by their
// iconv names: with a byte-order mark iconv finds the byte order itself.
enum WideEncoding : uint8_t { kUtf16, kUtf32, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };
constexpr const char* kWideEncodingNames[] = {"UTF-16",   "UTF-32",   "UTF-16LE",
                                              "UTF-16BE", "UTF-32LE", "UTF-32BE"};

// The character a byte above 127 is in Windows-1252 (and so, from 0xA0
// on, in Latin-1), in UTF-8 with its NUL; "?" where it has none.
void windows_1252_utf8(uint8_t c, char out[4]) {
  const uint16_t cp = c >= 0x80 ? windows_1252_code_point(c) : 0;
  if (cp >= 0x800) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    out[3] = '\0';
  } else if (cp != 0) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    out[2] = '\0';
  } else {
    out[0] = '?';
    out[1] = '\0';
  }
}

bool has_bom(const FileCheck& check) {
  return check.size >= 3 && check.text[0] == 0xEF && check.text[1] == 0xBB && check.text[2] == 0xBF;
}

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

const EncodingGuess& text_encoding(FileCheck* check) {
  if (!check->encoding_guessed) {
    check->encoding = guess_text_encoding(check->text, check->size);
    check->encoding_guessed = true;
  }
  return check->encoding;
}

// UTF-8 text, as the file's encoding is decided: one warning, at the first
// sequence read as text, counting the lines with sequences. Code page 437's
// box and shade characters may happen to form a sequence (the full block
// and the medium shade, bytes DB B1, read as U+06F1): such a file is not
// taken as UTF-8.
void run_utf8(FileCheck* check) {
  const EncodingGuess& guess = text_encoding(check);
  if (guess.encoding != kTextUtf8) return;
  const uint8_t* const text = check->text;
  const uint8_t* const end = text + check->size;
  int32_t lines = 0;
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
      ++p;
      continue;
    }
    if (!line_counted) ++lines;
    line_counted = true;
    p += length;
  }
  add(check, kCheckUtf8, guess.evidence_at, 0, 0, lines);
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

// Latin-1 text, as the file's encoding is decided: its letters (0xC0 to
// 0xFF) make words where code page 437 reads box, Greek and mathematical
// characters. Once per file, at the first letter that made a word. A file
// that also has Windows-1252's quotes and dashes is cp1252's. In a UTF-8
// file, a Latin-1 letter beside ASCII letters outside its sequences: the
// conversion from UTF-8 would stop there.
void run_latin1(FileCheck* check) {
  const EncodingGuess& guess = text_encoding(check);
  if (guess.encoding == kTextLatin1) {
    add(check, kCheckLatin1, guess.evidence_at, 0, 0, check->text[guess.evidence_at]);
  } else if (guess.encoding == kTextUtf8 && guess.latin1_in_utf8_at < check->size) {
    add(check, kCheckLatin1, guess.latin1_in_utf8_at, 0, 1, check->text[guess.latin1_in_utf8_at]);
  }
}

void describe_latin1(const FileCheck&, const Finding& f, const char*, char* out,
                     size_t out_size) {
  const uint8_t c = static_cast<uint8_t>(f.value);
  char shown[4] = "";
  shown[cp437_to_utf8(c, shown)] = '\0';
  char letter[4];
  windows_1252_utf8(c, letter);
  std::snprintf(out, out_size,
                "the byte 0x%02X in a word is \"%s\" in Latin-1 and Windows text, but the "
                "help viewer shows \"%s\" (code page 437); %s",
                c, letter, shown,
                f.other != 0 ? "the rest of the file is UTF-8, and iconv -f UTF-8 stops here: "
                               "write this letter in UTF-8 first"
                             : "convert the file with iconv -f CP1252 -t CP437");
}

// Windows-1252 text with its quotes, dashes and the like (0x80 to 0x9F),
// which code page 437 shows as accented letters: once per file, at the
// first such byte. Its letters (0xC0 to 0xFF) are told by the same
// message's conversion, so such a file gives no latin1 as well.
void run_cp1252(FileCheck* check) {
  const EncodingGuess& guess = text_encoding(check);
  if (guess.encoding != kTextCp1252) return;
  add(check, kCheckCp1252, guess.evidence_at, 0, 0, guess.windows_punctuation);
}

void describe_cp1252(const FileCheck& check, const Finding& f, const char*, char* out,
                     size_t out_size) {
  const uint8_t c = check.text[f.at];
  char windows[4];
  windows_1252_utf8(c, windows);
  // What the reader sees: the text from the word this byte belongs to, as
  // far as the line goes, at most 32 bytes.
  uint32_t from = f.at;
  while (from > 0 && f.at - from < 12 && !is_blank(check.text[from - 1])) --from;
  uint32_t to = from;
  while (to < check.size && to - from < 32 && check.text[to] != '\n' && check.text[to] != '\r') {
    ++to;
  }
  std::snprintf(out, out_size,
                "Windows-1252 text: the byte 0x%02X is \"%s\" there, and code page 437 has "
                "letters in its place; the reader sees \"",
                c, windows);
  append_shown(check.text + from, to - from, out, out_size);
  const size_t used = std::strlen(out);
  std::snprintf(out + used, out_size - used,
                "\"; convert the file with iconv -f CP1252 -t CP437//TRANSLIT");
}

// Old Mac line ends: a CR without a LF, where ravelo and the help viewer
// end a line at a LF only, so that the lines of the file are one. Such a
// file's bytes above 127 are Mac Roman, so no conversion from Latin-1 is
// advised (Mac Roman's "’", 0xD5, is "Õ" there).
void run_cr_line_ends(FileCheck* check) {
  const EncodingGuess& guess = text_encoding(check);
  if (!guess.cr_line_ends) return;
  add(check, kCheckCrLineEnds, guess.first_lone_cr, 0,
      guess.encoding == kTextMacRoman ? 1 : 0, static_cast<int32_t>(guess.lone_crs));
}

void describe_cr_line_ends(const FileCheck&, const Finding& f, const char*, char* out,
                           size_t out_size) {
  std::snprintf(out, out_size,
                "the lines end in a CR without a LF (%d of them), as old Mac files do: ravelo "
                "and the help viewer end a line only at a LF and see these lines as one; end "
                "them with CR LF (sed 's/\\r/\\r\\n/g')%s",
                f.value,
                f.other != 0 ? ", and convert the Mac letters and quotes with "
                               "iconv -f MACINTOSH -t CP437//TRANSLIT"
                             : "");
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
uint32_t next_eof_marker(const FileCheck& check, uint32_t from) {
  if (check.header_count == 0) return check.size;
  const uint8_t* const end = check.text + check.size;
  const uint32_t start = std::max<uint32_t>(from, check.headers[0].offset);
  for (const uint8_t* m = find_byte(check.text + start, end, 0x1A); m < end; m = find_byte(m + 1, end, 0x1A)) {
    const uint32_t i = static_cast<uint32_t>(m - check.text);
    if (!inside_parsed_header(check, i)) return i;
  }
  return check.size;
}

void run_eof_marker(FileCheck* check) {
  const uint32_t i = next_eof_marker(*check, 0);
  if (i < check->size) add(check, kCheckEofMarker, i, static_cast<uint16_t>(topic_at(*check, i)));
}

void describe_eof_marker(const FileCheck& check, const Finding& f, const char*, char* out,
                         size_t out_size) {
  message_with_topic(check, f,
                     "a Ctrl+Z, the end-of-file mark that DOS editors add: ravelo counts it as "
                     "text of the topic ",
                     ", and the help viewer shows it as \"\xE2\x86\x92\"; delete it", out, out_size);
}
