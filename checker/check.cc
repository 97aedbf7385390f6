#include "checker/check.h"

#include <algorithm>

#include "checker/checks.h"
#include "checker/text_lines.h"
#include "index/index_file.h"

Finding* add(FileCheck* check, CheckId id, uint32_t at, uint16_t record, uint16_t other,
             int32_t value) {
  if (check->finding_count == kMaxFindings) return nullptr;
  fill_line_starts(check);
  Finding* f = &check->findings[check->finding_count];
  *f = Finding{at, at, check->next_sequence, id, check_info(id).severity, record, other, value};
  ++check->finding_count;
  ++check->next_sequence;
  return f;
}

void add_pair(FileCheck* check, CheckId id, uint32_t at, uint32_t note_at, uint16_t record,
              uint16_t other) {
  if (add(check, id, at, record, other) == nullptr) return;
  if (Finding* note = add(check, id, note_at, record, other)) {
    note->severity = kSeverityNote;
    note->sort_at = at;
  }
}

int topic_at(const FileCheck& check, uint32_t at) {
  const HeaderSeen* end = check.headers + std::min(check.header_count, check.record_count);
  const HeaderSeen* after = std::upper_bound(
      check.headers, end, at, [](uint32_t a, const HeaderSeen& h) { return a < h.offset; });
  return static_cast<int>(after - check.headers) - 1;
}

bool inside_parsed_header(const FileCheck& check, uint32_t at) {
  const int i = topic_at(check, at);
  return i >= 0 && parsed(check, static_cast<uint16_t>(i)) &&
         at < check.headers[i].offset +
                  uint32_t{record_header_bytes(record(check, static_cast<uint16_t>(i)))};
}

namespace {

// The scan's observer: the headers it meets are kept for the checks after
// it, the line feeds it leaves uncounted and a full table are findings.
void on_header(void* context, uint16_t offset, uint16_t line, HeaderError error,
               const HeaderDetail& detail) {
  FileCheck* check = static_cast<FileCheck*>(context);
  if (check->header_count == kMaxRecords) return;
  check->headers[check->header_count++] = HeaderSeen{offset, line, error, detail};
}

void on_uncounted_line_feed(void* context, uint16_t offset) {
  // Pointed at the "{" that ends the line.
  add(static_cast<FileCheck*>(context), kCheckUncountedLine,
      static_cast<uint32_t>(offset - 1));
}

void on_table_full(void* context, uint16_t offset, uint16_t) {
  add(static_cast<FileCheck*>(context), kCheckTooManyTopics, offset);
}

// Every check of one stage, in the order of the table.
void run_stage(FileCheck* check, CheckStage stage) {
  for (int i = 0; i < kCheckCount; ++i) {
    const CheckInfo& info = check_in_run_order(i);
    if (info.stage == stage && info.run != nullptr) info.run(check);
  }
}

}  // namespace

void begin_check(FileCheck* check, const uint8_t* text, uint32_t size) {
  check->text = text;
  check->size = size;
  check->scanned = false;
  check->scan_result = kScanDone;
  check->record_count = 0;
  check->header_count = 0;
  check->finding_count = 0;
  check->line_width = kDefaultLineWidth;
  check->wide_encoding = false;
  check->encoding_guessed = false;
  check->next_sequence = 0;
  measure_lines(check);
}

void add_file_finding(FileCheck* check, CheckId check_id) {
  add(check, check_id, 0);
}

void check_help_text(FileCheck* check) {
  run_stage(check, kStageSize);
  // ravelo refuses a text too large or empty: there is nothing to scan.
  if (check->size == 0 || check->size > kMaxHelpFileSize) return;
  run_stage(check, kStageBytes);
  ScanObserver observer = {check, on_header, on_uncounted_line_feed, on_table_full, nullptr};
  check->scan_result = scan_help_text(check->text, static_cast<uint16_t>(check->size),
                                      check->table, &check->record_count, &observer);
  check->scanned = true;
  run_stage(check, kStageHeaders);
  // A file in a wide encoding gives that error alone: its NULs, bytes and
  // lines are not the text's own. A scan that stopped made no index.
  if (check->wide_encoding || check->scan_result != kScanDone) return;
  run_stage(check, kStageText);
}

void check_index(FileCheck* check, const uint8_t* index, uint32_t index_size) {
  if (!check->scanned || check->scan_result != kScanDone) return;
  const IndexComparison comparison = compare_index(check->table, check->record_count, index, index_size);
  if (comparison.state == kIndexUpToDate) return;
  // Pointed at the first topic whose record differs or is missing; records
  // past the last topic, at the end of the text.
  uint32_t at = comparison.state != kIndexRecordsGone ? record_offset(record(*check, comparison.first))
                                                      : check->size - 1;
  add(check, kCheckIndexOutOfDate, at, comparison.first, 0,
      static_cast<int32_t>(index_size));
}

void sort_findings(FileCheck* check) {
  // No two findings have the same sequence, so the order is the one order
  // of the positions and sequences: a sort that keeps equal ones in place
  // would give the same, and this one needs no buffer.
  std::sort(check->findings, check->findings + check->finding_count,
            [](const Finding& a, const Finding& b) {
              if (a.sort_at != b.sort_at) return a.sort_at < b.sort_at;
              return a.sequence < b.sequence;
            });
}

void describe_finding(const FileCheck& check, const Finding& f, const char* index_name, char* out,
                      size_t out_size) {
  out[0] = '\0';
  if (f.check < kCheckCount) check_info(f.check).describe(check, f, index_name, out, out_size);
}
