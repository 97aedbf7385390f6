// The scan: a help text in memory to its index records. It finds and
// parses every topic header, fills one record per header and completes the
// records at the end. It writes nothing anywhere: what it meets is told to
// an observer, and ravelo's driver shows the progress marks and the header
// errors from those events, while ravelo-check explains them its own way.
#ifndef RAVELO_COMPILER_HELP_SCAN_H_
#define RAVELO_COMPILER_HELP_SCAN_H_

#include <cstdint>

#include "compiler/header_parser.h"

// The largest help text file the 16-bit positions of the index can hold.
constexpr uint32_t kMaxHelpFileSize = 65535;

// The progress line counts down this many dots over the text.
constexpr uint16_t kProgressDots = 50;

enum ScanResult : uint8_t { kScanDone = 0, kScanTooManyTopics = 1 };

// What the scan tells the one who runs it. Any of the functions may be
// null. The scan's course and its records are the same with and without
// an observer. Positions are offsets into the text; line numbers are the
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
  // A progress mark is due: one before the first character is examined,
  // then one each time another step of size / 50 bytes (at least 1) has
  // been consumed, before the next character is examined.
  void (*progress_mark)(void* context);
};

// Scans size bytes of text and fills and completes one record in table
// per header. *record_count receives the number of records. Gives
// kScanTooManyTopics, with the table untouched past its end and the
// records not completed, when the text holds more headers than the table
// has room for.
ScanResult scan_help_text(const uint8_t* text, uint16_t size, uint8_t* table, uint16_t* record_count,
                          const ScanObserver* observer = nullptr);

#endif  // RAVELO_COMPILER_HELP_SCAN_H_
