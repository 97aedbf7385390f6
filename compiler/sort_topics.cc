#include "compiler/sort_topics.h"

#include <cstring>

#include "compiler/index_record.h"

void sort_topics(int16_t record_count, uint8_t* table) {
  if (record_count > kMaxRecords) record_count = kMaxRecords;
  uint8_t temporary[kRecordSize];
  for (int16_t limit = static_cast<int16_t>(record_count - 1); limit >= 1; --limit) {
    for (int16_t i = 0; i < limit; ++i) {
      uint8_t* left = record_at(table, static_cast<uint16_t>(i));
      uint8_t* right = left + kRecordSize;
      // memcmp compares bytes as unsigned char: 200 sorts after 100.
      // Only a strictly greater key moves, which keeps the sort stable.
      if (std::memcmp(left, right, kSortKeyLength) > 0) {
        std::memcpy(temporary, left, kRecordSize);
        std::memcpy(left, right, kRecordSize);
        std::memcpy(right, temporary, kRecordSize);
      }
    }
  }
}
