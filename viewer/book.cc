/*
 * Turns a help file's index into the order its reader meets the topics in, and answers lookups
 * from that order. open_help_book must run first, since the other functions read the pointers,
 * sorted order and entry menu it stores. menu_entries picks one menu's topics out of the sorted
 * order, and walk_outline recurses through those lists, reporting to the visitor's callbacks.
 * Topic numbers are places in the unsorted index throughout.
 */
#include "viewer/book.h"

#include <algorithm>
#include <cstring>

#include "compiler/sort_topics.h"
#include "index/index_file.h"
#include "platform/cp437.h"

namespace {

const uint8_t* record(const HelpBook& book, uint16_t topic) { return record_at(book.index, topic); }

}  // namespace

void open_help_book(HelpBook* book, const uint8_t* text, uint32_t text_size, const uint8_t* index,
                    uint32_t index_size) {
  book->text = text;
  book->text_size = text_size;
  book->index = index;
  // The division drops an incomplete record at the end, and the cap keeps the count within sorted
  // and the table below.
  const uint32_t count = std::min<uint32_t>(index_size / kRecordSize, kMaxRecords);
  book->topic_count = static_cast<uint16_t>(count);
  // The report's own sort on a copy whose Offset field holds each record's
  // place in the index: the sort key is the first 18 bytes, and the sort
  // keeps equal keys in order, so the order read back is the report's.
  static uint8_t table[kRecordTableSize];
  std::memcpy(table, index, count * kRecordSize);
  // Only the copy loses its offsets; topic_span still reads the real ones from the book's index.
  for (uint16_t i = 0; i < count; ++i) set_record_offset(record_at(table, i), i);
  sort_topics(static_cast<int16_t>(count), table);
  for (uint16_t i = 0; i < count; ++i) book->sorted[i] = record_offset(record_at(table, i));
  book->entry_menu = entry_menu(index, book->topic_count);
}

TopicSpan topic_span(const HelpBook& book, uint16_t topic) {
  const uint8_t* r = record(book, topic);
  const uint32_t offset = record_offset(r);
  const uint32_t start = uint32_t{offset} + record_header_bytes(r);
  // A start exactly at the end is not past it. With 100 bytes of text, start 90 and size 20 give
  // 90 to 100, marked as running past the end.
  if (start > book.text_size) return TopicSpan{book.text_size, book.text_size, kTopicStartsPastEnd};
  const uint32_t end = start + record_size(r);
  if (end > book.text_size) return TopicSpan{start, book.text_size, kTopicRunsPastEnd};
  return TopicSpan{start, end, kTopicSound};
}

// The name points into the index with no terminator, so callers must use length, which is 0 for an
// all-blank name.
const uint8_t* topic_name(const HelpBook& book, uint16_t topic, int* length) {
  const uint8_t* name = record_topic(record(book, topic));
  int n = kTopicLength;
  while (n > 0 && name[n - 1] == ' ') --n;
  *length = n;
  return name;
}

// entries needs room for topic_count values, as one menu may hold every topic.
uint16_t menu_entries(const HelpBook& book, uint8_t menu, uint16_t* entries) {
  uint16_t count = 0;
  for (uint16_t i = 0; i < book.topic_count; ++i) {
    const uint16_t topic = book.sorted[i];
    if (static_cast<uint8_t>(record_menu_number(record(book, topic))) == menu) entries[count++] = topic;
  }
  return count;
}

size_t shown_text(const uint8_t* characters, int count, char* out) {
  size_t used = 0;
  size_t kept = 0;  // the length without trailing blanks
  for (int i = 0; i < count; ++i) {
    used += static_cast<size_t>(cp437_to_utf8(characters[i], out + used));
    // The last byte of a multi-byte UTF-8 character is never a blank, so testing one byte is
    // enough.
    if (out[used - 1] != ' ') kept = used;
  }
  return kept;
}

namespace {

struct OutlineWalk {
  const HelpBook* book;
  const OutlineVisitor* visitor;
  bool menu_shown[256];
  bool reached[kMaxRecords];
};

// The entries of a menu, each with the menu it leads to under it.
void walk_menu(OutlineWalk* o, uint8_t menu, int depth) {
  uint16_t entries[kMaxRecords];
  const uint16_t count = menu_entries(*o->book, menu, entries);
  for (uint16_t i = 0; i < count; ++i) {
    const uint16_t topic = entries[i];
    o->reached[topic] = true;
    o->visitor->topic(o->visitor->context, topic, depth);
    const uint8_t next = static_cast<uint8_t>(record_next_menu(record_at(o->book->index, topic)));
    if (next == 0) continue;
    uint16_t ignored[kMaxRecords];
    if (o->menu_shown[next]) {
      o->visitor->menu_not_shown(o->visitor->context, static_cast<int8_t>(next), false, depth + 1);
    } else if (menu_entries(*o->book, next, ignored) == 0) {
      o->visitor->menu_not_shown(o->visitor->context, static_cast<int8_t>(next), true, depth + 1);
    } else {
      // Marked before descending, so menus that lead back to each other end the recursion.
      o->menu_shown[next] = true;
      walk_menu(o, next, depth + 1);
    }
  }
}

}  // namespace

void walk_outline(const HelpBook& book, const OutlineVisitor& visitor) {
  static OutlineWalk o;
  // The walk's state is static, so marks from an earlier call must be cleared.
  std::memset(&o, 0, sizeof o);
  o.book = &book;
  o.visitor = &visitor;
  // With no entry menu nothing is walked, and every topic is reported as unreached below, in index
  // order.
  if (book.entry_menu >= 0) {
    o.menu_shown[book.entry_menu] = true;
    walk_menu(&o, static_cast<uint8_t>(book.entry_menu), 0);
  }
  bool first = true;
  for (uint16_t topic = 0; topic < book.topic_count; ++topic) {
    if (o.reached[topic]) continue;
    visitor.unreached(visitor.context, topic, first);
    first = false;
  }
}
