#include "compiler/help_scan.h"

#include "index/index_record.h"

#include <cstddef>
#include <cstring>

namespace {

// Fills Menu number, Menu order, Topic, Next menu, Offset (consumed count
// less header length), Header length and Line number of one record.
void fill_index_record(uint16_t line_number, uint32_t consumed_count, uint16_t header_length,
                       const uint8_t* topic, uint8_t* record, uint8_t menu_number,
                       uint8_t menu_order, uint8_t next_menu) {
  set_record_menu_number(record, menu_number);
  set_record_menu_order(record, menu_order);
  set_record_topic(record, topic);
  set_record_next_menu(record, next_menu);
  set_record_offset(record, static_cast<uint16_t>(consumed_count - header_length));
  set_record_header_length(record, header_length);
  set_record_line_number(record, line_number);
}

// Sets Size and Line count of every record from the one after it, and of
// the last one from the end of the text, in 16-bit arithmetic: each result
// is stored as its low 16 bits.
void complete_index_records(uint16_t final_line_number, uint16_t record_count, uint8_t* table,
                            uint32_t final_consumed_count) {
  if (record_count == 0) return;
  for (uint16_t i = 0; i + 1 < record_count; ++i) {
    uint8_t* record = record_at(table, i);
    const uint8_t* next = record_at(table, static_cast<uint16_t>(i + 1));
    set_record_size(record, static_cast<uint16_t>(record_offset(next) - record_offset(record) -
                                                  record_header_bytes(record) - 1));
    set_record_line_count(record,
                          static_cast<uint16_t>(record_line_number(next) - record_line_number(record)));
  }
  uint8_t* last = record_at(table, static_cast<uint16_t>(record_count - 1));
  set_record_size(last, static_cast<uint16_t>(final_consumed_count - record_offset(last) -
                                              record_header_bytes(last)));
  set_record_line_count(last, static_cast<uint16_t>(final_line_number - record_line_number(last)));
}

// The progress marks: one when the scan begins, and one more each time
// another step of bytes has been consumed, written before the next
// character is examined.
struct ProgressMarks {
  uint32_t step;
  uint32_t next;  // the consumed count at which the next mark is due
};

void tell_progress(ProgressMarks* progress, uint32_t consumed, const ScanObserver* observer) {
  while (consumed >= progress->next) {
    observer->progress_mark(observer->context);
    progress->next += progress->step;
  }
}

}  // namespace

ScanResult scan_help_text(const uint8_t* text, uint16_t size, uint8_t* table, uint16_t* record_count,
                          const ScanObserver* observer) {
  static const ScanObserver kNoObserver = {nullptr, nullptr, nullptr, nullptr, nullptr};
  const ScanObserver* o = observer != nullptr ? observer : &kNoObserver;
  const uint8_t* const end = text + size;
  uint16_t count = 0;
  uint16_t line = 1;
  uint8_t topic[kTopicLength];
  for (uint8_t& c : topic) c = ' ';
  // Only a header that parses sets these; a first header that fails gets 0.
  uint8_t menu_number = 0, menu_order = 0, next_menu = 0;

  // A text shorter than the dots still gets one mark per character.
  ProgressMarks progress{size / kProgressDots != 0 ? size / kProgressDots : 1u, 0};
  const bool marks = o->progress_mark != nullptr;

  // The consumed count is p - text throughout.
  const uint8_t* p = text;
  ScanResult result = kScanDone;
  while (p < end) {
    // No mark falls due before the next one's position, so the stretch up
    // to it (or to the end) is searched for its first "{" at once, and its
    // line feeds are counted, as one character at a time would (in 16 bits:
    // the count wraps as a step-by-step one does).
    const uint8_t* stop = end;
    if (marks) {
      tell_progress(&progress, static_cast<uint32_t>(p - text), o);
      if (progress.next < size) stop = text + progress.next;
    }
    const void* found = std::memchr(p, '{', static_cast<size_t>(stop - p));
    const uint8_t* brace = found != nullptr ? static_cast<const uint8_t*>(found) : stop;
    for (const uint8_t* q = p; (found = std::memchr(q, '\n', static_cast<size_t>(brace - q))) != nullptr;) {
      ++line;
      q = static_cast<const uint8_t*>(found) + 1;
    }
    p = brace;
    if (p == stop) continue;
    ++p;  // the "{"
    if (p == end) break;
    // The character after a single "{" is consumed unexamined.
    uint8_t c = *p++;
    if (c != '{') {
      if (c == '\n' && o->uncounted_line_feed != nullptr) {
        o->uncounted_line_feed(o->context, static_cast<uint16_t>(p - 1 - text));
      }
      continue;
    }

    const uint16_t offset = static_cast<uint16_t>(p - 2 - text);
    if (count == kMaxRecords) {
      if (o->table_full != nullptr) o->table_full(o->context, offset, line);
      result = kScanTooManyTopics;
      break;
    }
    uint16_t length = 0;
    HeaderDetail detail;
    HeaderError error =
        parse_topic_header(topic, &menu_number, &menu_order, &next_menu, p, end, &length, &detail);
    if (o->header != nullptr) o->header(o->context, offset, line, error, detail);
    // The lead character of a header that parsed is passed over unseen.
    if (error == HeaderParsed && *p == '\n' && o->uncounted_line_feed != nullptr) {
      o->uncounted_line_feed(o->context, static_cast<uint16_t>(offset + 2));
    }
    p += length;
    fill_index_record(line, static_cast<uint32_t>(p - text), static_cast<uint16_t>(length + 2), topic,
                      record_at(table, count), menu_number, menu_order, next_menu);
    ++count;
  }
  if (result == kScanDone) complete_index_records(line, count, table, static_cast<uint32_t>(p - text));
  *record_count = count;
  return result;
}
