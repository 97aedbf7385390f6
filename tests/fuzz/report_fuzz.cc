// Prints the Reference Index report of an arbitrary record table to a memory
// printer, with an arbitrary script of keys waiting, and checks the shape of
// what is printed: whole pages, each with its head, at most 56 lines below
// it, and a cancel only when an Escape was pressed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/reports.h"
#include "index/index_record.h"
#include "platform/console.h"
#include "platform/printer.h"

namespace {

void discard_console(const char*, size_t) {}

const uint8_t* g_keys = nullptr;
size_t g_key_count = 0;
bool g_escape_read = false;

bool script_waiting() { return g_key_count > 0; }

KeyCode script_read() {
  if (g_key_count == 0) return kEscapeKey;
  uint8_t c = *g_keys++;
  --g_key_count;
  if (c == kEscapeKey.char_code) g_escape_read = true;
  return KeyCode{0, c};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return -1;
  // Header: record count (16 bits, any value), number of scripted keys.
  int16_t count = static_cast<int16_t>(data[0] | (data[1] << 8));
  size_t key_count = data[2] % 8;
  uint8_t sorted = data[3] & 1;
  data += 4;
  size -= 4;
  if (key_count > size) key_count = size;
  g_keys = data;
  g_key_count = key_count;
  g_escape_read = false;
  data += key_count;
  size -= key_count;

  uint8_t* table = static_cast<uint8_t*>(std::malloc(kRecordTableSize));
  std::memset(table, 0, kRecordTableSize);
  std::memcpy(table, data, size < kRecordTableSize ? size : kRecordTableSize);
  // A topic never holds a line feed (the header parser rejects it); a form
  // feed it may hold is taken out here so that pages can be counted.
  for (uint16_t i = 0; i < kMaxRecords; ++i)
    for (uint16_t j = 0; j < kTopicLength; ++j) {
      uint8_t* c = record_at(table, i) + kTopicAt + j;
      if (*c == '\n' || *c == '\f') *c = '.';
    }

  console_set_sink(discard_console);
  PrinterStream* printer = open_memory_printer();
  ReportKeys keys{script_waiting, script_read};
  int16_t result = print_report_with_keys(sorted, printer, count, "Fuzz.txt", table, keys);
  if (result != 0 && result != 1) std::abort();
  if (result == 0 && !g_escape_read) std::abort();

  size_t length = 0;
  const char* out = memory_printer_bytes(printer, &length);
  // Every page begins with its rule and ends with a form feed; no page holds
  // more than its head and 56 lines (55 rows and one empty line), plus the
  // two empty lines and the cancel line of a cancelled report.
  if (length < 80 || out[0] != '-' || out[length - 1] != '\f') std::abort();
  uint32_t lines = 0;
  for (size_t i = 0; i < length; ++i) {
    if (out[i] == '\n') {
      if (i == 0 || out[i - 1] != '\r') std::abort();
      ++lines;
    } else if (out[i] == '\f') {
      if (lines > 7 + 56 + 2) std::abort();
      lines = 0;
    }
  }
  close_file(printer);
  std::free(table);
  return 0;
}
