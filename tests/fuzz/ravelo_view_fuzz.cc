// Reads arbitrary index files against arbitrary help texts through
// ravelo-view's reader, and draws every topic into a screen buffer and
// prints it. The text and the index each lie in a block of exactly their
// size, so that the sanitizers catch any read outside either; every topic's
// span and rows must lie inside the text.
//
// The input: one byte of mode, two of index length, the keys when mode bit
// 1 is set (one byte of count, then that many bytes, each a key: see
// key_of), the index, the text.
// Mode bit 0: the index is the scan's records for the text, with
// the given index bytes laid over them (a stale or damaged index), instead
// of the given bytes alone.
// The keys are typed into the window on every start screen, after the
// fixed ones, and their bytes are also searched for through the book: the
// match before a match and the one after that must be the match again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compiler/help_scan.h"
#include "platform/screen.h"
#include "viewer/view.h"

namespace {

HelpBook g_book;
Viewer g_viewer;
TextRow g_rows[kMaxTopicRows];
uint8_t g_table[kRecordTableSize];

void check_rows(const HelpBook& book, uint16_t topic) {
  const TopicSpan span = topic_span(book, topic);
  if (span.start > span.end || span.end > book.text_size) std::abort();
  const uint32_t count = split_topic_rows(book, span, g_rows, kMaxTopicRows);
  if (count > span.end - span.start + 1) std::abort();
  for (uint32_t i = 0; i < count; ++i) {
    if (g_rows[i].start < span.start || g_rows[i].start + g_rows[i].length > span.end) std::abort();
  }
}

// A key byte: the keys that have no character first, then the byte as the
// character typed (/, n, N, ?, letters of a search string, q).
KeyCode key_of(uint8_t byte) {
  static const KeyCode kNamed[] = {kReturnKey,      kEscapeKey,        {kScanBackspace, 8}, {kScanDown, 0},
                                   {kScanUp, 0},    {kScanPageDown, 0}, {kScanEnd, 0},       {kScanF1, 0}};
  if (byte < sizeof kNamed / sizeof kNamed[0]) return kNamed[byte];
  return KeyCode{0x10, byte};
}

void check_search(const HelpBook& book, const uint8_t* wanted, int length) {
  SearchPlace found{0, -1};
  bool wrapped = false;
  if (!search_book(book, wanted, length, SearchPlace{0, -1}, true, true, &found, &wrapped)) return;
  if (found.place >= book.topic_count || wrapped) std::abort();
  const uint32_t rows = split_topic_rows(book, topic_span(book, book.sorted[found.place]), g_rows, kMaxTopicRows);
  if (found.row < -1 || found.row >= static_cast<int32_t>(rows)) std::abort();
  SearchPlace before{0, -1}, again{0, -1};
  if (!search_book(book, wanted, length, found, false, false, &before, &wrapped)) std::abort();
  if (!search_book(book, wanted, length, before, true, false, &again, &wrapped)) std::abort();
  if (again.place != found.place || again.row != found.row) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return -1;
  const uint8_t mode = data[0];
  size_t index_size = static_cast<size_t>(data[1] | data[2] << 8) % (kRecordTableSize + 1);
  data += 3;
  size -= 3;
  const uint8_t* keys = data;
  size_t key_count = 0;
  if (mode & 2) {
    if (size < 1) return -1;
    key_count = std::min<size_t>(data[0], size - 1);
    keys = data + 1;
    data += 1 + key_count;
    size -= 1 + key_count;
  }
  if (index_size > size) index_size = size;
  const size_t text_size = size - index_size;
  if (text_size > kMaxHelpFileSize) return -1;
  index_size -= index_size % kRecordSize;

  uint8_t* text = static_cast<uint8_t*>(std::malloc(text_size ? text_size : 1));
  if (text_size) std::memcpy(text, data + (size - text_size), text_size);
  size_t records = index_size;
  if ((mode & 1) && text_size > 0) {
    uint16_t count = 0;
    scan_help_text(text, static_cast<uint16_t>(text_size), g_table, &count);
    records = count * size_t{kRecordSize};
    for (size_t i = 0; i < index_size && i < records; ++i) g_table[i] ^= data[i];
  } else {
    std::memcpy(g_table, data, index_size);
  }
  uint8_t* index = static_cast<uint8_t*>(std::malloc(records ? records : 1));
  std::memcpy(index, g_table, records);

  HelpBook* book = &g_book;
  open_help_book(book, text, static_cast<uint32_t>(text_size), index, static_cast<uint32_t>(records));
  if (book->topic_count != records / kRecordSize) std::abort();
  // The menu order holds every topic once.
  static bool seen[kMaxRecords];
  std::memset(seen, 0, sizeof seen);
  for (uint16_t i = 0; i < book->topic_count; ++i) {
    if (book->sorted[i] >= book->topic_count || seen[book->sorted[i]]) std::abort();
    seen[book->sorted[i]] = true;
  }

  static const int kSizes[][2] = {{80, 25}, {40, 10}, {120, 50}, {12, 3}};
  static const KeyCode kKeys[] = {{kScanDown, 0}, {kScanPageDown, 0}, {kScanEnd, 0}, kReturnKey,
                                  {kScanUp, 0},   {kScanHome, 0},     kEscapeKey};
  for (int topic = -1; topic < book->topic_count; ++topic) {
    if (topic >= 0) check_rows(*book, static_cast<uint16_t>(topic));
    const int* s = kSizes[(topic + 1) % 4];
    start_viewer(&g_viewer, book, "Fuzz.txt", topic, 0x17, 0x03, s[0], s[1]);
    draw_viewer(g_viewer, &g_text_screen);
    for (const KeyCode& key : kKeys) {
      if (viewer_key(&g_viewer, key) == kViewQuit) break;
      draw_viewer(g_viewer, &g_text_screen);
    }
    // A quit ends nothing here: the keys after it still act on the window.
    for (size_t i = 0; i < key_count; ++i) {
      viewer_key(&g_viewer, key_of(keys[i]));
      draw_viewer(g_viewer, &g_text_screen);
      const ViewScreen& shown = g_viewer.stack[g_viewer.depth - 1];
      if (shown.found && shown.found_row >= static_cast<int32_t>(g_viewer.text_row_count)) std::abort();
    }
  }
  check_search(*book, keys, static_cast<int>(std::min<size_t>(key_count, kMaxSearchLength)));

  static char out[1 << 22];
  FILE* stream = fmemopen(out, sizeof out, "w");
  print_topics(*book, -1, stream);
  print_outline(*book, stream);
  std::fclose(stream);

  std::free(index);
  std::free(text);
  return 0;
}
