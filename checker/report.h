// How ravelo-check writes what it found: diagnostics as editors and build
// tools read them, or as JSON, and the records of an index file.
#ifndef RAVELO_CHECKER_REPORT_H_
#define RAVELO_CHECKER_REPORT_H_

#include <cstdint>
#include <cstdio>

#include "checker/check.h"

struct ReportOptions {
  bool json = false;
  bool color = false;                 // severities coloured, as compilers colour them
  bool warnings_are_errors = false;  // -Werror
  bool enabled[kCheckCount];          // -Wno-NAME turns a warning off
};

// Writes one file's findings, in order, to out: one line each,
// "file:line:column: severity: message [-Wname]", or one JSON object each
// (after the first, a separating comma). file_name is the name as typed.
// Returns the number of errors among what was written.
uint32_t write_findings(const FileCheck& check, const char* file_name, const char* index_name,
                        const ReportOptions& options, bool* first_json_object, FILE* out);

// Writes bytes as a JSON string: valid UTF-8 as it is, quotes, backslashes
// and control characters escaped, each byte of invalid UTF-8 as U+FFFD.
void write_json_string(const char* bytes, size_t count, FILE* out);

// Writes an index file's records: a table with a heading row (topics as
// UTF-8 when utf8, else as their nearest ASCII), or a JSON array. size must
// be a multiple of the record size.
void write_dump(const uint8_t* index, uint32_t size, bool json, bool utf8, FILE* out);

#endif  // RAVELO_CHECKER_REPORT_H_
