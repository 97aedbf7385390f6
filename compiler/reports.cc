#include "compiler/reports.h"

#include <cstdio>
#include <cstring>

#include "compiler/progress_line.h"
#include "compiler/report_flags.h"
#include "compiler/sort_topics.h"
#include "index/index_record.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/printer.h"
#include "platform/program.h"

namespace {

// A page holds at most 55 lines below its head: the rows and the empty
// lines between menus. The menu test follows the row, so one empty line
// may still follow the row that fills a page.
constexpr int16_t kBodyLinesPerPage = 55;
constexpr size_t kNameFieldLength = 12;

void print_page_head(PrinterStream* printer, const char* report_word, const char* name_field,
                     int16_t page) {
  static const char kRule[] =
      "--------------------------------------------------------------------------------";
  printer_print(printer, "%s\n", kRule);
  printer_print(printer, "Ravelo v1.0        Reference Index report, %s: %s      Page %2d\n",
                report_word, name_field, page);
  printer_print(printer, "%s\n\n", kRule);
  printer_print(printer, "   Menu    Menu                     Next    Line    Line\n");
  printer_print(printer,
                "   number  order   Topic            menu    number  count   Offset   Size\n");
  printer_print(printer,
                "   ------  ------  ---------------  ------  ------  ------  -------  -------\n");
}

void print_row(PrinterStream* printer, const uint8_t* record) {
  // The topic is 15 stored bytes without a terminator; a zero byte among
  // them ends the text early.
  char topic[kTopicLength + 1];
  std::memcpy(topic, record_topic(record), kTopicLength);
  topic[kTopicLength] = '\0';
  printer_print(printer, "   %6d  %6d  %s  %6.0d  %6d  %6d  %7u  %7u\n", record_menu_number(record),
                record_menu_order(record), topic, record_next_menu(record),
                record_line_number(record), record_line_count(record),
                static_cast<unsigned>(record_offset(record)), static_cast<unsigned>(record_size(record)));
}

}  // namespace

PrepareResult prepare_printer(const char* help_name, PrinterStream** printer) {
  *printer = open_printer(help_name);
  while (*printer == nullptr) {
    console_print("Ravelo... Printer error. Press escape to exit, return to retry.\n\r");
    // Keys other than Return and Escape are ignored: the prompt waits on.
    uint8_t key = 0;
    while (key != kReturnKey.char_code && key != kEscapeKey.char_code) key = read_key().char_code;
    if (key == kEscapeKey.char_code) return kPrinterGiveUp;
    *printer = open_printer(help_name);
  }
  return kPrinterReady;
}

void run_reports(PrinterStream* printer, uint16_t record_count, const char* help_name,
                 uint8_t* table) {
  if (record_count > kMaxRecords) record_count = kMaxRecords;
  const int16_t count = static_cast<int16_t>(record_count);
  int16_t completed = 1;
  if (want_unsorted_report && printer != nullptr) {
    console_print("\r\n");
    completed = print_report(0, printer, count, help_name, table);
  }
  if (count != 0) sort_topics(count, table);
  if (want_sorted_report && completed != 0 && printer != nullptr) {
    console_print("\r");
    print_report(1, printer, count, help_name, table);
  }
  if ((want_sorted_report || want_unsorted_report) && printer != nullptr) {
    const FileResult flushed = flush_file(printer);
    const FileResult closed = close_file(printer);
    // The index is complete either way; but a report that did not reach the
    // printer must not end the run as if it had been printed.
    if (flushed != kFileOk || closed != kFileOk) {
      blank_progress_line();
      console_print("Ravelo... printer error, the report was not printed in full.");
      exit_program(1);
    }
  }
}

int16_t print_report(uint16_t sorted, PrinterStream* printer, int16_t record_count,
                     const char* help_name, const uint8_t* table) {
  return print_report_with_keys(sorted, printer, record_count, help_name, table,
                                ReportKeys{key_waiting, read_key});
}

int16_t print_report_with_keys(uint16_t sorted, PrinterStream* printer, int16_t record_count,
                               const char* help_name, const uint8_t* table,
                               const ReportKeys& keys) {
  if (record_count < 0) record_count = 0;
  if (record_count > kMaxRecords) record_count = kMaxRecords;

  const char* report_word = sorted != 0 ? "  sorted" : "unsorted";
  char name_field[kNameFieldLength + 1];
  std::snprintf(name_field, sizeof name_field, "%-12.12s", help_name != nullptr ? help_name : "");

  console_print("Ravelo printing... Press escape to quit...");

  int16_t page = 0;
  int16_t index = 0;
  do {
    ++page;
    print_page_head(printer, report_word, name_field, page);
    int16_t lines = 0;
    while (index < record_count && lines < kBodyLinesPerPage) {
      const uint8_t* record = record_at(table, static_cast<uint16_t>(index));
      print_row(printer, record);
      ++lines;
      // An empty line between menus; none after the last row.
      const uint8_t* next = record + kRecordSize;
      if (index + 1 < record_count && record_menu_number(record) != record_menu_number(next)) {
        printer_print(printer, "\n");
        ++lines;
      }
      if (keys.waiting() && keys.read().char_code == kEscapeKey.char_code) {
        printer_print(printer, "\n\n");
        printer_print(printer, "Print canceled by user.");
        printer_print(printer, "\f");
        return 0;
      }
      ++index;
    }
    printer_print(printer, "\f");
  } while (index < record_count);
  return 1;
}
