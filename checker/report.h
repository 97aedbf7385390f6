// How ravelo-check writes what it found: diagnostics as editors and build
// tools read them, or as JSON, and the records of an index file.
#ifndef RAVELO_CHECKER_REPORT_H_
#define RAVELO_CHECKER_REPORT_H_

#include <cstdint>
#include <cstdio>

#include "checker/check.h"

// Whether severities are coloured, as compilers colour them: --color's
// choice. Auto colours a terminal, unless NO_COLOR is set or TERM is dumb.
enum class ColorChoice : uint8_t { Never, Always, Auto };

// --format: the diagnostics as lines (text), one JSON array (json, as
// --json), GitHub workflow commands (github) or a SARIF 2.1.0 log (sarif);
// the last three on standard output.
enum class ReportFormat : uint8_t { Text, Json, Github, Sarif };

struct ReportOptions {
  bool json = false;
  ReportFormat format = ReportFormat::Text;  // Json whenever json is set
  const char* tool_version = "";             // the SARIF log's driver version
  ColorChoice color = ColorChoice::Never;
  bool warnings_are_errors = false;  // -Werror
  bool enabled[kCheckCount];          // -Wno-NAME turns a warning off
};

// Writes the diagnostics of every file checked in one run: one line each,
// "file:line:column: severity: message [-Wname]", or together one JSON
// array of objects. begin_findings starts (the JSON's "["), write_findings
// writes one file's findings in order, end_findings closes (the "]").
struct FindingWriter {
  const ReportOptions* options;
  FILE* out;
  uint32_t written;  // diagnostics written so far
  // Auto is settled when the first diagnostic is written: a clean run
  // asks nothing of the environment or the terminal.
  bool color_settled;
  bool color;
};
void begin_findings(FindingWriter* writer, const ReportOptions& options, FILE* out);
// file_name is the name as typed. Returns the number of errors among what
// was written.
uint32_t write_findings(FindingWriter* writer, const FileCheck& check, const char* file_name,
                        const char* index_name);
void end_findings(FindingWriter* writer);

// The severity a finding is reported with: a warning is an error under
// -Werror. The one rule for every output, the language server's included.
Severity reported_severity(bool warnings_are_errors, const Finding& finding);

// The GitHub and SARIF forms of write_findings and end_findings
// (checker/report_formats.cc).
uint32_t write_ci_findings(FindingWriter* writer, const FileCheck& check, const char* file_name,
                           const char* index_name);
void end_ci_findings(FindingWriter* writer);

// Writes the table of checks: name, severity and summary, as aligned
// columns under a heading row, or as a JSON array.
void write_check_list(bool json, FILE* out);

// Writes bytes as a JSON string: valid UTF-8 as it is, quotes, backslashes
// and control characters escaped, each byte of invalid UTF-8 as U+FFFD.
void write_json_string(const char* bytes, size_t count, FILE* out);

// Writes an index file's records: a table with a heading row (topics as
// UTF-8 when utf8, else as their nearest ASCII), or a JSON array. size must
// be a multiple of the record size.
void write_dump(const uint8_t* index, uint32_t size, bool json, bool utf8, FILE* out);

#endif  // RAVELO_CHECKER_REPORT_H_
