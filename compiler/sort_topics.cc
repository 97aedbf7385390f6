#include "compiler/sort_topics.h"

#include <cstring>

#include "compiler/index_record.h"

namespace {

// Eight key bytes as one number whose order is the bytes' order, first byte
// most significant (compilers turn this into one load and a byte swap).
inline uint64_t key_word(const uint8_t* p) {
  return static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
         static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
         static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
         static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
}

// True when the 18-byte key of left is greater than that of right, bytes
// compared one after another as unsigned values: the same answer as a
// byte-by-byte comparison, eight bytes at a time. The sort runs on every
// compile, so this keeps its fixed n(n - 1)/2 comparisons cheap.
inline bool key_greater(const uint8_t* left, const uint8_t* right) {
  static_assert(kSortKeyLength == 18, "the key is two words and two bytes");
  uint64_t a = key_word(left);
  uint64_t b = key_word(right);
  if (a != b) return a > b;
  a = key_word(left + 8);
  b = key_word(right + 8);
  if (a != b) return a > b;
  const uint16_t c = static_cast<uint16_t>(left[16] << 8 | left[17]);
  const uint16_t d = static_cast<uint16_t>(right[16] << 8 | right[17]);
  return c > d;
}

// Puts the record that travelled from position from to position to: the
// records between move one place left, as the exchanges on its way did.
void settle(uint8_t* table, uint16_t from, uint16_t to, uint8_t* temporary) {
  if (from == to) return;
  std::memcpy(temporary, record_at(table, from), kRecordSize);
  std::memmove(record_at(table, from), record_at(table, static_cast<uint16_t>(from + 1)),
               static_cast<size_t>(to - from) * kRecordSize);
  std::memcpy(record_at(table, to), temporary, kRecordSize);
}

}  // namespace

void sort_topics(int16_t record_count, uint8_t* table) {
  if (record_count > kMaxRecords) record_count = kMaxRecords;
  // Each pass compares neighbours from the first record up to the pass
  // limit and exchanges them when the left key is the greater, so one
  // record travels right until a key that is not smaller stops it. The
  // exchanges of one such journey are carried out together when it ends,
  // through a temporary record: the comparisons, their order and the
  // resulting table are exactly those of exchanging at every step, without
  // the cost of moving the travelling record at each of them. The sort runs
  // on every compile, reports or not.
  uint8_t temporary[kRecordSize];
  for (int16_t limit = static_cast<int16_t>(record_count - 1); limit >= 1; --limit) {
    uint16_t travelling = 0;  // where the record now travelling started
    for (uint16_t i = 0; i < static_cast<uint16_t>(limit); ++i) {
      // Only a strictly greater key moves on, which keeps the sort stable.
      if (key_greater(record_at(table, travelling), record_at(table, static_cast<uint16_t>(i + 1)))) {
        continue;
      }
      settle(table, travelling, i, temporary);
      travelling = static_cast<uint16_t>(i + 1);
    }
    settle(table, travelling, static_cast<uint16_t>(limit), temporary);
  }
}
