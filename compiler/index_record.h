// One topic's entry in the index file, and the record table that holds them.
//
// The record is kept as its 28 stored bytes, exactly as the help viewer reads
// them: the table is a plain byte block, written to the index file as it
// stands and sorted in place by its first 18 bytes. Fields are read and
// written through the accessors below, which fix the little-endian layout
// whatever the host's byte order is.
#ifndef RAVELO_COMPILER_INDEX_RECORD_H_
#define RAVELO_COMPILER_INDEX_RECORD_H_

#include <cstdint>

enum : uint16_t {
  kRecordSize = 28,
  kMaxRecords = 250,
  kRecordTableSize = kRecordSize * kMaxRecords,  // 7000 bytes
  kTopicLength = 15,
  kSortKeyLength = 18,
};

// Byte offsets of the fields inside one record.
enum : uint16_t {
  kMenuNumberAt = 0,     // signed 8-bit
  kMenuOrderAt = 1,      // signed 8-bit
  kTopicAt = 2,          // 15 characters, no terminator
  kNextMenuAt = 17,      // signed 8-bit
  kOffsetAt = 18,        // unsigned 16-bit
  kHeaderLengthAt = 20,  // signed 16-bit
  kLineNumberAt = 22,    // signed 16-bit
  kLineCountAt = 24,     // signed 16-bit
  kSizeAt = 26,          // unsigned 16-bit
};

// A record is addressed by a pointer to its first byte in the table.
inline uint8_t* record_at(uint8_t* table, uint16_t index) {
  return table + static_cast<uint32_t>(index) * kRecordSize;
}
inline const uint8_t* record_at(const uint8_t* table, uint16_t index) {
  return table + static_cast<uint32_t>(index) * kRecordSize;
}

inline uint16_t get_u16(const uint8_t* record, uint16_t at) {
  return static_cast<uint16_t>(record[at] | (record[at + 1] << 8));
}
inline void put_u16(uint8_t* record, uint16_t at, uint16_t value) {
  record[at] = static_cast<uint8_t>(value & 0xFF);
  record[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline int16_t get_i16(const uint8_t* record, uint16_t at) {
  return static_cast<int16_t>(get_u16(record, at));
}
inline int8_t get_i8(const uint8_t* record, uint16_t at) {
  return static_cast<int8_t>(record[at]);
}

#endif  // RAVELO_COMPILER_INDEX_RECORD_H_
