// The layout of the lines and topics: line ends the scan does not count,
// merge conflict markers, headers opened with one brace, topics that show
// nothing, and lines wider than the help window.
#include <algorithm>
#include <cstdio>

#include "checker/checks.h"
#include "checker/text_lines.h"
#include "compiler/header_parser.h"

namespace {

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

bool is_blank_text(const uint8_t* text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!is_blank(text[i])) return false;
  }
  return true;
}

}  // namespace

// The scan finds these, and tells each to its observer. Without topics a
// line end left uncounted changes no record: they are dropped.
void run_uncounted_line(FileCheck* check) {
  if (check->header_count != 0) return;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < check->finding_count; ++i) {
    if (check->findings[i].check != kCheckUncountedLine) check->findings[kept++] = check->findings[i];
  }
  check->finding_count = kept;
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

// The markers a version control system leaves in a file whose merge had a
// conflict: a line of "<<<<<<<", then one of "=======" (after "|||||||"
// lines, in the diff3 style), then one of ">>>>>>>", in that order, as git
// writes them. Each of the lines of a conflict so marked is a finding; a
// line of seven ">" alone is quoting, and seven "=" underline a title.
void run_conflict_marker(FileCheck* check) {
  // Without a line that begins with "<" or ">" there is no conflict.
  if ((check->line_leads & kLeadMarker) == 0) return;
  fill_line_starts(check);
  // The marker lines of the conflict still open, and whether its "=======" came.
  constexpr uint32_t kMaxMarkers = 16;
  uint32_t markers[kMaxMarkers];
  uint32_t marker_count = 0;
  bool open = false, divided = false;
  for (uint32_t l = 0; l < check->line_count; ++l) {
    const uint32_t start = check->line_starts[l];
    // Most lines begin with none of the markers' characters.
    if (start >= check->size) continue;
    const uint8_t first = check->text[start];
    if (first != '<' && first != '>' && first != '=' && first != '|') continue;
    if (marker_line(*check, start, '<', true)) {
      // A conflict begins (again, if one was left without its end).
      open = true;
      divided = false;
      markers[0] = start;
      marker_count = 1;
    } else if (open && !divided && marker_line(*check, start, '|', true)) {
      if (marker_count < kMaxMarkers) markers[marker_count++] = start;
    } else if (open && !divided && marker_line(*check, start, '=', false)) {
      divided = true;
      if (marker_count < kMaxMarkers) markers[marker_count++] = start;
    } else if (open && divided && marker_line(*check, start, '>', true)) {
      for (uint32_t m = 0; m < marker_count; ++m) {
        add(check, kCheckConflictMarker, markers[m], 0, 0, check->text[markers[m]]);
      }
      add(check, kCheckConflictMarker, start, 0, 0, '>');
      open = false;
    }
  }
}

void describe_conflict_marker(const FileCheck&, const Finding& f, const char*, char* out,
                              size_t out_size) {
  const char c = static_cast<char>(f.value);
  std::snprintf(out, out_size,
                "a merge conflict marker \"%c%c%c%c%c%c%c\": of the lines from \"<<<<<<<\" to "
                "\">>>>>>>\", keep the side you want and delete the rest, markers included",
                c, c, c, c, c, c, c);
}

// A line that begins with a single "{" and reads as a header after it: the
// scan passes it over as text, so its topic joins the one before.
void run_one_brace_header(FileCheck* check) {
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

void describe_one_brace_header(const FileCheck&, const Finding& f, const char*, char* out,
                               size_t out_size) {
  std::snprintf(out, out_size,
                "this line reads as a topic header but opens with one \"{\": %s; open the header "
                "with \"{{\"",
                f.value != 0 ? "it stands before the first header, and ravelo passes it over"
                             : "ravelo takes it as text of the topic before");
}

// A topic whose Size is 65,535: the next header follows right after its
// "}".
void run_adjacent_headers(FileCheck* check) {
  for (uint16_t i = 0; i + 1 < check->record_count; ++i) {
    if (parsed(*check, i) && record_size(record(*check, i)) == 0xFFFF) {
      add(check, kCheckAdjacentHeaders, record_offset(record(*check, i + 1)), i);
    }
  }
}

void describe_adjacent_headers(const FileCheck& check, const Finding& f, const char*, char* out,
                               size_t out_size) {
  message_with_topic(check, f, "this header follows the one before with nothing between them: ",
                     " gets the Size 65,535, and the help viewer reads its text to the end of "
                     "the file; write the topic's text between the headers",
                     out, out_size);
}

// A topic that shows nothing: only blanks and line ends, and no menu under
// them. One with Size 65,535 is adjacent-headers'.
void run_empty_topic(FileCheck* check) {
  for (uint16_t i = 0; i < check->record_count; ++i) {
    if (!parsed(*check, i)) continue;
    const uint8_t* r = record(*check, i);
    const uint32_t start = uint32_t{record_offset(r)} + uint32_t{record_header_bytes(r)};
    const uint16_t size = record_size(r);
    if (size == 0xFFFF && i + 1 < check->record_count) continue;
    if (start + size <= check->size && is_blank_text(check->text + start, size) &&
        // A topic leading to a menu with topics shows their entries.
        (record_next_menu(r) == 0 || !menu_has_topics(*check, record_next_menu(r)))) {
      add(check, kCheckEmptyTopic, record_offset(r), i);
    }
  }
}

void describe_empty_topic(const FileCheck& check, const Finding& f, const char*, char* out,
                          size_t out_size) {
  message_with_topic(check, f, "the topic ",
                     " has no text, and the help viewer shows it empty; write its text after the "
                     "header, or remove the header",
                     out, out_size);
}

// Lines of topic text wider than the help window, tabs expanded: one
// warning per line, at the first character past the width. A CR before the
// line feed takes no column.
void run_line_too_wide(FileCheck* check) {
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

void describe_line_too_wide(const FileCheck& check, const Finding& f, const char*, char* out,
                            size_t out_size) {
  std::snprintf(out, out_size,
                "the line is %d columns wide (tabs expanded to %u), and the help window shows "
                "%u; break it before this character",
                f.value, unsigned{kHelpTabWidth}, unsigned{check.line_width});
}
