#include "compiler/compile_pass.h"

#include <cstring>

#include "compiler/index_record.h"
#include "compiler/report_flags.h"
#include "compiler/reports.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/program.h"

namespace {

constexpr uint16_t kProgressDots = 50;

// The progress marks: one when the scan begins, and one more each time
// another step of bytes has been consumed, written before the next
// character is examined.
struct ProgressMarks {
  uint32_t step;
  uint32_t next;  // the consumed count at which the next mark is due
};

void show_progress(ProgressMarks* progress, uint32_t consumed) {
  while (consumed >= progress->next) {
    console_print(" ");
    progress->next += progress->step;
  }
}

[[noreturn]] void fail(const char* message) {
  console_print("%s", message);
  exit_program(1);
}

// A fatal message once the progress line is on the console: the line is
// blanked first, as for a header error, so the message stands alone.
[[noreturn]] void fail_after_progress(const char* message) {
  blank_progress_line();
  fail(message);
}

}  // namespace

void fill_index_record(uint16_t line_number, uint32_t consumed_count, uint16_t header_length,
                       const uint8_t* topic, uint8_t* record, uint8_t menu_number,
                       uint8_t menu_order, uint8_t next_menu) {
  record[kMenuNumberAt] = menu_number;
  record[kMenuOrderAt] = menu_order;
  std::memcpy(record + kTopicAt, topic, kTopicLength);
  record[kNextMenuAt] = next_menu;
  put_u16(record, kOffsetAt, static_cast<uint16_t>(consumed_count - header_length));
  put_u16(record, kHeaderLengthAt, header_length);
  put_u16(record, kLineNumberAt, line_number);
}

void complete_index_records(uint16_t final_line_number, uint16_t record_count, uint8_t* table,
                            uint32_t final_consumed_count) {
  if (record_count == 0) return;
  for (uint16_t i = 0; i + 1 < record_count; ++i) {
    uint8_t* record = record_at(table, i);
    const uint8_t* next = record_at(table, static_cast<uint16_t>(i + 1));
    uint16_t size = static_cast<uint16_t>(get_u16(next, kOffsetAt) - get_u16(record, kOffsetAt) -
                                          get_u16(record, kHeaderLengthAt) - 1);
    put_u16(record, kSizeAt, size);
    put_u16(record, kLineCountAt,
            static_cast<uint16_t>(get_u16(next, kLineNumberAt) - get_u16(record, kLineNumberAt)));
  }
  uint8_t* last = record_at(table, static_cast<uint16_t>(record_count - 1));
  put_u16(last, kSizeAt,
          static_cast<uint16_t>(final_consumed_count - get_u16(last, kOffsetAt) -
                                get_u16(last, kHeaderLengthAt)));
  put_u16(last, kLineCountAt,
          static_cast<uint16_t>(final_line_number - get_u16(last, kLineNumberAt)));
}

void blank_progress_line() { console_print("\r%70s\r", ""); }

void show_header_error(HeaderError error, uint16_t line) {
  blank_progress_line();
  switch (error) {
    case IncompleteDescription:
      console_print("Ravelo error... incomplete description on line %5d\r\n", line);
      break;
    case NewLineEncountered:
      console_print("Ravelo error... new line encountered on line   %5d\r\n", line);
      break;
    case NumberExpected:
      console_print("Ravelo error... number expected on line        %5d\r\n", line);
      break;
    case HeaderParsed:
      break;
  }
}

ScanResult scan_help_text(const uint8_t* text, uint16_t size, uint8_t* table, uint16_t* record_count,
                          const ScanObserver* observer) {
  const uint8_t* const end = text + size;
  uint16_t count = 0;
  uint16_t line = 1;
  uint8_t topic[kTopicLength];
  std::memset(topic, ' ', sizeof topic);
  // Only a header that parses sets these; a first header that fails gets 0.
  uint8_t menu_number = 0, menu_order = 0, next_menu = 0;

  console_print("Ravelo compiling..................................................\r");
  console_print("Ravelo compiling");
  // A text shorter than the dots still gets one mark per character.
  ProgressMarks progress{size / kProgressDots != 0 ? size / kProgressDots : 1u, 0};

  // The consumed count is p - text throughout.
  const uint8_t* p = text;
  ScanResult result = kScanDone;
  while (p < end) {
    show_progress(&progress, static_cast<uint32_t>(p - text));
    if (*p == '\n') ++line;
    uint8_t c = *p++;
    if (c != '{') continue;
    if (p == end) break;
    // The character after a single "{" is consumed unexamined.
    c = *p++;
    if (c != '{') {
      if (c == '\n' && observer != nullptr) {
        observer->uncounted_line_feed(observer->context, static_cast<uint16_t>(p - 1 - text));
      }
      continue;
    }

    const uint16_t offset = static_cast<uint16_t>(p - 2 - text);
    if (count == kMaxRecords) {
      if (observer != nullptr) observer->table_full(observer->context, offset, line);
      result = kScanTooManyTopics;
      break;
    }
    uint16_t length = 0;
    HeaderDetail detail;
    HeaderError error = parse_topic_header(topic, &menu_number, &menu_order, &next_menu, p, end,
                                           &length, observer != nullptr ? &detail : nullptr);
    if (error != HeaderParsed) show_header_error(error, line);
    if (observer != nullptr) {
      observer->header(observer->context, offset, line, error, detail);
      // The lead character of a header that parsed is passed over unseen.
      if (error == HeaderParsed && *p == '\n') {
        observer->uncounted_line_feed(observer->context, static_cast<uint16_t>(offset + 2));
      }
    }
    p += length;
    fill_index_record(line, static_cast<uint32_t>(p - text), static_cast<uint16_t>(length + 2), topic,
                      record_at(table, count), menu_number, menu_order, next_menu);
    ++count;
  }
  if (result == kScanDone) complete_index_records(line, count, table, static_cast<uint32_t>(p - text));
  *record_count = count;
  return result;
}

CompileResult compile_help_file(const char* help_name, const char* index_name, uint8_t* table) {
  PrinterStream* printer = nullptr;
  if (want_sorted_report || want_unsorted_report) {
    if (prepare_printer(help_name, &printer) == kPrinterGiveUp) return kCompileGaveUpAtPrinter;
  }

  uint32_t size = 0;
  if (!find_file(help_name, &size)) fail("Ravelo... help file not found.");
  if (size > kMaxHelpFileSize) fail("Ravelo... help file too large, the limit is 65535 bytes.");
  // A help file named like its own index (help.hnx, or a link to it) would
  // be replaced by the index, and its text lost.
  if (same_file(help_name, index_name)) fail("Ravelo... help file and index file are the same file.");

  FileStream* help = open_file(help_name, "rb");
  if (help == nullptr) fail("Ravelo... help file cannot be opened.");
  // The name may lead elsewhere by now: the type and size that count are
  // those of the file opened.
  if (!stream_file_size(help, &size)) fail("Ravelo... help file not found.");
  if (size > kMaxHelpFileSize) fail("Ravelo... help file too large, the limit is 65535 bytes.");
  // The report must not overwrite the text it reports on, nor the index
  // that the run either replaces or keeps.
  if (printer_is_file(printer, help_name) || printer_is_file(printer, index_name)) {
    fail("Ravelo... the printer file is the help file or its index.");
  }
  // Nor may it write over the console's rows in the file they go to, or
  // empty a log that the console appends to.
  if (printer_is_standard_output(printer)) fail("Ravelo... the printer file is the standard output file.");
  uint8_t* text = static_cast<uint8_t*>(allocate_block(size));
  if (text == nullptr) fail("Ravelo... not enough memory for text file.");
  // The text is given back on every way out, so that no block is lost.
  if (read_block(text, static_cast<uint16_t>(size), help) != size) {
    release_block(text);
    fail("Ravelo... help file cannot be read.");
  }
  FileStream* index = open_file(index_name, "wb");
  if (index == nullptr) {
    release_block(text);
    fail("Ravelo... index file cannot be created.");
  }

  uint16_t count = 0;
  if (scan_help_text(text, static_cast<uint16_t>(size), table, &count) != kScanDone) {
    release_block(text);
    fail_after_progress("Ravelo... too many topics, the limit is 250.");
  }
  release_block(text);

  uint16_t bytes = static_cast<uint16_t>(count * kRecordSize);
  if (write_block(table, bytes, index) != bytes || file_write_status(index) != kFileOk ||
      close_file(index) != kFileOk) {
    fail_after_progress("Ravelo... index file cannot be written.");
  }
  close_file(help);
  console_print("\rRavelo compiling, done.");

  run_reports(printer, count, help_name, table);
  return kCompileDone;
}
