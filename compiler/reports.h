// The printed Reference Index report and the topic sort. They attach to the
// compile pass at two points: prepare_printer before the help text file is
// looked up, run_reports after the index file has been written.
#ifndef RAVELO_COMPILER_REPORTS_H_
#define RAVELO_COMPILER_REPORTS_H_

#include <cstdint>

#include "platform/keys.h"

struct PrinterStream;

enum PrepareResult : uint8_t { kPrinterReady = 0, kPrinterGiveUp = 1 };

// Opens the printer, prompting the user to retry while it cannot be opened.
// help_name is the help text file's name as typed (the print job's title).
// Gives kPrinterReady with *printer set, or kPrinterGiveUp when the user
// pressed Escape at the prompt. Called only when a report was asked for.
PrepareResult prepare_printer(const char* help_name, PrinterStream** printer);

// Prints the reports that the flags ask for, sorts the table, and flushes
// and closes the printer (printer is null when no report was asked for).
void run_reports(PrinterStream* printer, uint16_t record_count,
                 const char* help_name, uint8_t* table);

// Where the report looks for the user's Escape while it prints.
struct ReportKeys {
  bool (*waiting)();
  KeyCode (*read)();
};

// Prints one Reference Index report of the first record_count records, in
// the order the table holds them, page by page. sorted only chooses the
// report word. Returns 1 when every row was printed, 0 when the user
// cancelled with Escape. A count outside 0 to 250 is taken as the nearest
// of the two, so the report never reads past the table.
int16_t print_report(uint16_t sorted, PrinterStream* printer, int16_t record_count,
                     const char* help_name, const uint8_t* table);

// The same, with the keys taken from the given source instead of the
// keyboard.
int16_t print_report_with_keys(uint16_t sorted, PrinterStream* printer, int16_t record_count,
                               const char* help_name, const uint8_t* table,
                               const ReportKeys& keys);

#endif  // RAVELO_COMPILER_REPORTS_H_
