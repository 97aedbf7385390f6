// One topic's entry in the index file, and the record table that holds them.
//
// The record is kept as its 28 stored bytes, exactly as the help viewer reads
// them: the table is a plain byte block, written to the index file as it
// stands and sorted in place by its first 18 bytes. Fields are read and
// written through the accessors below, which fix the little-endian layout
// whatever the host's byte order is.
#ifndef RAVELO_INDEX_INDEX_RECORD_H_
#define RAVELO_INDEX_INDEX_RECORD_H_

#include <cstdint>
#include <cstring>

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

// The little-endian byte helpers the field accessors below are made of.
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

// One accessor per field, each with the field's stored type: the writer,
// the printed report, ravelo-check's checks and dump and the previewer all
// read and write a record through these. The report prints the signed fields signed;
// the dump shows the 16-bit ones as their unsigned bit patterns (see
// ravelo(5)), converting the value these give.
inline int8_t record_menu_number(const uint8_t* record) { return get_i8(record, kMenuNumberAt); }
inline int8_t record_menu_order(const uint8_t* record) { return get_i8(record, kMenuOrderAt); }
// The 15 Topic bytes, without a terminator.
inline const uint8_t* record_topic(const uint8_t* record) { return record + kTopicAt; }
inline int8_t record_next_menu(const uint8_t* record) { return get_i8(record, kNextMenuAt); }
inline uint16_t record_offset(const uint8_t* record) { return get_u16(record, kOffsetAt); }
inline int16_t record_header_length(const uint8_t* record) { return get_i16(record, kHeaderLengthAt); }
inline int16_t record_line_number(const uint8_t* record) { return get_i16(record, kLineNumberAt); }
inline int16_t record_line_count(const uint8_t* record) { return get_i16(record, kLineCountAt); }
inline uint16_t record_size(const uint8_t* record) { return get_u16(record, kSizeAt); }
// The header's length as the count of bytes it is, for finding where the
// topic's text begins (Offset plus this): a header of 32,768 bytes or more
// (blanks among its digits) has a Header length that reads as negative.
inline uint16_t record_header_bytes(const uint8_t* record) { return get_u16(record, kHeaderLengthAt); }

// The same fields written; a value is stored as its low 8 or 16 bits.
inline void set_record_menu_number(uint8_t* record, uint8_t value) { record[kMenuNumberAt] = value; }
inline void set_record_menu_order(uint8_t* record, uint8_t value) { record[kMenuOrderAt] = value; }
// Copies 15 bytes from topic.
inline void set_record_topic(uint8_t* record, const uint8_t* topic) {
  std::memcpy(record + kTopicAt, topic, kTopicLength);
}
inline void set_record_next_menu(uint8_t* record, uint8_t value) { record[kNextMenuAt] = value; }
inline void set_record_offset(uint8_t* record, uint16_t value) { put_u16(record, kOffsetAt, value); }
inline void set_record_header_length(uint8_t* record, uint16_t value) {
  put_u16(record, kHeaderLengthAt, value);
}
inline void set_record_line_number(uint8_t* record, uint16_t value) {
  put_u16(record, kLineNumberAt, value);
}
inline void set_record_line_count(uint8_t* record, uint16_t value) {
  put_u16(record, kLineCountAt, value);
}
inline void set_record_size(uint8_t* record, uint16_t value) { put_u16(record, kSizeAt, value); }

#endif  // RAVELO_INDEX_INDEX_RECORD_H_
