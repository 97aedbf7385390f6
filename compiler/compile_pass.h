// The compile pass: loads the help text file, finds and parses every topic
// header, fills one index record per header and writes the index file.
#ifndef RAVELO_COMPILER_COMPILE_PASS_H_
#define RAVELO_COMPILER_COMPILE_PASS_H_

#include <cstdint>

#include "compiler/header_parser.h"

// The largest help text file the 16-bit positions of the index can hold.
constexpr uint32_t kMaxHelpFileSize = 65535;

enum ScanResult : uint8_t { kScanDone = 0, kScanTooManyTopics = 1 };

enum CompileResult : uint8_t { kCompileDone = 0, kCompileGaveUpAtPrinter = 1 };

// Compiles help_name into index_name, using table (kRecordTableSize bytes)
// for the records. Fatal failures end the program with status 1. Gives
// kCompileDone when the index file is written and the reports have run (a
// report cancelled with Escape included), or kCompileGaveUpAtPrinter at
// once when the user gave up at the printer prompt: then nothing was
// compiled.
CompileResult compile_help_file(const char* help_name, const char* index_name, uint8_t* table);

// What the scan tells a tool that explains a help text to its author. The
// scan's course, its console output and its records are the same with and
// without one. Positions are offsets into the text; line numbers are the
// scan's own (line feeds it counted).
struct ScanObserver {
  void* context;
  // Each header, once the parser has read it: the position of its first
  // "{", its line, the parser's result and how the parse went.
  void (*header)(void* context, uint16_t offset, uint16_t line, HeaderError error,
                 const HeaderDetail& detail);
  // A line feed the scan consumed without counting it: the character after
  // a lone "{", or the lead character of a header that parsed.
  void (*uncounted_line_feed)(void* context, uint16_t offset);
  // The header that found the table full (its first "{"); the scan ends.
  void (*table_full)(void* context, uint16_t offset, uint16_t line);
};

// The in-memory part of the pass: writes the progress line, scans size
// bytes of text, shows header errors, and fills and completes one record in
// table per header. *record_count receives the number of records. Gives
// kScanTooManyTopics, with the table untouched past its end, when the text
// holds more headers than the table has room for. An observer, when given,
// is told of every header and every line feed left uncounted.
ScanResult scan_help_text(const uint8_t* text, uint16_t size, uint8_t* table, uint16_t* record_count,
                          const ScanObserver* observer = nullptr);

// Fills Menu number, Menu order, Topic, Next menu, Offset (consumed count
// less header length), Header length and Line number of one record.
void fill_index_record(uint16_t line_number, uint32_t consumed_count, uint16_t header_length,
                       const uint8_t* topic, uint8_t* record, uint8_t menu_number,
                       uint8_t menu_order, uint8_t next_menu);

// Sets Size and Line count of every record from the one after it, and of
// the last one from the end of the text.
void complete_index_records(uint16_t final_line_number, uint16_t record_count, uint8_t* table,
                            uint32_t final_consumed_count);

// Blanks the console row the progress line stands on, so that a message
// written next stands alone.
void blank_progress_line();

// Blanks the progress line and writes the message for error with line.
void show_header_error(HeaderError error, uint16_t line);

#endif  // RAVELO_COMPILER_COMPILE_PASS_H_
