#include "checker/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler/index_name.h"
#include "index/index_file.h"
#include "platform/cp437.h"

namespace {

constexpr const char* kCheckNames[kCheckCount] = {
    "incomplete-description",
    "new-line-encountered",
    "number-expected",
    "file-too-large",
    "empty-file",
    "too-many-topics",
    "reserved-name",
    "own-index",
    "index-out-of-date",
    "lead-character",
    "number-too-large",
    "negative-number",
    "empty-menu",
    "unreachable-menu",
    "duplicate-order",
    "duplicate-name",
    "utf8",
    "uncounted-line",
    "control-character",
};

constexpr const char* kFieldNames[4] = {"topic name", "menu number", "menu order", "next menu"};

Finding* add(FileCheck* check, CheckId id, Severity severity, uint32_t at, uint16_t record = 0,
             uint16_t other = 0, int32_t value = 0) {
  if (check->finding_count == kMaxFindings) return nullptr;
  Finding* f = &check->findings[check->finding_count];
  *f = Finding{at, at, check->finding_count, id, severity, record, other, value};
  ++check->finding_count;
  return f;
}

// A warning with its note: the note stands right after the warning.
void add_pair(FileCheck* check, CheckId id, uint32_t at, uint32_t note_at, uint16_t record,
              uint16_t other) {
  if (add(check, id, kSeverityWarning, at, record, other) == nullptr) return;
  if (Finding* note = add(check, id, kSeverityNote, note_at, record, other)) note->sort_at = at;
}

void on_header(void* context, uint16_t offset, uint16_t line, HeaderError error,
               const HeaderDetail& detail) {
  FileCheck* check = static_cast<FileCheck*>(context);
  if (check->header_count == kMaxRecords) return;
  check->headers[check->header_count++] = HeaderSeen{offset, line, error, detail};
}

void on_uncounted_line_feed(void* context, uint16_t offset) {
  // Pointed at the "{" that ends the line.
  add(static_cast<FileCheck*>(context), kCheckUncountedLine, kSeverityWarning,
      static_cast<uint32_t>(offset - 1));
}

void on_table_full(void* context, uint16_t offset, uint16_t) {
  add(static_cast<FileCheck*>(context), kCheckTooManyTopics, kSeverityError, offset);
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
  add(check, id, kSeverityError, error_position(h, check->size), index);
}

bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void check_parsed_header(FileCheck* check, uint16_t index) {
  const HeaderSeen& h = check->headers[index];
  const HeaderDetail& d = h.detail;
  const uint32_t lead = h.offset + 2u;
  if (!is_blank(check->text[lead])) add(check, kCheckLeadCharacter, kSeverityWarning, lead, index);
  for (int field = 0; field < 3; ++field) {
    uint32_t value = d.number_value[field];
    uint32_t at = lead + d.number_at[field];
    if (value > 255) {
      add(check, kCheckNumberTooLarge, kSeverityWarning, at, index, 0, field + 1);
    } else if (value >= 128) {
      add(check, kCheckNegativeNumber, kSeverityWarning, at, index, 0, field + 1);
    }
  }
  const uint16_t stored = std::min<uint16_t>(d.name_length, kTopicLength);
  for (uint16_t i = 0; i < stored; ++i) {
    uint8_t c = check->text[lead + d.name_at + i];
    if (c < 0x20 || c == 0x7F) {
      add(check, kCheckControlCharacter, kSeverityWarning, lead + d.name_at + i, index, 0, c);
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
  const int entry = entry_menu(check->table, check->record_count);
  for (uint16_t i = 0; i < n; ++i) {
    if (!parsed(*check, i)) continue;
    const uint8_t* r = record(*check, i);
    bool first_of_menu = true, has_next_menu = r[kNextMenuAt] == 0, reached = false;
    int same_order = -1, same_name = -1;
    for (uint16_t j = 0; j < n; ++j) {
      if (!parsed(*check, j)) continue;
      const uint8_t* o = record(*check, j);
      if (o[kMenuNumberAt] == r[kNextMenuAt]) has_next_menu = true;
      // A next menu of 0 is none, so it leads to no menu 0.
      if (o[kNextMenuAt] != 0 && o[kNextMenuAt] == r[kMenuNumberAt]) reached = true;
      if (j >= i || o[kMenuNumberAt] != r[kMenuNumberAt]) continue;
      first_of_menu = false;
      if (same_order < 0 && o[kMenuOrderAt] == r[kMenuOrderAt]) same_order = j;
      if (same_name < 0 && std::memcmp(o + kTopicAt, r + kTopicAt, kTopicLength) == 0) {
        same_name = j;
      }
    }
    if (!has_next_menu) {
      add(check, kCheckEmptyMenu, kSeverityWarning, number_position(*check, i, 2), i);
    }
    if (first_of_menu && !reached && r[kMenuNumberAt] != entry) {
      add(check, kCheckUnreachableMenu, kSeverityWarning, number_position(*check, i, 0), i);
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
  for (const uint8_t* p = text; p < end;) {
    if (*p == '\n') {
      line_counted = false;
      ++p;
      continue;
    }
    if (*p < 0x80) {
      ++p;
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
    add(check, kCheckUtf8, kSeverityWarning, static_cast<uint32_t>(first), 0, 0, lines);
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
  while (length > 0 && r[kTopicAt + length - 1] == ' ') --length;
  std::strncat(out, "\"", out_size - std::strlen(out) - 1);
  append_shown(r + kTopicAt, length, out, out_size);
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

const char* check_name(CheckId check) { return check < kCheckCount ? kCheckNames[check] : ""; }

int find_warning(const char* name) {
  for (int i = kFirstWarning; i < kCheckCount; ++i) {
    if (std::strcmp(name, kCheckNames[i]) == 0) return i;
  }
  return -1;
}

void begin_check(FileCheck* check, const uint8_t* text, uint32_t size) {
  check->text = text;
  check->size = size;
  check->scanned = false;
  check->scan_result = kScanDone;
  check->record_count = 0;
  check->header_count = 0;
  check->finding_count = 0;
  check->line_count = 1;
  check->line_starts[0] = 0;
  for (uint32_t i = 0; i < size; ++i) {
    if (text[i] == '\n') check->line_starts[check->line_count++] = i + 1;
  }
}

void add_file_finding(FileCheck* check, CheckId check_id) {
  add(check, check_id, kSeverityError, 0);
}

void check_help_text(FileCheck* check) {
  if (check->size > kMaxHelpFileSize) {
    add(check, kCheckFileTooLarge, kSeverityError, kMaxHelpFileSize);
    return;
  }
  if (check->size == 0) {
    add(check, kCheckEmptyFile, kSeverityError, 0);
    return;
  }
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
  check_utf8(check);
}

void check_index(FileCheck* check, const uint8_t* index, uint32_t index_size) {
  if (!check->scanned || check->scan_result != kScanDone) return;
  const IndexComparison comparison = compare_index(check->table, check->record_count, index, index_size);
  if (comparison.state == kIndexUpToDate) return;
  // Pointed at the first topic whose record differs or is missing; records
  // past the last topic, at the end of the text.
  uint32_t at = comparison.state != kIndexRecordsGone ? record_offset(record(*check, comparison.first))
                                                      : check->size - 1;
  add(check, kCheckIndexOutOfDate, kSeverityError, at, comparison.first, 0,
      static_cast<int32_t>(index_size));
}

void sort_findings(FileCheck* check) {
  std::stable_sort(check->findings, check->findings + check->finding_count,
                   [](const Finding& a, const Finding& b) {
                     if (a.sort_at != b.sort_at) return a.sort_at < b.sort_at;
                     return a.sequence < b.sequence;
                   });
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
  const uint8_t* r = f.record < check.record_count ? record(check, f.record) : nullptr;
  switch (f.check) {
    case kCheckIncompleteDescription:
    case kCheckNewLineEncountered:
    case kCheckNumberExpected:
      describe_header_error(check, f, out, out_size);
      break;
    case kCheckFileTooLarge:
      std::snprintf(out, out_size,
                    "the help file is larger than 65,535 bytes, the most ravelo handles; this is "
                    "the first byte past the limit");
      break;
    case kCheckEmptyFile:
      std::snprintf(out, out_size, "the help file is empty, and ravelo refuses it");
      break;
    case kCheckTooManyTopics:
      std::snprintf(out, out_size,
                    "too many topics: this is the 251st header, and an index holds at most 250; "
                    "ravelo stops here and writes no index");
      break;
    case kCheckReservedName:
      std::snprintf(out, out_size,
                    "ravelo refuses to compile the help system's own help file (a name holding "
                    "\"%s\")",
                    kReservedName);
      break;
    case kCheckOwnIndex:
      std::snprintf(out, out_size,
                    "the help file is its own index file \"%s\"; ravelo refuses to compile it",
                    index_name);
      break;
    case kCheckIndexOutOfDate: {
      const char* why = f.record < check.record_count
                            ? (f.record * uint32_t{kRecordSize} + kRecordSize <= static_cast<uint32_t>(f.value)
                                   ? "its record for this topic differs"
                                   : "it has no record for this topic")
                            : "it holds records for topics that are gone";
      std::snprintf(out, out_size, "%s is out of date: run ravelo (%s)", index_name, why);
      break;
    }
    case kCheckLeadCharacter:
      std::snprintf(out, out_size,
                    "the character after \"{{\" is not examined: this topic is stored as ");
      append_topic(r, out, out_size);
      break;
    case kCheckNumberTooLarge: {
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
      break;
    }
    case kCheckNegativeNumber: {
      const HeaderSeen& h = check.headers[f.record];
      const uint32_t value = h.detail.number_value[f.value - 1];
      std::snprintf(out, out_size,
                    "%s %u reads as %d: the index and the report hold numbers as signed bytes, "
                    "-128 to 127",
                    kFieldNames[f.value], value, static_cast<int8_t>(value));
      break;
    }
    case kCheckEmptyMenu:
      std::snprintf(out, out_size, "next menu %d has no topics: no topic has menu number %d",
                    get_i8(r, kNextMenuAt), get_i8(r, kNextMenuAt));
      break;
    case kCheckUnreachableMenu:
      if (r[kMenuNumberAt] == 0) {
        std::snprintf(out, out_size,
                      "menu 0 is not reached: a next menu of 0 leads nowhere, and it is not the "
                      "entry menu");
      } else {
        std::snprintf(out, out_size,
                      "menu %d is not reached: no topic has it as its next menu, and it is not "
                      "the entry menu",
                      get_i8(r, kMenuNumberAt));
      }
      break;
    case kCheckDuplicateOrder: {
      if (f.severity == kSeverityNote) {
        std::snprintf(out, out_size, "menu %d, order %d first given here", get_i8(r, kMenuNumberAt),
                      get_i8(r, kMenuOrderAt));
      } else {
        uint32_t line, column;
        locate(check, number_position(check, f.other, 1), &line, &column);
        std::snprintf(out, out_size,
                      "menu %d, order %d is also given on line %u: the viewer's order of the two "
                      "is left to their names",
                      get_i8(r, kMenuNumberAt), get_i8(r, kMenuOrderAt), line);
      }
      break;
    }
    case kCheckDuplicateName: {
      const uint8_t* o = record(check, f.other);
      const bool same = same_written_name(check, f.record, f.other);
      if (f.severity == kSeverityNote) {
        std::snprintf(out, out_size, same ? "the first topic named " : "the first topic stored as ");
        append_topic(o, out, out_size);
        break;
      }
      uint32_t line, column;
      locate(check, name_position(check, f.other), &line, &column);
      if (same) {
        std::snprintf(out, out_size, "two topics of menu %d are named ", get_i8(r, kMenuNumberAt));
        append_topic(r, out, out_size);
        const size_t used = std::strlen(out);
        std::snprintf(out + used, out_size - used, ": this one and the one on line %u", line);
        break;
      }
      std::snprintf(out, out_size, "this topic is stored as ");
      append_topic(r, out, out_size);
      const size_t used = std::strlen(out);
      std::snprintf(out + used, out_size - used,
                    ", like the one on line %u in menu %d: stored names are cut to 15 characters",
                    line, get_i8(r, kMenuNumberAt));
      break;
    }
    case kCheckUtf8:
      std::snprintf(out, out_size,
                    "UTF-8 text on %d line%s: the help viewer shows it as code page 437 "
                    "characters; convert the file with iconv -f UTF-8 -t CP437",
                    f.value, f.value == 1 ? "" : "s");
      break;
    case kCheckUncountedLine: {
      const bool topic_follows = check.header_count > 0 &&
                                 check.headers[check.header_count - 1].offset > f.at;
      std::snprintf(out, out_size,
                    "the line ends in \"{\", and ravelo does not count its line end: %s",
                    topic_follows ? "every later topic's line number is one lower"
                                  : "the last topic's line count is one lower");
      break;
    }
    case kCheckControlCharacter:
      describe_control(static_cast<uint8_t>(f.value), out, out_size);
      break;
    case kCheckCount:
      break;
  }
}
