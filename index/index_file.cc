/*
 * Reads an index file and classifies the outcome, compares its bytes with records made from the
 * text, and works out which menus can be reached. The menu functions build on each other:
 * reachable_menus starts from entry_menu, which takes the menu of the record entry_topic finds.
 */
#include "index/index_file.h"

#include <cerrno>
#include <cstring>

#include "platform/files.h"

IndexReadResult read_index_file(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                                ReadFrom from) {
  switch (read_whole_file(name, buffer, capacity, size, from)) {
    case kReadOk:
      // An empty file passes, since 0 is a multiple of the record size.
      return *size % kRecordSize == 0 ? kIndexRead : kIndexNotRecords;
    case kReadTooLarge:
      return kIndexTooLarge;
    case kReadNotRegular:
      return kIndexNotRegular;
    case kReadNotOpened:
      return errno == ENOENT ? kIndexMissing : kIndexUnreadable;
    case kReadFailed:
      break;
  }
  return kIndexUnreadable;
}

IndexComparison compare_index(const uint8_t* table, uint16_t record_count, const uint8_t* index,
                              uint32_t index_size) {
  const uint32_t count = record_count;
  const uint32_t index_count = index_size / kRecordSize;
  if (index_size == count * kRecordSize && std::memcmp(index, table, index_size) == 0) {
    return IndexComparison{kIndexUpToDate, 0};
  }
  uint32_t first = 0;
  while (first < count && first < index_count &&
         std::memcmp(index + first * kRecordSize, record_at(table, static_cast<uint16_t>(first)),
                     kRecordSize) == 0) {
    ++first;
  }
  // With every table record matched, the sizes can differ only because the index is longer.
  // Otherwise a full record at first means a difference: for three records and a matching index of
  // 56 bytes, first is 2 and 3 * 28 = 84 exceeds 56, so the record is missing.
  const IndexState state = first >= count               ? kIndexRecordsGone
                           : (first + 1) * kRecordSize <= index_size ? kIndexRecordDiffers
                                                                     : kIndexRecordMissing;
  return IndexComparison{state, static_cast<uint16_t>(first)};
}

bool record_header_parsed(const uint8_t* record) { return record_header_length(record) != 2; }

int entry_topic(const uint8_t* table, uint16_t record_count) {
  for (uint16_t i = 0; i < record_count; ++i) {
    if (record_header_parsed(record_at(table, i))) return i;
  }
  return -1;
}

int entry_menu(const uint8_t* table, uint16_t record_count) {
  const int topic = entry_topic(table, record_count);
  if (topic < 0) return -1;
  // The cast turns a signed -56 back into 200, which keeps -1 free to mean no entry.
  return static_cast<uint8_t>(record_menu_number(record_at(table, static_cast<uint16_t>(topic))));
}

void reachable_menus(const uint8_t* table, uint16_t record_count, bool reached[256]) {
  for (int m = 0; m < 256; ++m) reached[m] = false;
  const int entry = entry_menu(table, record_count);
  if (entry < 0) return;
  reached[entry] = true;
  // Each pass reaches at least one more menu, or ends: at most 256 passes.
  for (bool more = true; more;) {
    more = false;
    // Record order can cost extra passes: with 1 to 5, 3 to 4, 5 to 3 and entry 1, the first pass
    // reaches 5 and 3, the second 4, and the third ends the loop.
    for (uint16_t i = 0; i < record_count; ++i) {
      const uint8_t* r = record_at(table, i);
      const uint8_t next = static_cast<uint8_t>(record_next_menu(r));
      if (next != 0 && !reached[next] && reached[static_cast<uint8_t>(record_menu_number(r))]) {
        reached[next] = true;
        more = true;
      }
    }
  }
}
