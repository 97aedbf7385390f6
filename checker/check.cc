#include "checker/check.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "index/index_name.h"
#include "index/index_file.h"
#include "platform/cp437.h"

namespace {

// The first byte at or after p that is above 127, or end: eight bytes at a
// time, since most of a help text is ASCII.
const uint8_t* next_non_ascii(const uint8_t* p, const uint8_t* end) {
  constexpr uint64_t kHigh = 0x8080808080808080u;
  while (end - p >= 32) {
    uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) & kHigh) break;
    p += 32;
  }
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word & kHigh) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

// The first byte c at or after p, or end.
const uint8_t* find_byte(const uint8_t* p, const uint8_t* end, uint8_t c) {
  const void* found = p < end ? std::memchr(p, c, static_cast<size_t>(end - p)) : nullptr;
  return found != nullptr ? static_cast<const uint8_t*>(found) : end;
}

#if defined(__SSE2__)
// Which of 32 bytes, held in two vectors, are line feeds: a bit each, the
// first byte the lowest bit. The byte comparison and its mask say it at
// once.
uint32_t line_feed_mask(__m128i low, __m128i high) {
  const __m128i line_feed = _mm_set1_epi8('\n');
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, line_feed))) |
         static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, line_feed))) << 16;
}
#endif

// Fills line_starts (every LF starts a line), once for the text, 32 bytes
// at a time where the processor has SSE2.
void fill_line_starts(FileCheck* check) {
  if (check->line_starts_filled) return;
  check->line_starts_filled = true;
  const uint8_t* const text = check->text;
  const uint32_t size = check->size;
  uint32_t* const starts = check->line_starts;
  uint32_t count = 1;
  starts[0] = 0;
  uint32_t i = 0;
#if defined(__SSE2__)
  for (; i + 32 <= size; i += 32) {
    const __m128i* block = reinterpret_cast<const __m128i*>(text + i);
    uint32_t feeds = line_feed_mask(_mm_loadu_si128(block), _mm_loadu_si128(block + 1));
    for (; feeds != 0; feeds &= feeds - 1) starts[count++] = i + static_cast<uint32_t>(std::countr_zero(feeds)) + 1;
  }
#endif
  for (; i < size; ++i) {
    if (text[i] == '\n') starts[count++] = i + 1;
  }
}

// The kind of line that begins at start (before size), as a bit of
// line_leads, or 0.
uint8_t line_lead(const uint8_t* text, uint32_t start, uint32_t size) {
  const uint8_t c = text[start];
  if (c == '<' || c == '>') return kLeadMarker;
  if (c == '{' && start + 1 < size && text[start + 1] != '{') return kLeadSingleBrace;
  return 0;
}

constexpr const char* kFieldNames[4] = {"topic name", "menu number", "menu order", "next menu"};

// A finding of the check's own severity. Its place is told as a line and
// column: the first finding fills the table of line starts.
Finding* add(FileCheck* check, CheckId id, uint32_t at, uint16_t record = 0, uint16_t other = 0,
             int32_t value = 0) {
  if (check->finding_count == kMaxFindings) return nullptr;
  fill_line_starts(check);
  Finding* f = &check->findings[check->finding_count];
  *f = Finding{at, at, check->finding_count, id, check_info(id).severity, record, other, value};
  ++check->finding_count;
  return f;
}

// A warning with its note: the note stands right after the warning.
void add_pair(FileCheck* check, CheckId id, uint32_t at, uint32_t note_at, uint16_t record,
              uint16_t other) {
  if (add(check, id, at, record, other) == nullptr) return;
  if (Finding* note = add(check, id, note_at, record, other)) {
    note->severity = kSeverityNote;
    note->sort_at = at;
  }
}

void on_header(void* context, uint16_t offset, uint16_t line, HeaderError error,
               const HeaderDetail& detail) {
  FileCheck* check = static_cast<FileCheck*>(context);
  if (check->header_count == kMaxRecords) return;
  check->headers[check->header_count++] = HeaderSeen{offset, line, error, detail};
}

void on_uncounted_line_feed(void* context, uint16_t offset) {
  // Pointed at the "{" that ends the line.
  add(static_cast<FileCheck*>(context), kCheckUncountedLine,
      static_cast<uint32_t>(offset - 1));
}

void on_table_full(void* context, uint16_t offset, uint16_t) {
  add(static_cast<FileCheck*>(context), kCheckTooManyTopics, offset);
}

// Where a header error points: at the character that broke the header, at
// the name's 51st character when a long name pushed the number onto it, or
// at the header itself when the file ended inside it.
uint32_t error_position(const HeaderSeen& h, uint32_t text_size) {
  const uint32_t lead = h.offset + 2u;
  const HeaderDetail& d = h.detail;
  if (lead + d.stop_at >= text_size) return h.offset;
  if (d.name_length == kNameCharactersTaken && d.field == 1) return lead + d.name_at + kNameCharactersTaken;
  return lead + d.stop_at;
}

void check_header_error(FileCheck* check, uint16_t index) {
  const HeaderSeen& h = check->headers[index];
  CheckId id = h.error == IncompleteDescription ? kCheckIncompleteDescription
               : h.error == NewLineEncountered  ? kCheckNewLineEncountered
                                                : kCheckNumberExpected;
  add(check, id, error_position(h, check->size), index);
}

bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void check_parsed_header(FileCheck* check, uint16_t index) {
  const HeaderSeen& h = check->headers[index];
  const HeaderDetail& d = h.detail;
  const uint32_t lead = h.offset + 2u;
  if (!is_blank(check->text[lead])) add(check, kCheckLeadCharacter, lead, index);
  for (int field = 0; field < 3; ++field) {
    uint32_t value = d.number_value[field];
    uint32_t at = lead + d.number_at[field];
    if (value > 255) {
      add(check, kCheckNumberTooLarge, at, index, 0, field + 1);
    } else if (value >= 128) {
      add(check, kCheckNegativeNumber, at, index, 0, field + 1);
    }
  }
  const uint16_t stored = std::min<uint16_t>(d.name_length, kTopicLength);
  for (uint16_t i = 0; i < stored; ++i) {
    uint8_t c = check->text[lead + d.name_at + i];
    if (c < 0x20 || c == 0x7F) {
      add(check, kCheckControlCharacter, lead + d.name_at + i, index, 0, c);
      break;
    }
  }
}

const uint8_t* record(const FileCheck& check, uint16_t index) {
  return record_at(check.table, index);
}

bool parsed(const FileCheck& check, uint16_t index) {
  return check.headers[index].error == HeaderParsed;
}

// Whether a header that parsed gives menu its menu number: only those
// take part in the menus, since a broken one holds the numbers of the
// header before it.
// A menu number as the stored byte, 0 to 255, for tables of every menu.
uint8_t menu_byte(int8_t menu) { return static_cast<uint8_t>(menu); }

bool menu_has_topics(const FileCheck& check, int8_t menu) {
  for (uint16_t j = 0; j < check.header_count; ++j) {
    if (parsed(check, j) && record_menu_number(record(check, j)) == menu) return true;
  }
  return false;
}

uint32_t number_position(const FileCheck& check, uint16_t index, int field) {
  const HeaderSeen& h = check.headers[index];
  return h.offset + 2u + h.detail.number_at[field];
}

uint32_t name_position(const FileCheck& check, uint16_t index) {
  const HeaderSeen& h = check.headers[index];
  return h.offset + 2u + h.detail.name_at;
}

// Whether two headers give the same name, blanks before the "," aside.
bool same_written_name(const FileCheck& check, uint16_t a, uint16_t b) {
  const uint8_t* name[2] = {check.text + name_position(check, a), check.text + name_position(check, b)};
  uint16_t length[2] = {check.headers[a].detail.name_length, check.headers[b].detail.name_length};
  for (int k = 0; k < 2; ++k) {
    while (length[k] > 0 && name[k][length[k] - 1] == ' ') --length[k];
  }
  return length[0] == length[1] && std::memcmp(name[0], name[1], length[0]) == 0;
}

// The menus: only headers that parsed take part, since a broken one holds
// the numbers of the header before it.
void check_menus(FileCheck* check) {
  const uint16_t n = check->header_count;
  // The reader sees the menu of the first topic first.
  const int entry = entry_menu(check->table, check->record_count);
  const int entry_topic_index = entry_topic(check->table, check->record_count);
  const uint16_t entry_record = static_cast<uint16_t>(entry_topic_index < 0 ? 0 : entry_topic_index);
  // One pass over the parsed headers: which menus have topics, which are
  // some topic's next menu (0 is none), and for each header the one before
  // it in its menu, so that each header looks only at its own menu.
  bool has_topics[256] = {}, is_next_menu[256] = {};
  int16_t last_in_menu[256];
  std::fill(last_in_menu, last_in_menu + 256, int16_t{-1});
  int16_t earlier_in_menu[kMaxRecords];
  for (uint16_t j = 0; j < n; ++j) {
    if (!parsed(*check, j)) continue;
    const uint8_t* o = record(*check, j);
    const uint8_t menu = menu_byte(record_menu_number(o));
    has_topics[menu] = true;
    if (record_next_menu(o) != 0) is_next_menu[menu_byte(record_next_menu(o))] = true;
    earlier_in_menu[j] = last_in_menu[menu];
    last_in_menu[menu] = static_cast<int16_t>(j);
  }
  for (uint16_t i = 0; i < n; ++i) {
    if (!parsed(*check, i)) continue;
    const uint8_t* r = record(*check, i);
    const bool has_next_menu = record_next_menu(r) == 0 || has_topics[menu_byte(record_next_menu(r))];
    const bool reached = is_next_menu[menu_byte(record_menu_number(r))];
    const bool first_of_menu = earlier_in_menu[i] < 0;
    // The first earlier header of the menu with the same order or name:
    // walked from the nearest back, the last match is the first.
    int same_order = -1, same_name = -1;
    for (int j = earlier_in_menu[i]; j >= 0; j = earlier_in_menu[j]) {
      const uint8_t* o = record(*check, static_cast<uint16_t>(j));
      if (record_menu_order(o) == record_menu_order(r)) same_order = j;
      if (std::memcmp(record_topic(o), record_topic(r), kTopicLength) == 0) same_name = j;
    }
    if (!has_next_menu) {
      add(check, kCheckEmptyMenu, number_position(*check, i, 2), i);
    }
    // entry is the menu's stored byte, 0 to 255 (or -1 for none).
    if (first_of_menu && !reached && static_cast<uint8_t>(record_menu_number(r)) != entry) {
      add(check, kCheckUnreachableMenu, number_position(*check, i, 0), i, entry_record);
    }
    if (same_order >= 0) {
      add_pair(check, kCheckDuplicateOrder, number_position(*check, i, 1),
               number_position(*check, static_cast<uint16_t>(same_order), 1), i,
               static_cast<uint16_t>(same_order));
    }
    if (same_name >= 0) {
      add_pair(check, kCheckDuplicateName, name_position(*check, i),
               name_position(*check, static_cast<uint16_t>(same_name)), i,
               static_cast<uint16_t>(same_name));
    }
  }
}

bool has_bom(const FileCheck& check) {
  return check.size >= 3 && check.text[0] == 0xEF && check.text[1] == 0xBB && check.text[2] == 0xBF;
}

// UTF-8 text: one warning, at the first sequence, counting the lines. A
// file whose bytes above 127 are mostly not UTF-8 is taken as code page
// 437, whose box and shade characters may happen to form a sequence (the
// full block and the dark shade, bytes DB B2, read as one UTF-8 letter).
void check_utf8(FileCheck* check) {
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

// Text for a message: printable ASCII as it is, bytes above 127 as the
// code page 437 characters the viewer shows, control characters as \xNN.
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

// The stored topic, its padding left off, in quotes.
void append_topic(const uint8_t* r, char* out, size_t out_size) {
  size_t length = kTopicLength;
  const uint8_t* topic = record_topic(r);
  while (length > 0 && topic[length - 1] == ' ') --length;
  std::strncat(out, "\"", out_size - std::strlen(out) - 1);
  append_shown(topic, length, out, out_size);
  std::strncat(out, "\"", out_size - std::strlen(out) - 1);
}

// What stands at a position, for "a letter ("x")" and the like.
void describe_character(uint8_t c, char* out, size_t out_size) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
    std::snprintf(out, out_size, "a letter (\"%c\")", c);
  } else if (c == '\t') {
    std::snprintf(out, out_size, "a tab");
  } else if (c == '{') {
    std::snprintf(out, out_size, "a \"{\"");
  } else if (c >= 0x21 && c < 0x7F) {
    std::snprintf(out, out_size, "the character \"%c\"", c);
  } else if (c == 0) {
    std::snprintf(out, out_size, "a zero byte");
  } else {
    std::snprintf(out, out_size, "the byte 0x%02X", c);
  }
}

// What ravelo read of a header closed too early, which shows where a ","
// was left out: " (ravelo read the name "A 1", menu number 1 and menu
// order 0)".
void append_reading(const FileCheck& check, const HeaderSeen& h, char* out, size_t out_size) {
  const HeaderDetail& d = h.detail;
  const uint8_t* const lead = check.text + h.offset + 2u;
  uint16_t name_length = d.name_length;
  while (name_length > 0 && lead[d.name_at + name_length - 1] == ' ') --name_length;
  std::strncat(out, " (ravelo read the name \"", out_size - std::strlen(out) - 1);
  append_shown(lead + d.name_at, name_length, out, out_size);
  // The numbers before the last are complete; the last ends at the "}".
  uint32_t values[2] = {d.number_value[0], 0};
  uint32_t last = 0;
  for (uint32_t i = d.number_at[d.field - 1]; i < d.stop_at; ++i) {
    if (lead[i] >= '0' && lead[i] <= '9') last = last * 10 + static_cast<uint32_t>(lead[i] - '0');
  }
  values[d.field - 1] = last;
  size_t used = std::strlen(out);
  if (d.field == 1) {
    std::snprintf(out + used, out_size - used, "\" and menu number %u)", values[0]);
  } else {
    std::snprintf(out + used, out_size - used, "\", menu number %u and menu order %u)", values[0],
                  values[1]);
  }
}

void describe_header_error(const FileCheck& check, const Finding& f, char* out, size_t out_size) {
  const HeaderSeen& h = check.headers[f.record];
  const HeaderDetail& d = h.detail;
  const uint32_t lead = h.offset + 2u;
  const char* kind = header_error_words(h.error);
  const char* field = kFieldNames[d.field];
  const bool at_end = lead + d.stop_at >= check.size;
  const uint8_t c = at_end ? 0 : check.text[lead + d.stop_at];
  const int digits = d.field > 0 ? d.digit_count[d.field - 1] : 0;
  if (at_end) {
    std::snprintf(out, out_size, "%s: the header is still open at the end of the file", kind);
  } else if (d.name_length == kNameCharactersTaken && d.field == 1) {
    std::snprintf(out, out_size,
                  "%s: the topic name is longer than %u characters; ravelo ends it after its "
                  "%uth character and reads the menu number from here",
                  kind, unsigned{kLongestTopicName}, unsigned{kNameCharactersTaken});
  } else if (h.error == NewLineEncountered) {
    if (d.field == 0 && d.name_length == 0 && check.text[lead] == '\r') {
      std::snprintf(out, out_size, "%s: the line ends right after \"{{\"", kind);
    } else if (d.field == 3 && digits > 0) {
      std::snprintf(out, out_size, "%s: the line ends before the \"}\" that closes the header",
                    kind);
    } else {
      std::snprintf(out, out_size, "%s: the line ends inside the %s", kind, field);
    }
  } else if (h.error == IncompleteDescription) {
    if (d.field == 0) {
      std::snprintf(out, out_size,
                    "%s: \"}\" in the topic name; a header needs a name and three numbers, "
                    "separated by \",\"",
                    kind);
    } else if (digits == 0) {
      std::snprintf(out, out_size, "%s: the %s is empty", kind, field);
    } else {
      std::snprintf(out, out_size,
                    "%s: \"}\" after %s; a \",\" and the %s are missing",
                    kind, d.field == 1 ? "one number" : "two numbers", kFieldNames[d.field + 1]);
      append_reading(check, h, out, out_size);
    }
  } else if (c >= '0' && c <= '9') {
    std::snprintf(out, out_size, "%s: a sixth digit in the %s; a number has at most five",
                  kind, field);
  } else if (c == ',' && digits == 0) {
    std::snprintf(out, out_size, "%s: the %s is empty", kind, field);
  } else if (c == ',' && d.field == 3) {
    std::snprintf(out, out_size,
                  "%s: \",\" after the next menu; a header has three numbers and is closed "
                  "by \"}\"",
                  kind);
  } else {
    char what[32];
    describe_character(c, what, sizeof what);
    std::snprintf(out, out_size, "%s: %s in the %s; only digits and spaces may stand there", kind,
                  what, field);
  }
}

void describe_control(uint8_t c, char* out, size_t out_size) {
  if (c == 0) {
    std::snprintf(out, out_size,
                  "a zero byte in the topic name: the printed report's topic column ends there");
  } else if (c == '\f') {
    std::snprintf(out, out_size,
                  "a form feed in the topic name: it starts a new page of the printed report");
  } else if (c == '\t') {
    std::snprintf(out, out_size, "a tab in the topic name: the report's columns no longer line up");
  } else {
    std::snprintf(out, out_size, "the control character 0x%02X in the topic name", c);
  }
}


// The encodings that put NULs between the bytes of ASCII text, by their
// iconv names: with a byte-order mark iconv finds the byte order itself.
enum WideEncoding : uint8_t { kUtf16, kUtf32, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };
constexpr const char* kWideEncodingNames[] = {"UTF-16",   "UTF-32",   "UTF-16LE",
                                              "UTF-16BE", "UTF-32LE", "UTF-32BE"};

// A file saved as UTF-16 or UTF-32: its byte-order mark, or NULs in most
// of the places where ASCII text saved so has them and in few others.
bool check_utf16(FileCheck* check) {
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
  if (encoding < 0) return false;
  add(check, kCheckUtf16, 0, 0, 0, encoding);
  return true;
}

void check_bom(FileCheck* check) {
  if (has_bom(*check)) add(check, kCheckBom, 0);
}

bool is_ascii_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Latin-1 and Windows text: bytes 0xC0 to 0xFF, accented letters there,
// standing between ASCII letters, where code page 437 has box, Greek and
// mathematical characters. Code page 437's own letters (0x80 to 0xA5)
// between ASCII letters outvote them, and 0xE1 is left out: it is the
// German sharp s of code page 437.
void check_latin1(FileCheck* check) {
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

// The record whose topic's text holds position at: the last header at or
// before it, or -1 before the first.
int topic_at(const FileCheck& check, uint32_t at) {
  const HeaderSeen* end = check.headers + std::min(check.header_count, check.record_count);
  const HeaderSeen* after = std::upper_bound(
      check.headers, end, at, [](uint32_t a, const HeaderSeen& h) { return a < h.offset; });
  return static_cast<int>(after - check.headers) - 1;
}

// Whether at lies inside a header that parsed.
bool inside_parsed_header(const FileCheck& check, uint32_t at) {
  const int i = topic_at(check, at);
  return i >= 0 && parsed(check, static_cast<uint16_t>(i)) &&
         at < check.headers[i].offset +
                  uint32_t{record_header_bytes(record(check, static_cast<uint16_t>(i)))};
}

// NULs outside the headers (in a topic name they are control-character's):
// one warning at the first, with their count.
void check_nul(FileCheck* check) {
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

// A Ctrl+Z in a topic's text, as DOS editors end a file; before the first
// header it belongs to no topic and does no harm.
void check_eof_marker(FileCheck* check) {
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

// Whether the line at start begins with seven times c, followed by a blank
// or the line's end.
bool marker_line(const FileCheck& check, uint32_t start, uint8_t c, bool text_may_follow) {
  if (start + 7 > check.size) return false;
  for (uint32_t i = start; i < start + 7; ++i) {
    if (check.text[i] != c) return false;
  }
  if (start + 7 == check.size) return true;
  const uint8_t after = check.text[start + 7];
  return after == '\n' || after == '\r' || (text_may_follow && after == ' ');
}

// The markers a version control system leaves in a file whose merge had a
// conflict. "=======" and "|||||||" only inside one, since a line of seven
// "=" underlines a title as well.
void check_conflict_markers(FileCheck* check) {
  // The middle markers count only after a line of "<<<<<<<": without a line
  // that begins with "<" or ">" there is no marker.
  if ((check->line_leads & kLeadMarker) == 0) return;
  fill_line_starts(check);
  bool open = false;
  for (uint32_t l = 0; l < check->line_count; ++l) {
    const uint32_t start = check->line_starts[l];
    // Most lines begin with none of the markers' characters.
    if (start >= check->size) continue;
    const uint8_t first = check->text[start];
    if (first != '<' && first != '>' && first != '=' && first != '|') continue;
    const bool begins = marker_line(*check, start, '<', true);
    const bool ends = marker_line(*check, start, '>', true);
    const bool middle = open && (marker_line(*check, start, '=', false) ||
                                 marker_line(*check, start, '|', true));
    if (begins || ends || middle) add(check, kCheckConflictMarker, start, 0, 0, check->text[start]);
    if (begins) open = true;
    if (ends) open = false;
  }
}

// A line that begins with a single "{" and reads as a header after it: the
// scan passes it over as text, so its topic joins the one before.
void check_one_brace_headers(FileCheck* check) {
  if ((check->line_leads & kLeadSingleBrace) == 0) return;
  fill_line_starts(check);
  const uint8_t* const end = check->text + check->size;
  for (uint32_t l = 0; l < check->line_count; ++l) {
    const uint32_t start = check->line_starts[l];
    if (start + 1 >= check->size || check->text[start] != '{' || check->text[start + 1] == '{') {
      continue;
    }
    if (inside_parsed_header(*check, start)) continue;
    // The "{" stands where the lead character of a header would.
    uint8_t topic[kTopicLength], numbers[3];
    uint16_t consumed = 0;
    if (parse_topic_header(topic, &numbers[0], &numbers[1], &numbers[2], check->text + start, end,
                           &consumed) == HeaderParsed) {
      // Before the first header it is text of no topic (value 1).
      add(check, kCheckOneBraceHeader, start, 0, 0, topic_at(*check, start) < 0 ? 1 : 0);
    }
  }
}

bool is_blank_text(const uint8_t* text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!is_blank(text[i])) return false;
  }
  return true;
}

// Topics that show nothing: a Size of 65,535 when the next header follows
// right after the "}", or only blanks and line ends and no menu under them.
void check_topic_sizes(FileCheck* check) {
  for (uint16_t i = 0; i < check->record_count; ++i) {
    if (!parsed(*check, i)) continue;
    const uint8_t* r = record(*check, i);
    const uint32_t start = uint32_t{record_offset(r)} + uint32_t{record_header_bytes(r)};
    const uint16_t size = record_size(r);
    if (size == 0xFFFF && i + 1 < check->record_count) {
      add(check, kCheckAdjacentHeaders, record_offset(record(*check, i + 1)), i);
    } else if (start + size <= check->size && is_blank_text(check->text + start, size) &&
               // A topic leading to a menu with topics shows their entries.
               (record_next_menu(r) == 0 || !menu_has_topics(*check, record_next_menu(r)))) {
      add(check, kCheckEmptyTopic, record_offset(r), i);
    }
  }
}

// Lines of topic text wider than the help window, tabs expanded: one
// warning per line, at the first character past the width. A CR before the
// line feed takes no column.
void check_line_widths(FileCheck* check) {
  const uint8_t* t = check->text;
  // Without a tab a line takes no more columns than it has bytes: when no
  // line of the file is wider than the width in bytes, no topic's is.
  if (check->widest_line <= check->line_width && find_byte(t, t + check->size, '\t') == t + check->size) {
    return;
  }
  fill_line_starts(check);
  // The next line start after p, from the table of them: the topics stand
  // in the order of the text, so it only moves on.
  const uint32_t* const first_start = check->line_starts;
  const uint32_t* const last_start = first_start + check->line_count;
  const uint32_t* next_start = first_start;
  for (uint16_t i = 0; i < check->header_count; ++i) {
    const uint32_t start = check->headers[i].offset +
                           uint32_t{record_header_bytes(record(*check, i))};
    const uint32_t end = i + 1 < check->header_count ? check->headers[i + 1].offset : check->size;
    uint32_t column = 0;
    int64_t past = -1;
    const bool tabs = start < end && find_byte(t + start, t + end, '\t') != t + end;
    if (next_start > first_start && next_start[-1] > start) {
      next_start = std::upper_bound(first_start, last_start, start);
    }
    while (next_start < last_start && *next_start <= start) ++next_start;
    for (uint32_t p = start; p <= end; ++p) {
      if (column == 0 && p < end) {
        // A line no longer than the width and without a tab is not too
        // wide: passed over whole.
        while (next_start < last_start && *next_start <= p) ++next_start;
        const uint32_t line_end = next_start < last_start ? std::min(*next_start - 1, end) : end;
        const uint8_t* lf = t + line_end;
        const uint32_t length = line_end - p;
        if (length <= check->line_width && (!tabs || find_byte(t + p, lf, '\t') == lf)) {
          p += length;
          if (p == end) break;
          continue;
        }
      }
      if (p == end || t[p] == '\n') {
        if (past >= 0) {
          add(check, kCheckLineTooWide, static_cast<uint32_t>(past), i, 0,
              static_cast<int32_t>(column));
        }
        column = 0;
        past = -1;
        continue;
      }
      if (t[p] == '\r' && (p + 1 == end || t[p + 1] == '\n')) continue;
      column = t[p] == '\t' ? (column / kHelpTabWidth + 1) * kHelpTabWidth : column + 1;
      if (column > check->line_width && past < 0) past = p;
    }
  }
}

// The messages, one function per check (the table below names them).

void describe_file_too_large(const FileCheck&, const Finding&, const char*, char* out,
                             size_t out_size) {
  std::snprintf(out, out_size,
                "the help file is larger than 65,535 bytes, the most ravelo handles; this is "
                "the first byte past the limit");
}

void describe_empty_file(const FileCheck&, const Finding&, const char*, char* out,
                         size_t out_size) {
  std::snprintf(out, out_size, "the help file is empty, and ravelo refuses it");
}

void describe_too_many_topics(const FileCheck&, const Finding&, const char*, char* out,
                              size_t out_size) {
  std::snprintf(out, out_size,
                "too many topics: this is the 251st header, and an index holds at most 250; "
                "ravelo stops here and writes no index");
}

void describe_reserved_name(const FileCheck&, const Finding&, const char*, char* out,
                            size_t out_size) {
  std::snprintf(out, out_size,
                "ravelo refuses to compile the help system's own help file (a name holding "
                "\"%s\")",
                kReservedName);
}

void describe_own_index(const FileCheck&, const Finding&, const char* index_name, char* out,
                        size_t out_size) {
  std::snprintf(out, out_size,
                "the help file is its own index file \"%s\"; ravelo refuses to compile it",
                index_name);
}

void describe_index_out_of_date(const FileCheck& check, const Finding& f, const char* index_name,
                                char* out, size_t out_size) {
  const char* why =
      f.record < check.record_count
          ? (f.record * uint32_t{kRecordSize} + kRecordSize <= static_cast<uint32_t>(f.value)
                 ? "its record for this topic differs"
                 : "it has no record for this topic")
          : "it holds records for topics that are gone";
  std::snprintf(out, out_size, "%s is out of date: run ravelo (%s)", index_name, why);
}

void describe_no_topics(const FileCheck&, const Finding&, const char*, char* out,
                        size_t out_size) {
  std::snprintf(out, out_size,
                "the file holds no topic header, so its index is empty: begin each topic with a "
                "header such as \"{{ Contents, 1, 1, 2}\"");
}

void describe_utf16(const FileCheck&, const Finding& f, const char*, char* out, size_t out_size) {
  const char* name = kWideEncodingNames[f.value];
  std::snprintf(out, out_size,
                "the help file is saved as %.6s, not as code page 437 text, and ravelo finds no "
                "header in it; convert it with iconv -f %s -t CP437",
                name, name);
}

// A message with the finding's topic in it: before, the topic in quotes,
// after.
void message_with_topic(const FileCheck& check, const Finding& f, const char* before,
                        const char* after, char* out, size_t out_size) {
  std::snprintf(out, out_size, "%s", before);
  append_topic(record(check, f.record), out, out_size);
  const size_t used = std::strlen(out);
  std::snprintf(out + used, out_size - used, "%s", after);
}

void describe_adjacent_headers(const FileCheck& check, const Finding& f, const char*, char* out,
                               size_t out_size) {
  message_with_topic(check, f, "this header follows the one before with nothing between them: ",
                     " gets the Size 65,535, and the help viewer reads its text to the end of "
                     "the file; write the topic's text between the headers",
                     out, out_size);
}

void describe_lead_character(const FileCheck& check, const Finding& f, const char*, char* out,
                             size_t out_size) {
  message_with_topic(check, f,
                     "the character after \"{{\" is not examined: this topic is stored as ", "",
                     out, out_size);
}

void describe_number_too_large(const FileCheck& check, const Finding& f, const char*, char* out,
                               size_t out_size) {
  const HeaderSeen& h = check.headers[f.record];
  const uint32_t value = h.detail.number_value[f.value - 1];
  const int8_t stored = static_cast<int8_t>(value & 0xFF);
  if (stored < 0) {
    std::snprintf(out, out_size,
                  "%s %u is above 255 and is stored modulo 256, as %u, which reads as %d",
                  kFieldNames[f.value], value, value & 0xFF, stored);
  } else {
    std::snprintf(out, out_size, "%s %u is above 255 and is stored modulo 256, as %d",
                  kFieldNames[f.value], value, stored);
  }
}

void describe_negative_number(const FileCheck& check, const Finding& f, const char*, char* out,
                              size_t out_size) {
  const HeaderSeen& h = check.headers[f.record];
  const uint32_t value = h.detail.number_value[f.value - 1];
  std::snprintf(out, out_size,
                "%s %u reads as %d: the index and the report hold numbers as signed bytes, "
                "-128 to 127",
                kFieldNames[f.value], value, static_cast<int8_t>(value));
}

void describe_empty_menu(const FileCheck& check, const Finding& f, const char*, char* out,
                         size_t out_size) {
  const uint8_t* r = record(check, f.record);
  std::snprintf(out, out_size, "next menu %d has no topics: no topic has menu number %d",
                record_next_menu(r), record_next_menu(r));
}

void describe_unreachable_menu(const FileCheck& check, const Finding& f, const char*, char* out,
                               size_t out_size) {
  const uint8_t* r = record(check, f.record);
  uint32_t line, column;
  locate(check, check.headers[f.other].offset, &line, &column);
  const int entry = record_menu_number(record(check, f.other));
  if (record_menu_number(r) == 0) {
    std::snprintf(out, out_size,
                  "menu 0 is not reached: a next menu of 0 leads nowhere, and menu %d is the "
                  "entry menu: the menu of the first topic, line %u",
                  entry, line);
  } else {
    std::snprintf(out, out_size,
                  "menu %d is not reached: no topic has it as its next menu, and menu %d is the "
                  "entry menu: the menu of the first topic, line %u",
                  record_menu_number(r), entry, line);
  }
}

void describe_duplicate_order(const FileCheck& check, const Finding& f, const char*, char* out,
                              size_t out_size) {
  const uint8_t* r = record(check, f.record);
  if (f.severity == kSeverityNote) {
    std::snprintf(out, out_size, "menu %d, order %d first given here", record_menu_number(r),
                  record_menu_order(r));
    return;
  }
  uint32_t line, column;
  locate(check, number_position(check, f.other, 1), &line, &column);
  std::snprintf(out, out_size,
                "menu %d, order %d is also given on line %u: the viewer's order of the two "
                "is left to their names",
                record_menu_number(r), record_menu_order(r), line);
}

void describe_duplicate_name(const FileCheck& check, const Finding& f, const char*, char* out,
                             size_t out_size) {
  const uint8_t* r = record(check, f.record);
  const uint8_t* o = record(check, f.other);
  const bool same = same_written_name(check, f.record, f.other);
  if (f.severity == kSeverityNote) {
    std::snprintf(out, out_size, same ? "the first topic named " : "the first topic stored as ");
    append_topic(o, out, out_size);
    return;
  }
  uint32_t line, column;
  locate(check, name_position(check, f.other), &line, &column);
  if (same) {
    std::snprintf(out, out_size, "two topics of menu %d are named ", record_menu_number(r));
    append_topic(r, out, out_size);
    const size_t used = std::strlen(out);
    std::snprintf(out + used, out_size - used, ": this one and the one on line %u", line);
    return;
  }
  std::snprintf(out, out_size, "this topic is stored as ");
  append_topic(r, out, out_size);
  const size_t used = std::strlen(out);
  std::snprintf(out + used, out_size - used,
                ", like the one on line %u in menu %d: stored names are cut to 15 characters",
                line, record_menu_number(r));
}

void describe_utf8(const FileCheck&, const Finding& f, const char*, char* out, size_t out_size) {
  std::snprintf(out, out_size,
                "UTF-8 text on %d line%s: the help viewer shows it as code page 437 "
                "characters; convert the file with iconv -f UTF-8 -t CP437",
                f.value, f.value == 1 ? "" : "s");
}

void describe_bom(const FileCheck&, const Finding&, const char*, char* out, size_t out_size) {
  std::snprintf(out, out_size,
                "a UTF-8 byte-order mark, which the help viewer shows as \"\xE2\x88\xA9\xE2\x95\x97"
                "\xE2\x94\x90\" and iconv -f UTF-8 -t CP437 stops at; drop it with "
                "sed -i '1s/^\\xEF\\xBB\\xBF//'");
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

void describe_nul(const FileCheck&, const Finding& f, const char*, char* out, size_t out_size) {
  std::snprintf(out, out_size,
                "a zero byte in the text (%d in the file): a help viewer may take it as the end "
                "of the topic; delete it (tr -d '\\000' deletes them all)",
                f.value);
}

void describe_eof_marker(const FileCheck& check, const Finding& f, const char*, char* out,
                         size_t out_size) {
  message_with_topic(check, f,
                     "a Ctrl+Z, the end-of-file mark that DOS editors add: ravelo counts it as "
                     "text of the topic ",
                     ", and the help viewer shows it as \"\xE2\x86\x92\"; delete it", out, out_size);
}

void describe_conflict_marker(const FileCheck&, const Finding& f, const char*, char* out,
                              size_t out_size) {
  const char c = static_cast<char>(f.value);
  std::snprintf(out, out_size,
                "a merge conflict marker \"%c%c%c%c%c%c%c\": of the lines from \"<<<<<<<\" to "
                "\">>>>>>>\", keep the side you want and delete the rest, markers included",
                c, c, c, c, c, c, c);
}

void describe_one_brace_header(const FileCheck&, const Finding& f, const char*, char* out,
                               size_t out_size) {
  std::snprintf(out, out_size,
                "this line reads as a topic header but opens with one \"{\": %s; open the header "
                "with \"{{\"",
                f.value != 0 ? "it stands before the first header, and ravelo passes it over"
                             : "ravelo takes it as text of the topic before");
}

void describe_empty_topic(const FileCheck& check, const Finding& f, const char*, char* out,
                          size_t out_size) {
  message_with_topic(check, f, "the topic ",
                     " has no text, and the help viewer shows it empty; write its text after the "
                     "header, or remove the header",
                     out, out_size);
}

void describe_line_too_wide(const FileCheck& check, const Finding& f, const char*, char* out,
                            size_t out_size) {
  std::snprintf(out, out_size,
                "the line is %d columns wide (tabs expanded to %u), and the help window shows "
                "%u; break it before this character",
                f.value, unsigned{kHelpTabWidth}, unsigned{check.line_width});
}

void describe_uncounted_line(const FileCheck& check, const Finding& f, const char*, char* out,
                             size_t out_size) {
  const bool topic_follows =
      check.header_count > 0 && check.headers[check.header_count - 1].offset > f.at;
  std::snprintf(out, out_size,
                "the line ends in \"{\", and ravelo does not count its line end: %s; put a blank "
                "after the \"{\", or end the lines with CR LF",
                topic_follows ? "every later topic's line number is one lower"
                              : "the last topic's line count is one lower");
}

void describe_header_finding(const FileCheck& check, const Finding& f, const char*, char* out,
                             size_t out_size) {
  describe_header_error(check, f, out, out_size);
}

void describe_control_character(const FileCheck&, const Finding& f, const char*, char* out,
                                size_t out_size) {
  describe_control(static_cast<uint8_t>(f.value), out, out_size);
}

using std::string_view_literals::operator""sv;

// A clean topic, to build the examples from.
#define RAVELO_TOPIC "{{ Main, 1, 1, 0}\ntext\n"

// Every check, in the order of CheckId. The examples are short help texts
// (or names) that give the check and a near miss that must not; the tests
// run each of them through ravelo-check.
constexpr CheckInfo kChecks[] = {
    {kCheckIncompleteDescription, "incomplete-description", kSeverityError,
     "fewer than three numbers, or a \"}\" in the name", kExampleText,
     {"{{ Main, 1, 1}\n", 1}, {"{{ Main, 1, 1, 0}\n", 1}, describe_header_finding},
    {kCheckNewLineEncountered, "new-line-encountered", kSeverityError,
     "a line end inside a header", kExampleText, {"{{ Main, 1,\n1, 0}\n", 1},
     {"{{ Main, 1, 1, 0}\n", 1}, describe_header_finding},
    {kCheckNumberExpected, "number-expected", kSeverityError,
     "not a digit in a number, or a name over 49 characters",
     kExampleText, {"{{ Main, 1, x, 0}\n", 1}, {"{{ Main, 1, 1 0, 0}\n", 1},
     describe_header_finding},
    {kCheckFileTooLarge, "file-too-large", kSeverityError,
     "a file of 65,536 bytes or more, which ravelo refuses", kExampleText,
     {"xxxxxxxxxxxxxxx\n", 4096}, {"xxxxxxxxxxxxxxx\n", 4095}, describe_file_too_large},
    {kCheckEmptyFile, "empty-file", kSeverityError, "an empty file, which ravelo refuses",
     kExampleText, {"", 1}, {"\n", 1}, describe_empty_file},
    {kCheckTooManyTopics, "too-many-topics", kSeverityError,
     "a 251st header; ravelo writes no index", kExampleText,
     {"{{ Main, 1, 1, 0}\n", 251}, {"{{ Main, 1, 1, 0}\n", 250}, describe_too_many_topics},
    {kCheckReservedName, "reserved-name", kSeverityError,
     "the help system's own help file (LUMORA.TXT)",
     kExampleName, {"oldLumora.Txt", 1}, {"Lumora.Text", 1}, describe_reserved_name},
    {kCheckOwnIndex, "own-index", kSeverityError,
     "a help file that is its own index file", kExampleName,
     {"Main.hnx", 1}, {"Main.hnt", 1}, describe_own_index},
    {kCheckIndexOutOfDate, "index-out-of-date", kSeverityError,
     "an index that differs from what ravelo writes now",
     kExampleIndex, {RAVELO_TOPIC "more\n", 1}, {RAVELO_TOPIC, 1}, describe_index_out_of_date},
    {kCheckNoTopics, "no-topics", kSeverityError,
     "no topic header: the index is empty", kExampleText,
     {"Main, 1, 1, 0\ntext\n", 1}, {RAVELO_TOPIC, 1}, describe_no_topics},
    {kCheckUtf16, "utf16", kSeverityError,
     "a file saved as UTF-16 or UTF-32", kExampleText,
     {"\xFF\xFE{\0{\0 \0M\0,\0 \0""1\0,\0 \0""1\0,\0 \0""0\0}\0\n\0"sv, 1},
     {"{{ Main, 1, 1, 0}\n\xFF\xFE", 1}, describe_utf16},
    {kCheckAdjacentHeaders, "adjacent-headers", kSeverityError,
     "two headers with nothing between: Size 65,535", kExampleText,
     {"{{ Main, 1, 1, 0}{{ Keys, 1, 2, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 0}\ntext\n{{ Keys, 1, 2, 0}\ntext\n", 1}, describe_adjacent_headers},
    {kCheckLeadCharacter, "lead-character", kSeverityWarning,
     "the character after \"{{\" is not a blank and is dropped", kExampleText,
     {"{{Main, 1, 1, 0}\ntext\n", 1}, {"{{\tMain, 1, 1, 0}\ntext\n", 1}, describe_lead_character},
    {kCheckNumberTooLarge, "number-too-large", kSeverityWarning,
     "a number above 255, stored modulo 256", kExampleText, {"{{ Main, 1, 256, 0}\ntext\n", 1},
     {"{{ Main, 1, 255, 0}\ntext\n", 1}, describe_number_too_large},
    {kCheckNegativeNumber, "negative-number", kSeverityWarning,
     "a number from 128 to 255, which reads as negative", kExampleText,
     {"{{ Main, 1, 128, 0}\ntext\n", 1}, {"{{ Main, 1, 127, 0}\ntext\n", 1},
     describe_negative_number},
    {kCheckEmptyMenu, "empty-menu", kSeverityWarning, "a next menu that no topic belongs to",
     kExampleText, {"{{ Main, 1, 1, 2}\ntext\n", 1},
     {"{{ Main, 1, 1, 2}\ntext\n{{ Keys, 2, 1, 0}\ntext\n", 1}, describe_empty_menu},
    {kCheckUnreachableMenu, "unreachable-menu", kSeverityWarning,
     "a menu that no topic leads to, but the entry menu",
     kExampleText, {RAVELO_TOPIC "{{ Keys, 2, 1, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 2}\ntext\n{{ Keys, 2, 1, 0}\ntext\n", 1}, describe_unreachable_menu},
    {kCheckDuplicateOrder, "duplicate-order", kSeverityWarning,
     "two topics with the same menu number and menu order", kExampleText,
     {RAVELO_TOPIC "{{ Keys, 1, 1, 0}\ntext\n", 1}, {RAVELO_TOPIC "{{ Keys, 1, 2, 0}\ntext\n", 1},
     describe_duplicate_order},
    {kCheckDuplicateName, "duplicate-name", kSeverityWarning,
     "one menu's topics stored under the same 15 characters", kExampleText,
     {"{{ Printing letters, 1, 1, 0}\ntext\n{{ Printing letterheads, 1, 2, 0}\ntext\n", 1},
     {"{{ Printing letters, 1, 1, 0}\ntext\n{{ Printing labels, 1, 2, 0}\ntext\n", 1},
     describe_duplicate_name},
    {kCheckUtf8, "utf8", kSeverityWarning, "UTF-8 text, which the viewer shows as code page 437",
     kExampleText, {RAVELO_TOPIC "Caf\xC3\xA9\n", 1}, {RAVELO_TOPIC "Caf\x82\n", 1},
     describe_utf8},
    {kCheckBom, "bom", kSeverityWarning, "a UTF-8 byte-order mark at the start of the file",
     kExampleText, {"\xEF\xBB\xBF" RAVELO_TOPIC, 1}, {RAVELO_TOPIC "\xEF\xBB\xBF\n", 1},
     describe_bom},
    {kCheckLatin1, "latin1", kSeverityWarning,
     "Latin-1 or Windows letters (0xC0 to 0xFF)", kExampleText,
     {RAVELO_TOPIC "R\xE9sum\xE9\n", 1}, {RAVELO_TOPIC "Stra\xE1" "e \xC9\xCD\xBB\n", 1},
     describe_latin1},
    {kCheckNul, "nul", kSeverityWarning, "a zero byte in the text", kExampleText,
     {RAVELO_TOPIC "a\0b\n"sv, 1}, {RAVELO_TOPIC "a0b\n", 1}, describe_nul},
    {kCheckEofMarker, "eof-marker", kSeverityWarning,
     "a Ctrl+Z, which DOS editors add, in a topic's text", kExampleText,
     {RAVELO_TOPIC "\x1A", 1}, {"\x1A" RAVELO_TOPIC, 1}, describe_eof_marker},
    {kCheckConflictMarker, "conflict-marker", kSeverityWarning,
     "a line of <<<<<<<, ======= or >>>>>>> from a merge",
     kExampleText, {RAVELO_TOPIC "<<<<<<< HEAD\ntext\n=======\nmore\n>>>>>>> b\n", 1},
     {RAVELO_TOPIC "=======\n<<<<<< left\n", 1}, describe_conflict_marker},
    {kCheckOneBraceHeader, "one-brace-header", kSeverityWarning,
     "a header opened with one \"{\", taken as text",
     kExampleText, {RAVELO_TOPIC "{ Keys, 1, 2, 0}\ntext\n", 1},
     {RAVELO_TOPIC "{ Keys, 1, 2}\ntext\n", 1}, describe_one_brace_header},
    {kCheckEmptyTopic, "empty-topic", kSeverityWarning,
     "a topic that shows nothing: no text, no entries", kExampleText,
     {"{{ Main, 1, 1, 0}\n\n{{ Keys, 1, 2, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 0}\n.\n{{ Keys, 1, 2, 0}\ntext\n", 1}, describe_empty_topic},
    {kCheckLineTooWide, "line-too-wide", kSeverityWarning,
     "a text line wider than 78 columns (-Wline-too-wide=N)",
     kExampleText,
     {RAVELO_TOPIC "\t\t\t\t\t\t\t\t\t\t\n", 1},
     {RAVELO_TOPIC "\t\t\t\t\t\t\t\t\t123456\r\n", 1}, describe_line_too_wide},
    {kCheckUncountedLine, "uncounted-line", kSeverityWarning,
     "a line ending in \"{\", whose line end ravelo skips", kExampleText,
     {RAVELO_TOPIC "open {\n" RAVELO_TOPIC, 1}, {RAVELO_TOPIC "open { \n" RAVELO_TOPIC, 1},
     describe_uncounted_line},
    {kCheckControlCharacter, "control-character", kSeverityWarning,
     "a control character in a topic name", kExampleText, {"{{ Ma\tin, 1, 1, 0}\ntext\n", 1},
     {"{{ Main, 1, 1, 0}\nte\txt\n", 1}, describe_control_character},
};
#undef RAVELO_TOPIC

static_assert(sizeof kChecks / sizeof kChecks[0] == kCheckCount, "one record per check");

constexpr bool checks_in_order() {
  for (int i = 0; i < kCheckCount; ++i) {
    if (kChecks[i].id != i) return false;
  }
  return true;
}
static_assert(checks_in_order(), "the records stand in the order of CheckId");

}  // namespace

int utf8_sequence_length(const uint8_t* p, const uint8_t* end) {
  const uint8_t c = p[0];
  int length;
  uint8_t low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (end - p < length || p[1] < low || p[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return length;
}

const CheckInfo& check_info(CheckId check) { return kChecks[check < kCheckCount ? check : 0]; }

const char* check_name(CheckId check) { return check < kCheckCount ? kChecks[check].name : ""; }

int find_warning(const char* name) {
  for (const CheckInfo& info : kChecks) {
    if (info.severity == kSeverityWarning && std::strcmp(name, info.name) == 0) return info.id;
  }
  return -1;
}

namespace {

// Measures the lines of the text in one pass: their count, the longest,
// which kinds of line there are (line_leads) and the first byte above 127.
// Where the processor has SSE2 the text goes 32 bytes at a time, and the
// same two loads give the mask of the line feeds and that of the high
// bytes. The line starts themselves wait for fill_line_starts.
void measure_lines(FileCheck* check) {
  const uint8_t* const text = check->text;
  const uint32_t size = check->size;
  uint32_t count = 1;
  uint32_t line_start = 0;
  uint32_t widest = 0;
  uint32_t first_high = size;
  uint8_t leads = size > 0 ? line_lead(text, 0, size) : 0;
  const auto line_feed_at = [&](uint32_t at) {
    widest = std::max(widest, at - line_start);
    line_start = at + 1;
    ++count;
    if (line_start < size) leads |= line_lead(text, line_start, size);
  };
  uint32_t i = 0;
#if defined(__SSE2__)
  for (; i + 32 <= size; i += 32) {
    const __m128i* block = reinterpret_cast<const __m128i*>(text + i);
    const __m128i low = _mm_loadu_si128(block);
    const __m128i high = _mm_loadu_si128(block + 1);
    if (first_high == size) {
      const auto above = static_cast<uint32_t>(_mm_movemask_epi8(low)) |
                         static_cast<uint32_t>(_mm_movemask_epi8(high)) << 16;
      if (above != 0) first_high = i + static_cast<uint32_t>(std::countr_zero(above));
    }
    uint32_t feeds = line_feed_mask(low, high);
    for (; feeds != 0; feeds &= feeds - 1) line_feed_at(i + static_cast<uint32_t>(std::countr_zero(feeds)));
  }
#endif
  for (; i < size; ++i) {
    if (first_high == size && text[i] >= 0x80) first_high = i;
    if (text[i] == '\n') line_feed_at(i);
  }
  check->line_count = count;
  check->widest_line = std::max(widest, size - line_start);
  check->first_high_byte = first_high;
  check->line_leads = leads;
  check->line_starts_filled = false;
}

}  // namespace

void begin_check(FileCheck* check, const uint8_t* text, uint32_t size) {
  check->text = text;
  check->size = size;
  check->scanned = false;
  check->scan_result = kScanDone;
  check->record_count = 0;
  check->header_count = 0;
  check->finding_count = 0;
  check->line_width = kDefaultLineWidth;
  measure_lines(check);
}

void add_file_finding(FileCheck* check, CheckId check_id) {
  add(check, check_id, 0);
}

void check_help_text(FileCheck* check) {
  if (check->size > kMaxHelpFileSize) {
    add(check, kCheckFileTooLarge, kMaxHelpFileSize);
    return;
  }
  if (check->size == 0) {
    add(check, kCheckEmptyFile, 0);
    return;
  }
  // A file in a wide encoding gives that error alone: its NULs, bytes and
  // lines are not the text's own.
  const bool wide = check_utf16(check);
  ScanObserver observer = {check, on_header, on_uncounted_line_feed, on_table_full, nullptr};
  check->scan_result = scan_help_text(check->text, static_cast<uint16_t>(check->size),
                                      check->table, &check->record_count, &observer);
  check->scanned = true;

  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (parsed(*check, i)) {
      check_parsed_header(check, i);
    } else {
      check_header_error(check, i);
    }
  }
  // Without topics a line end left uncounted changes no record.
  if (check->header_count == 0) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < check->finding_count; ++i) {
      if (check->findings[i].check != kCheckUncountedLine) check->findings[kept++] = check->findings[i];
    }
    check->finding_count = kept;
  }
  check_menus(check);
  if (wide || check->scan_result != kScanDone) return;
  if (check->header_count == 0) add(check, kCheckNoTopics, 0);
  check_utf8(check);
  check_bom(check);
  check_latin1(check);
  check_nul(check);
  check_eof_marker(check);
  check_conflict_markers(check);
  check_one_brace_headers(check);
  check_topic_sizes(check);
  check_line_widths(check);
}

void check_index(FileCheck* check, const uint8_t* index, uint32_t index_size) {
  if (!check->scanned || check->scan_result != kScanDone) return;
  const IndexComparison comparison = compare_index(check->table, check->record_count, index, index_size);
  if (comparison.state == kIndexUpToDate) return;
  // Pointed at the first topic whose record differs or is missing; records
  // past the last topic, at the end of the text.
  uint32_t at = comparison.state != kIndexRecordsGone ? record_offset(record(*check, comparison.first))
                                                      : check->size - 1;
  add(check, kCheckIndexOutOfDate, at, comparison.first, 0,
      static_cast<int32_t>(index_size));
}

namespace {

bool finding_before(const Finding& a, const Finding& b) {
  if (a.sort_at != b.sort_at) return a.sort_at < b.sort_at;
  return a.sequence < b.sequence;
}

// The other half of the merge sort below: static, as a sort that allocates
// would bring the allocator into every run.
Finding g_sort_buffer[kMaxFindings];

}  // namespace

// A stable merge sort, bottom up: findings in the same place and of the
// same sequence keep the order they stand in.
void sort_findings(FileCheck* check) {
  const uint32_t n = check->finding_count;
  Finding* from = check->findings;
  Finding* to = g_sort_buffer;
  for (uint32_t width = 1; width < n; width *= 2) {
    for (uint32_t low = 0; low < n; low += 2 * width) {
      const uint32_t middle = std::min(low + width, n), high = std::min(low + 2 * width, n);
      uint32_t left = low, right = middle, out = low;
      while (left < middle && right < high) {
        to[out++] = finding_before(from[right], from[left]) ? from[right++] : from[left++];
      }
      while (left < middle) to[out++] = from[left++];
      while (right < high) to[out++] = from[right++];
    }
    std::swap(from, to);
  }
  if (from != check->findings) std::memcpy(check->findings, from, n * sizeof(Finding));
}

void locate(const FileCheck& check, uint32_t at, uint32_t* line, uint32_t* column) {
  // The last line start at or before the position.
  const uint32_t* starts = check.line_starts;
  const uint32_t* after = std::upper_bound(starts, starts + check.line_count, at);
  const uint32_t index = static_cast<uint32_t>(after - starts) - 1;
  *line = index + 1;
  *column = at - starts[index] + 1;
}

void describe_finding(const FileCheck& check, const Finding& f, const char* index_name, char* out,
                      size_t out_size) {
  out[0] = '\0';
  if (f.check < kCheckCount) kChecks[f.check].describe(check, f, index_name, out, out_size);
}
