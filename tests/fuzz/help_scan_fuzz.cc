// Runs the scan over an arbitrary help text and checks its
// records against a plain recount of the same text: where each header
// stands, its line, its length, and the sizes and line counts that follow
// from them, and the header errors it tells. The recount shares only the
// header parser with the scan.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/header_parser.h"
#include "compiler/help_scan.h"
#include "index/index_record.h"

namespace {

uint32_t g_error_headers = 0;
uint32_t g_marks = 0;

void count_header(void*, uint16_t, uint16_t, HeaderError error, const HeaderDetail&) {
  if (error != HeaderParsed) ++g_error_headers;
}
void count_mark(void*) { ++g_marks; }

struct Expected {
  uint8_t bytes[kRecordTableSize];
  uint16_t count;
  uint16_t failed;
  bool too_many;
};

// A straightforward scan: a line feed outside a parsed header counts a
// line, except as the character right after a lone "{".
void recount(const uint8_t* text, uint32_t size, Expected* out) {
  uint8_t numbers[3] = {0, 0, 0};
  uint32_t pos = 0;
  int32_t line = 1;
  out->count = 0;
  out->failed = 0;
  out->too_many = false;
  while (pos < size) {
    uint8_t c = text[pos++];
    if (c == '\n') ++line;
    if (c != '{') continue;
    if (pos == size) break;
    if (text[pos++] != '{') continue;
    uint8_t topic[kTopicLength];
    uint16_t consumed = 0;
    HeaderError error = parse_topic_header(topic, &numbers[0], &numbers[1], &numbers[2],
                                           text + pos, text + size, &consumed);
    if (error != HeaderParsed) ++out->failed;
    pos += consumed;
    if (out->count == kMaxRecords) {
      out->too_many = true;
      return;
    }
    uint8_t* record = record_at(out->bytes, out->count++);
    uint16_t header_length = static_cast<uint16_t>(consumed + 2);
    // Raw bytes at the documented offsets, not the accessors, so that a
    // field misplaced by an accessor shows.
    record[kMenuNumberAt] = numbers[0];
    record[kMenuOrderAt] = numbers[1];
    std::memcpy(record + kTopicAt, topic, kTopicLength);
    record[kNextMenuAt] = numbers[2];
    put_u16(record, kOffsetAt, static_cast<uint16_t>(pos - header_length));
    put_u16(record, kHeaderLengthAt, header_length);
    put_u16(record, kLineNumberAt, static_cast<uint16_t>(line));
  }
  for (uint16_t i = 0; i < out->count; ++i) {
    uint8_t* record = record_at(out->bytes, i);
    uint32_t start = get_u16(record, kOffsetAt) + get_u16(record, kHeaderLengthAt);
    if (i + 1 < out->count) {
      const uint8_t* next = record_at(out->bytes, static_cast<uint16_t>(i + 1));
      put_u16(record, kSizeAt, static_cast<uint16_t>(get_u16(next, kOffsetAt) - start - 1));
      put_u16(record, kLineCountAt,
              static_cast<uint16_t>(get_u16(next, kLineNumberAt) - get_u16(record, kLineNumberAt)));
    } else {
      put_u16(record, kSizeAt, static_cast<uint16_t>(pos - start));
      put_u16(record, kLineCountAt, static_cast<uint16_t>(line - get_u16(record, kLineNumberAt)));
    }
  }
}

Expected g_expected;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxHelpFileSize) return -1;
  uint8_t* text = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(text, data, size);

  // The table is filled with a pattern so that a field the pass forgets to
  // set shows as a difference.
  static uint8_t table[kRecordTableSize];
  std::memset(table, 0xEE, sizeof table);
  uint16_t count = 0xFFFF;
  g_error_headers = 0;
  g_marks = 0;
  const ScanObserver observer = {nullptr, count_header, nullptr, nullptr, count_mark};
  int result = scan_help_text(text, static_cast<uint16_t>(size), table, &count, &observer);
  // Never more marks than characters, and one at least for any text.
  if (g_marks > size || (size > 0 && g_marks == 0)) std::abort();

  recount(text, static_cast<uint32_t>(size), &g_expected);
  if (g_expected.too_many) {
    if (result != kScanTooManyTopics) std::abort();
  } else {
    if (result != kScanDone || count != g_expected.count) std::abort();
    if (std::memcmp(table, g_expected.bytes, static_cast<size_t>(count) * kRecordSize) != 0)
      std::abort();
    if (g_error_headers != g_expected.failed) std::abort();
  }
  // Nothing past the records is touched.
  for (uint32_t i = static_cast<uint32_t>(g_expected.count) * kRecordSize; i < sizeof table; ++i)
    if (!g_expected.too_many && table[i] != 0xEE) std::abort();
  std::free(text);
  return 0;
}
