#include "compiler/sort_topics.h"

#include <cstring>

#include "index/index_record.h"

namespace {

// Eight key bytes as one number whose order is the bytes' order, first byte
// most significant (compilers turn this into one load and a byte swap).
inline uint64_t key_word(const uint8_t* p) {
  return static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
         static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
         static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
         static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
}

// True when the 18-byte key of left is greater than that of right: the
// first byte in which they differ decides, each an unsigned value. Eight
// bytes are compared at a time.
inline bool key_greater(const uint8_t* left, const uint8_t* right) {
  static_assert(kSortKeyLength == 18, "the key is two words and two bytes");
  uint64_t a = key_word(left);
  uint64_t b = key_word(right);
  if (a != b) return a > b;
  a = key_word(left + 8);
  b = key_word(right + 8);
  if (a != b) return a > b;
  return (left[16] << 8 | left[17]) > (right[16] << 8 | right[17]);
}

}  // namespace

void sort_topics(int16_t record_count, uint8_t* table) {
  if (record_count > kMaxRecords) record_count = kMaxRecords;
  // An insertion sort: the records before i are in order, and record i
  // goes behind the last of them whose key is not greater than its own
  // (found by halving), so records with equal keys keep their order. A
  // record not smaller than the one before it stays, after one comparison:
  // a table already in order costs one per record. The sort runs on every
  // compile.
  uint8_t moving[kRecordSize];
  for (int16_t i = 1; i < record_count; ++i) {
    const uint8_t* record = record_at(table, static_cast<uint16_t>(i));
    if (!key_greater(record - kRecordSize, record)) continue;
    uint16_t low = 0;  // the place lies in [low, high]
    uint16_t high = static_cast<uint16_t>(i - 1);
    while (low < high) {
      const uint16_t middle = static_cast<uint16_t>((low + high) / 2);
      if (key_greater(record_at(table, middle), record)) {
        high = middle;
      } else {
        low = static_cast<uint16_t>(middle + 1);
      }
    }
    std::memcpy(moving, record, kRecordSize);
    std::memmove(record_at(table, static_cast<uint16_t>(low + 1)), record_at(table, low),
                 static_cast<size_t>(i - low) * kRecordSize);
    std::memcpy(record_at(table, low), moving, kRecordSize);
  }
}
