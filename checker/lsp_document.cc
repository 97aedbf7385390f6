/*
 * Turns the editor's UTF-8 text into the bytes a save would write, notes where each line starts in
 * them, and converts between byte offsets and line and character positions. The conversions read
 * the bytes, the line starts and the unwritten characters together, so set_document_text has to
 * run first, and again when the text or the encoding changes. Characters are counted as the editor
 * holds them, not as they are encoded, so character_at undoes the encoding for both directions.
 */
#include "checker/lsp_document.h"

#include <algorithm>
#include <cstring>

#include "checker/utf8.h"
#include "platform/cp437.h"

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr uint32_t kBomSize = 3;

// The code page 437 byte of each code point below U+10000 that has one in
// the upper half (0 for none): ASCII, control characters included, stands
// for itself, as editors read and write code page 437.
struct Cp437Bytes {
  uint8_t of[0x10000];
};

const Cp437Bytes& cp437_bytes() {
  // Filled once, on the first call. A code point that no upper byte maps to keeps the 0 of the
  // value initialisation, which encode_text takes as having no form.
  static Cp437Bytes table = [] {
    Cp437Bytes t{};
    for (int c = 0x80; c < 0x100; ++c) t.of[cp437_code_point(static_cast<uint8_t>(c))] = static_cast<uint8_t>(c);
    return t;
  }();
  return table;
}

// The code point of the character at p and its length; a byte that starts
// no valid sequence stands for itself.
uint32_t decode(const uint8_t* p, const uint8_t* end, int* length) {
  if (*p < 0x80) {
    *length = 1;
    return *p;
  }
  const int n = utf8_sequence_length(p, end);
  if (n == 0) {
    *length = 1;
    return *p;
  }
  *length = n;
  // The lead byte loses its length bits and each further byte adds six bits: E2 95 94 gives 0x02,
  // then 0x95, then 0x2554.
  uint32_t code = *p & (n == 2 ? 0x1Fu : n == 3 ? 0x0Fu : 0x07u);
  for (int k = 1; k < n; ++k) code = code << 6 | (p[k] & 0x3Fu);
  return code;
}

// Counted from the code point and not from the bytes held: U+00E9 is one byte in code page 437,
// yet two units of UTF-8.
uint32_t units_of(uint32_t code_point, PositionUnit unit) {
  switch (unit) {
    case kUnitUtf8:
      return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    case kUnitUtf16:
      return code_point < 0x10000 ? 1 : 2;
    case kUnitUtf32:
      break;
  }
  return 1;
}

uint32_t text_start(const LspDocument& d) { return d.encoding == kSaveUtf8Bom ? kBomSize : 0; }

// The character at byte at of the document's bytes: its code point as the
// editor holds it and its length in bytes.
uint32_t character_at(const LspDocument& d, uint32_t at, int* length) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(d.bytes.data());
  if (d.encoding != kSaveCp437) return decode(bytes + at, bytes + d.bytes.size(), length);
  *length = 1;
  const uint8_t c = bytes[at];
  if (c < 0x80) {
    if (c == '?' && !d.unwritten.empty()) {
      // The search needs unwritten in rising order of at, which encode_text gives by appending as
      // its output grows. A question mark not found there is one the text itself holds.
      auto it = std::lower_bound(d.unwritten.begin(), d.unwritten.end(), at,
                                 [](const UnwrittenCharacter& u, uint32_t a) { return u.at < a; });
      if (it != d.unwritten.end() && it->at == at) return it->code_point;
    }
    return c;
  }
  return cp437_code_point(c);
}

}  // namespace

void encode_text(const std::string& text, SaveEncoding encoding, std::string* bytes,
                 std::vector<UnwrittenCharacter>* unwritten) {
  unwritten->clear();
  if (encoding != kSaveCp437) {
    bytes->assign(encoding == kSaveUtf8Bom ? kBom : "");
    bytes->append(text);
    return;
  }
  bytes->resize(text.size());
  const Cp437Bytes& table = cp437_bytes();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  char* out = bytes->data();
  size_t used = 0;
  while (p < end) {
    if (*p < 0x80) {
      out[used++] = static_cast<char>(*p++);
      continue;
    }
    int length = 0;
    const uint32_t code = decode(p, end, &length);
    const uint8_t c = code < 0x10000 ? table.of[code] : 0;
    // The offset is into the output, not the text: U+1F600 after one U+00E9 starts at byte 2 of
    // the text and is noted at 1.
    if (c == 0) unwritten->push_back(UnwrittenCharacter{static_cast<uint32_t>(used), code});
    out[used++] = static_cast<char>(c == 0 ? '?' : c);
    p += length;
  }
  bytes->resize(used);
}

SaveEncoding learn_encoding(const std::string& text, const std::string& disk, bool on_disk) {
  std::string bytes;
  std::vector<UnwrittenCharacter> unwritten;
  encode_text(text, kSaveCp437, &bytes, &unwritten);
  if (on_disk) {
    // Equal bytes alone are not enough: a real question mark on disk would match the placeholder
    // of a character without a form.
    if (unwritten.empty() && bytes == disk) return kSaveCp437;
    if (text == disk) return kSaveUtf8;
    if (disk.size() == text.size() + kBomSize && disk.compare(0, kBomSize, kBom) == 0 &&
        disk.compare(kBomSize, std::string::npos, text) == 0) {
      return kSaveUtf8Bom;
    }
  }
  return unwritten.empty() ? kSaveCp437 : kSaveUtf8;
}

void set_document_text(LspDocument* document, const std::string& text) {
  encode_text(text, document->encoding, &document->bytes, &document->unwritten);
  document->line_starts.clear();
  // With this entry upper_bound in position_of passes at least one start, so taking one off its
  // result cannot go below 0.
  document->line_starts.push_back(0);
  const char* begin = document->bytes.data();
  const char* const end = begin + document->bytes.size();
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr;) {
    ++p;
    document->line_starts.push_back(static_cast<uint32_t>(p - begin));
  }
}

void position_of(const LspDocument& document, uint32_t at, PositionUnit unit, uint32_t* line,
                 uint32_t* character) {
  const std::vector<uint32_t>& starts = document.line_starts;
  at = std::min<uint32_t>(at, static_cast<uint32_t>(document.bytes.size()));
  const size_t index = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
  *line = static_cast<uint32_t>(index);
  uint32_t count = 0;
  uint32_t i = std::max(starts[index], text_start(document));
  while (i < at) {
    int length = 1;
    const uint32_t code = character_at(document, i, &length);
    if (i + static_cast<uint32_t>(length) > at) break;  // at lies inside this character
    count += units_of(code, unit);
    i += static_cast<uint32_t>(length);
  }
  *character = count;
}

uint32_t offset_of(const LspDocument& document, uint32_t line, uint32_t character, PositionUnit unit) {
  const std::vector<uint32_t>& starts = document.line_starts;
  const uint32_t size = static_cast<uint32_t>(document.bytes.size());
  if (line >= starts.size()) return size;
  // The line's own LF, one byte before the next start. A CR before it counts as a character of the
  // line.
  uint32_t line_end = line + 1 < starts.size() ? starts[line + 1] - 1 : size;
  uint32_t i = std::max(starts[line], text_start(document));
  uint32_t count = 0;
  // A count that ends inside a character runs on to that character's end: character 1 in UTF-16 at
  // U+1F600 adds 2 units and stops after it.
  while (i < line_end && count < character) {
    int length = 1;
    const uint32_t code = character_at(document, i, &length);
    count += units_of(code, unit);
    i += static_cast<uint32_t>(length);
  }
  return std::min(i, line_end);
}

uint32_t character_end(const LspDocument& document, uint32_t at) {
  if (at >= document.bytes.size() || document.bytes[at] == '\n') return at;
  int length = 1;
  character_at(document, at, &length);
  return at + static_cast<uint32_t>(length);
}

std::string path_of_uri(const std::string& uri) {
  constexpr char kScheme[] = "file://";
  if (uri.compare(0, sizeof kScheme - 1, kScheme) != 0) return std::string();
  std::string path;
  for (size_t i = sizeof kScheme - 1; i < uri.size(); ++i) {
    const char c = uri[i];
    auto hex = [](char h) {
      return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
    };
    // A percent sign without two hex digits after it is kept as it stands; %20 gives 2 * 16 + 0, a
    // blank.
    if (c == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2])));
      i += 2;
    } else {
      path.push_back(c);
    }
  }
#ifdef _WIN32
  // file:///C:/dir/file names C:/dir/file.
  if (path.size() >= 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
#endif
  return path;
}
