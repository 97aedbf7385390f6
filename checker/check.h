// ravelo-check's findings on one help text file: the headers that ravelo
// reports and the reasons behind them, what ravelo refuses outright, and
// the mistakes that it accepts without a word.
//
// The text is scanned by ravelo's own scan (scan_help_text), so the
// headers found broken and the records made are exactly ravelo's.
//
// The checks stand in files by what they look at, each beside its message:
// check_file.cc (what ravelo refuses, the name, the index), check_encodings.cc,
// check_headers.cc, check_menus.cc and check_layout.cc; check_table.cc holds
// the record of each and the order they run in, text_lines.cc the text's
// lines, check.cc the run itself and the findings.
#ifndef RAVELO_CHECKER_CHECK_H_
#define RAVELO_CHECKER_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "checker/encoding_guess.h"
#include "compiler/header_parser.h"
#include "compiler/help_scan.h"
#include "index/index_file.h"
#include "index/index_record.h"
#include "viewer/help_window.h"

enum CheckId : uint8_t {
  // Errors: what ravelo reports or refuses, and an index that is wrong or
  // no longer fits.
  kCheckIncompleteDescription,
  kCheckNewLineEncountered,
  kCheckNumberExpected,
  kCheckFileTooLarge,
  kCheckEmptyFile,
  kCheckTooManyTopics,
  kCheckReservedName,
  kCheckOwnIndex,
  kCheckIndexOutOfDate,
  kCheckNoTopics,
  kCheckUtf16,
  kCheckAdjacentHeaders,
  // Warnings: accepted by ravelo, but not what the author meant.
  kCheckLeadCharacter,
  kCheckNumberTooLarge,
  kCheckNegativeNumber,
  kCheckEmptyMenu,
  kCheckUnreachableMenu,
  kCheckDuplicateOrder,
  kCheckDuplicateName,
  kCheckLongName,
  kCheckUtf8,
  kCheckBom,
  kCheckLatin1,
  kCheckCp1252,
  kCheckCrLineEnds,
  kCheckNul,
  kCheckEofMarker,
  kCheckConflictMarker,
  kCheckOneBraceHeader,
  kCheckEmptyTopic,
  kCheckLineTooWide,
  kCheckUncountedLine,
  kCheckControlCharacter,
  kCheckCount,
};

enum Severity : uint8_t { kSeverityError, kSeverityWarning, kSeverityNote };

// The help window's text area, which line-too-wide measures by default.
constexpr uint16_t kDefaultLineWidth = kHelpTextColumns;

struct FileCheck;
struct Finding;

// What a check's two examples are: most are help texts; a few checks are
// about the help file's name or its index.
enum ExampleKind : uint8_t {
  kExampleText,   // the help text (its index left out)
  kExampleName,   // the help file's name; its text is one clean topic
  kExampleIndex,  // the index is compiled from the quiet text, then each text is checked
};

// A short example: text, written times over.
struct CheckExample {
  std::string_view text;
  uint16_t times;
};

// When a check looks, and at what. check_help_text runs the checks of each
// stage in turn, in the order of the table.
enum CheckStage : uint8_t {
  kStageCaller,   // the caller adds it: the file's name (add_file_finding), its index (check_index)
  kStageSize,     // the text's size, before anything else: ravelo refuses the text
  kStageBytes,    // the bytes as read, before the scan
  kStageScan,     // the scan finds it, and tells it to its observer
  kStageHeaders,  // after the scan, every header it met, broken or not
  kStageText,     // after a complete scan of a text in a one-byte encoding
};

// One check: everything about it, where it looks included. The table of
// them (check_info) gives the names to -Wno-NAME and the JSON, the lists
// to --help and --list-checks, the examples to the tests, and the order in
// which check_help_text runs them. A new check is one record in the table
// (checker/check_table.cc) and its two functions.
struct CheckInfo {
  CheckId id;
  const char* name;
  Severity severity;    // warnings can be turned off; errors cannot
  const char* summary;  // one line, for --help and --list-checks
  ExampleKind example_kind;
  CheckExample fires;  // gives this check
  CheckExample quiet;  // a near miss that must not
  CheckStage stage;
  // Looks at the text and adds the check's findings; null for a check
  // whose findings another step adds: the scan, the caller, or for
  // new-line-encountered and number-expected the run of
  // incomplete-description, which gives each broken header the error of
  // its kind.
  void (*run)(FileCheck* check);
  // The finding's message, without location, severity or check name.
  void (*describe)(const FileCheck& check, const Finding& finding, const char* index_name,
                   char* out, size_t out_size);
};

const CheckInfo& check_info(CheckId check);
// The name of a check, as -Wno-NAME and the JSON's "check" give it.
const char* check_name(CheckId check);
// The warning of that name, or -1.
int find_warning(const char* name);

struct Finding {
  uint32_t at;        // the text position it points at
  uint32_t sort_at;   // its own position, or its warning's for a note
  uint32_t sequence;  // the order it was found in
  CheckId check;
  Severity severity;
  uint16_t record;  // the record (header) it concerns
  uint16_t other;   // the other record of a duplicate
  int32_t value;    // what the message needs: a field, a count
};

// One header as the scan met it.
struct HeaderSeen {
  uint16_t offset;  // its first "{"
  uint16_t line;    // ravelo's line number for it
  HeaderError error;
  HeaderDetail detail;
};

// Every finding fits: at most one per line feed left uncounted or line too
// wide, a dozen per header and a few for the file.
constexpr uint32_t kMaxFindings = 40000;
// The largest text looked at: one byte past ravelo's limit, to point at it.
constexpr uint32_t kMaxCheckedSize = kMaxHelpFileSize + 1;

// Bits of FileCheck::line_leads: a line that begins with "<" or ">" (a
// merge conflict's markers open and close with them), and a line that
// begins with a single "{".
constexpr uint8_t kLeadMarker = 1;
constexpr uint8_t kLeadSingleBrace = 2;

// The counts come first and the tables after them, so that a check of a
// small or clean file touches few pages of this large record.
struct FileCheck {
  const uint8_t* text;
  uint32_t size;
  // What the scan made of the text.
  bool scanned;
  int scan_result;
  uint16_t record_count;
  uint16_t header_count;
  uint32_t finding_count;
  // The width line-too-wide allows, in columns.
  uint16_t line_width;
  uint32_t line_count;
  // The first byte above 127, or size when there is none.
  uint32_t first_high_byte;
  // The longest line's bytes, its line feed left out.
  uint32_t widest_line;
  // Which kinds of line the text has, of those only some checks look at:
  // kLeadMarker and kLeadSingleBrace below.
  uint8_t line_leads;
  // Whether line_starts is filled: only a check that goes through the
  // lines one by one, or a finding (to be located), needs them, so a clean
  // text leaves the table untouched.
  bool line_starts_filled;
  // Whether the text is saved in a wide encoding (utf16): its NULs, bytes
  // and lines are not the text's own, and the checks of the text pass it by.
  bool wide_encoding;
  // The encoding the text is saved in, decided once for the checks that
  // ask (text_encoding in checker/checks.h).
  bool encoding_guessed;
  EncodingGuess encoding;
  // The next finding's sequence: it only grows, so that no two findings
  // of a file have the same.
  uint32_t next_sequence;
  uint8_t table[kRecordTableSize];
  HeaderSeen headers[kMaxRecords];
  // Where each line starts (every LF counts, as in an editor).
  uint32_t line_starts[kMaxCheckedSize + 1];
  Finding findings[kMaxFindings];
};

// Starts the check of one file: no findings yet, text size bytes, lines
// of kDefaultLineWidth.
void begin_check(FileCheck* check, const uint8_t* text, uint32_t size);

// A finding about the file as a whole (its name, its index), at its start.
void add_file_finding(FileCheck* check, CheckId check_id);

// What ravelo refuses in the text itself (too large, empty), else ravelo's
// scan and every check on its headers and the text.
void check_help_text(FileCheck* check);

// Compares the records the scan made with an existing index file's bytes;
// an index that differs is out of date. Only after a complete scan.
void check_index(FileCheck* check, const uint8_t* index, uint32_t index_size);

// Puts the findings in the order of their positions, a note after its
// warning; those at one position in the order they were found.
void sort_findings(FileCheck* check);

// Editor line (from 1) and byte column (from 1) of a text position.
void locate(const FileCheck& check, uint32_t at, uint32_t* line, uint32_t* column);

// The finding's message, without location, severity or check name.
void describe_finding(const FileCheck& check, const Finding& finding, const char* index_name,
                      char* out, size_t out_size);

#endif  // RAVELO_CHECKER_CHECK_H_
