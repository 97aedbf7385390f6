// The headers one by one: the errors ravelo reports with their real
// cause, and what ravelo accepts in a header that parsed but stores
// otherwise than written.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checker/checks.h"

namespace {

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

// A name's written length: its characters as the parse took them, the
// blanks before the "," left off (the stored name pads with them anyway).
uint16_t written_name_length(const FileCheck& check, const HeaderSeen& h) {
  const uint8_t* name = check.text + h.offset + 2u + h.detail.name_at;
  uint16_t length = h.detail.name_length;
  while (length > 0 && name[length - 1] == ' ') --length;
  return length;
}

// What ravelo read of a header closed too early, which shows where a ","
// was left out: " (ravelo read the name "A 1", menu number 1 and menu
// order 0)".
void append_reading(const FileCheck& check, const HeaderSeen& h, char* out, size_t out_size) {
  const HeaderDetail& d = h.detail;
  const uint8_t* const lead = check.text + h.offset + 2u;
  std::strncat(out, " (ravelo read the name \"", out_size - std::strlen(out) - 1);
  append_shown(lead + d.name_at, written_name_length(check, h), out, out_size);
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

// A cause plain enough to name instead of what the parse met.
enum PlainCause : uint8_t {
  kCauseNone,
  // "{{" in running text: the text before it on its line, or the "}}"
  // that closes it, shows it is no header; the parse failed in the name,
  // which no "," ended.
  kCauseBracesInText,
  // A "," in the topic name: what follows the name's "," up to the "}" is
  // a word and then the three numbers, so the name went on past the ",".
  kCauseCommaInName,
};

// Whether bytes from..to (not included) are blanks and digits, with a digit.
bool is_number_field(const uint8_t* text, uint32_t from, uint32_t to) {
  bool digit = false;
  for (uint32_t i = from; i < to; ++i) {
    if (text[i] >= '0' && text[i] <= '9') {
      digit = true;
    } else if (text[i] != ' ') {
      return false;
    }
  }
  return digit;
}

// The cause of a broken header, and for a "," in the name what ravelo read
// as the menu number: word_at and word_length.
PlainCause plain_cause(const FileCheck& check, const HeaderSeen& h, uint32_t* word_at,
                       uint32_t* word_length) {
  const HeaderDetail& d = h.detail;
  const uint32_t lead = h.offset + 2u;
  if (lead + d.stop_at >= check.size) return kCauseNone;
  if (d.field == 0) {
    uint32_t line_start = h.offset;
    while (line_start > 0 && check.text[line_start - 1] != '\n') --line_start;
    bool text_before = false;
    for (uint32_t i = line_start; i < h.offset; ++i) text_before |= !is_blank(check.text[i]);
    const uint32_t stop = lead + d.stop_at;
    const bool closed_twice = check.text[stop] == '}' && stop + 1 < check.size && check.text[stop + 1] == '}';
    return text_before || closed_twice ? kCauseBracesInText : kCauseNone;
  }
  if (h.error != NumberExpected || d.field != 1 || d.name_length == kNameCharactersTaken) return kCauseNone;
  // The fields from the menu number's to the "}" on this line.
  uint32_t commas[kNameCharactersTaken];
  int comma_count = 0;
  uint32_t end = lead + d.number_at[0];
  for (; end < check.size && check.text[end] != '}'; ++end) {
    const uint8_t c = check.text[end];
    if (c == '\n' || c == '\r') return kCauseNone;
    if (c == ',') {
      if (comma_count == static_cast<int>(kNameCharactersTaken)) return kCauseNone;
      commas[comma_count++] = end;
    }
  }
  if (end == check.size || comma_count < 3) return kCauseNone;
  if (!is_number_field(check.text, commas[comma_count - 3] + 1, commas[comma_count - 2]) ||
      !is_number_field(check.text, commas[comma_count - 2] + 1, commas[comma_count - 1]) ||
      !is_number_field(check.text, commas[comma_count - 1] + 1, end)) {
    return kCauseNone;
  }
  *word_at = lead + d.number_at[0];
  uint32_t word_end = commas[0];
  while (word_end > *word_at && check.text[word_end - 1] == ' ') --word_end;
  *word_length = word_end - *word_at;
  return kCauseCommaInName;
}

// Where a broken header's error points: at the "{{" in running text, at the
// "," in a topic name, else where error_position says.
uint32_t finding_position(const FileCheck& check, const HeaderSeen& h) {
  uint32_t word_at = 0, word_length = 0;
  switch (plain_cause(check, h, &word_at, &word_length)) {
    case kCauseBracesInText:
      return h.offset;
    case kCauseCommaInName:
      return h.offset + 2u + h.detail.name_at + h.detail.name_length;
    case kCauseNone:
      break;
  }
  return error_position(h, check.size);
}

}  // namespace

// Each broken header, in the order of the headers, with the kind of error
// ravelo gives it: the records of new-line-encountered and number-expected
// have no run of their own.
void run_header_errors(FileCheck* check) {
  for (uint16_t i = 0; i < check->header_count; ++i) {
    const HeaderSeen& h = check->headers[i];
    if (h.error == HeaderParsed) continue;
    CheckId id = h.error == IncompleteDescription ? kCheckIncompleteDescription
                 : h.error == NewLineEncountered  ? kCheckNewLineEncountered
                                                  : kCheckNumberExpected;
    add(check, id, finding_position(*check, h), i);
  }
}

void describe_header_error(const FileCheck& check, const Finding& f, const char*, char* out,
                           size_t out_size) {
  const HeaderSeen& h = check.headers[f.record];
  const HeaderDetail& d = h.detail;
  const uint32_t lead = h.offset + 2u;
  const char* kind = header_error_words(h.error);
  const char* field = kFieldNames[d.field];
  const bool at_end = lead + d.stop_at >= check.size;
  const uint8_t c = at_end ? 0 : check.text[lead + d.stop_at];
  const int digits = d.field > 0 ? d.digit_count[d.field - 1] : 0;
  uint32_t word_at = 0, word_length = 0;
  const PlainCause cause = plain_cause(check, h, &word_at, &word_length);
  if (at_end) {
    std::snprintf(out, out_size, "%s: the header is still open at the end of the file", kind);
  } else if (cause == kCauseBracesInText) {
    std::snprintf(out, out_size,
                  "%s: two \"{\" open a topic header; in running text write \"{ {\" instead, "
                  "which ravelo takes as text",
                  kind);
  } else if (cause == kCauseCommaInName) {
    std::snprintf(out, out_size, "%s: a topic name cannot hold a \",\"; ravelo read \"", kind);
    append_shown(check.text + word_at, word_length, out, out_size);
    std::strncat(out, "\" as the menu number", out_size - std::strlen(out) - 1);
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

void run_lead_character(FileCheck* check) {
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    const uint32_t lead = check->headers[i].offset + 2u;
    if (!is_blank(check->text[lead])) add(check, kCheckLeadCharacter, lead, i);
  }
}

void describe_lead_character(const FileCheck& check, const Finding& f, const char*, char* out,
                             size_t out_size) {
  message_with_topic(check, f,
                     "the character after \"{{\" is not examined: this topic is stored as ", "",
                     out, out_size);
}

// The numbers as written: above 255 (number-too-large), or 128 to 255,
// which the stored signed byte reads as negative (negative-number). Each
// finding's value is its field, 1 to 3.
void run_number_too_large(FileCheck* check) {
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    for (int field = 0; field < 3; ++field) {
      if (check->headers[i].detail.number_value[field] > 255) {
        add(check, kCheckNumberTooLarge, number_position(*check, i, field), i, 0, field + 1);
      }
    }
  }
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

void run_negative_number(FileCheck* check) {
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    for (int field = 0; field < 3; ++field) {
      const uint32_t value = check->headers[i].detail.number_value[field];
      if (value >= 128 && value <= 255) {
        add(check, kCheckNegativeNumber, number_position(*check, i, field), i, 0, field + 1);
      }
    }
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

// The first control character among the name's stored characters (those
// past the 15th reach no index).
void run_control_character(FileCheck* check) {
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (!parsed(*check, i)) continue;
    const HeaderDetail& d = check->headers[i].detail;
    const uint32_t name = name_position(*check, i);
    const uint16_t stored = std::min<uint16_t>(d.name_length, kTopicLength);
    for (uint16_t k = 0; k < stored; ++k) {
      const uint8_t c = check->text[name + k];
      if (c < 0x20 || c == 0x7F) {
        add(check, kCheckControlCharacter, name + k, i, 0, c);
        break;
      }
    }
  }
}

void describe_control_character(const FileCheck&, const Finding& f, const char*, char* out,
                                size_t out_size) {
  const uint8_t c = static_cast<uint8_t>(f.value);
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

// At the first character past the 15 that the record keeps.
void run_long_name(FileCheck* check) {
  for (uint16_t i = 0; i < check->header_count; ++i) {
    if (parsed(*check, i) && written_name_length(*check, check->headers[i]) > kTopicLength) {
      add(check, kCheckLongName, name_position(*check, i) + kTopicLength, i);
    }
  }
}

void describe_long_name(const FileCheck& check, const Finding& f, const char*, char* out,
                        size_t out_size) {
  std::snprintf(out, out_size, "the topic name \"");
  append_shown(check.text + name_position(check, f.record),
               written_name_length(check, check.headers[f.record]), out, out_size);
  const size_t used = std::strlen(out);
  std::snprintf(out + used, out_size - used,
                "\" is longer than the %u characters the index holds: the menus show ",
                unsigned{kTopicLength});
  append_topic(record(check, f.record), out, out_size);
}
