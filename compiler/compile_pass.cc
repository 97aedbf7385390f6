#include "compiler/compile_pass.h"

#include "compiler/progress_line.h"
#include "compiler/report_flags.h"
#include "compiler/reports.h"
#include "index/index_record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/printer.h"
#include "platform/program.h"

namespace {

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

// What the console shows of the scan: the progress marks, and each header
// error in the progress line's place.
struct ScanShown {
  bool header_errors;
};

void show_header(void* context, uint16_t, uint16_t line, HeaderError error, const HeaderDetail&) {
  if (error == HeaderParsed) return;
  show_header_error(error, line);
  static_cast<ScanShown*>(context)->header_errors = true;
}

void show_mark(void*) { show_progress_mark(); }

}  // namespace

CompileResult compile_help_file(const char* help_name, const char* index_name, uint8_t* table) {
  PrinterStream* printer = nullptr;
  if (want_sorted_report || want_unsorted_report) {
    if (prepare_printer(help_name, &printer) == kPrinterGiveUp) return kCompileGaveUpAtPrinter;
  }

  uint32_t size = 0;
  if (!find_file(help_name, &size)) fail("Ravelo... help file not found.");
  if (size > kMaxHelpFileSize) fail("Ravelo... help file too large, the limit is 65535 bytes.");
  // A help file named like its own index (help.hnx, or a link to it) would
  // be replaced by the index, and its text lost. That is told before
  // whether the file can be opened; the file opened is the one compared.
  FileStream* help = open_file(help_name, "rb");
  if (help == nullptr) {
    if (same_file(help_name, index_name)) fail("Ravelo... help file and index file are the same file.");
    fail("Ravelo... help file cannot be opened.");
  }
  if (stream_is_file(help, index_name)) fail("Ravelo... help file and index file are the same file.");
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
  // The text is read into the program's own storage, which holds the
  // largest; an empty file has no text to hold, as ever.
  static uint8_t text[kMaxHelpFileSize];
  if (size == 0) fail("Ravelo... not enough memory for text file.");
  uint32_t got = 0;
  if (read_whole_stream(help, text, size, &got, kRegularFileOnly) != kReadOk || got != size) {
    fail("Ravelo... help file cannot be read.");
  }
  FileStream* index = open_file(index_name, "wb");
  if (index == nullptr) fail("Ravelo... index file cannot be created.");

  show_progress_line();
  ScanShown shown = {false};
  const ScanObserver observer = {&shown, show_header, nullptr, nullptr, show_mark};
  uint16_t count = 0;
  if (scan_help_text(text, static_cast<uint16_t>(size), table, &count, &observer) != kScanDone) {
    fail_after_progress("Ravelo... too many topics, the limit is 250.");
  }

  uint16_t bytes = static_cast<uint16_t>(count * kRecordSize);
  if (write_block(table, bytes, index) != bytes || file_write_status(index) != kFileOk ||
      close_file(index) != kFileOk) {
    fail_after_progress("Ravelo... index file cannot be written.");
  }
  close_file(help);
  console_print("\rRavelo compiling, done.");

  run_reports(printer, count, help_name, table);
  return shown.header_errors ? kCompileDoneWithHeaderErrors : kCompileDone;
}
