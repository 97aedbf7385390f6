// Runs the scan as ravelo runs it and ravelo-check's checks over the same arbitrary
// help text. The headers the checker flags must be exactly those the scan
// reports (same kind, same line, same order), the records it computes
// exactly those the scan writes, and every diagnostic must point inside the
// text and read as valid text and JSON. The repairs --fix makes must be
// edits in the order of the text, settle within its rounds on a text they
// leave free of errors, and compose into the plan its diff shows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "checker/check.h"
#include "checker/fixes.h"
#include "checker/report.h"
#include "checker/utf8.h"
#include "compiler/help_scan.h"
#include "compiler/progress_line.h"
#include "index/index_record.h"
#include "platform/console.h"

namespace {

// ravelo's header error messages, as kind and line, in order.
struct Reported {
  int kind;
  int line;
};
Reported g_reported[kMaxRecords + 1];
int g_reported_count = 0;
char g_console[1 << 16];
size_t g_console_length = 0;

void capture_console(const char* bytes, size_t count) {
  if (g_console_length + count > sizeof g_console - 1) count = sizeof g_console - 1 - g_console_length;
  std::memcpy(g_console + g_console_length, bytes, count);
  g_console_length += count;
  g_console[g_console_length] = '\0';
}

// ravelo's driver shows each header error of the scan on the console.
void show_as_ravelo(void*, uint16_t, uint16_t line, HeaderError error, const HeaderDetail&) {
  if (error != HeaderParsed) show_header_error(error, line);
}

void read_reports() {
  static const struct {
    const char* text;
    int kind;
  } kMessages[] = {{"Ravelo error... incomplete description on line %d", IncompleteDescription},
                   {"Ravelo error... new line encountered on line %d", NewLineEncountered},
                   {"Ravelo error... number expected on line %d", NumberExpected}};
  g_reported_count = 0;
  for (const char* at = std::strstr(g_console, "Ravelo error... "); at != nullptr;
       at = std::strstr(at + 1, "Ravelo error... ")) {
    Reported r = {-1, -1};
    for (const auto& m : kMessages) {
      if (std::sscanf(at, m.text, &r.line) == 1) r.kind = m.kind;
    }
    if (r.kind < 0 || g_reported_count == kMaxRecords + 1) std::abort();
    g_reported[g_reported_count++] = r;
  }
}

// Valid UTF-8 with no control character but the line ends of JSON lines.
void expect_clean_text(const char* text, size_t length) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
  const uint8_t* end = p + length;
  while (p < end) {
    if (*p < 0x80) {
      if (*p < 0x20 && *p != '\n') std::abort();
      ++p;
      continue;
    }
    int n = utf8_sequence_length(p, end);
    if (n == 0) std::abort();
    p += n;
  }
}

FileCheck g_check;
uint8_t g_table[kRecordTableSize];

FileCheck g_round_check;
FixPlan g_round, g_total[2];
uint8_t g_texts[2][kMaxFixBytes];
uint8_t g_composed[kMaxFixBytes];

bool has_errors(const FileCheck& check) {
  for (uint32_t i = 0; i < check.finding_count; ++i) {
    if (check.findings[i].severity == kSeverityError) return true;
  }
  return false;
}

// The repairs of a checked text, round by round, as ravelo-check --fix
// makes them.
void check_repairs(const FileCheck& check) {
  if (plan_fixes(check, &g_round) != kFixPlanned || g_round.edit_count == 0) return;
  uint32_t at = 0;
  for (uint32_t k = 0; k < g_round.edit_count; ++k) {
    const FixEdit& e = g_round.edits[k];
    if (e.start < at || e.end < e.start || e.end > check.size) std::abort();
    if (e.replacement_at + e.replacement_length > g_round.byte_count) std::abort();
    at = e.end;
  }
  FixPlan* total = &g_total[0];
  FixPlan* spare = &g_total[1];
  *total = g_round;
  uint8_t* now = g_texts[0];
  uint8_t* next = g_texts[1];
  uint32_t size = 0;
  if (!apply_fixes(check.text, check.size, g_round, now, kMaxFixBytes, &size)) std::abort();
  for (int round = 1;; ++round) {
    if (size > kMaxHelpFileSize) return;
    begin_check(&g_round_check, now, size);
    check_help_text(&g_round_check);
    if (has_errors(g_round_check)) return;
    if (plan_fixes(g_round_check, &g_round) != kFixPlanned) std::abort();
    if (g_round.edit_count == 0) break;
    // ravelo-check --fix allows three rounds.
    if (round == 3) std::abort();
    if (!compose_fixes(check.size, *total, g_round, spare)) std::abort();
    uint32_t next_size = 0;
    if (!apply_fixes(now, size, g_round, next, kMaxFixBytes, &next_size)) std::abort();
    FixPlan* t = total;
    total = spare;
    spare = t;
    uint8_t* u = now;
    now = next;
    next = u;
    size = next_size;
  }
  uint32_t composed_size = 0;
  if (!apply_fixes(check.text, check.size, *total, g_composed, kMaxFixBytes, &composed_size) ||
      composed_size != size || std::memcmp(g_composed, now, size) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxHelpFileSize) return -1;
  uint8_t* text = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(text, data, size);

  // ravelo's scan, as ravelo runs it.
  g_console_length = 0;
  g_console[0] = '\0';
  uint16_t count = 0;
  int result = kScanDone;
  if (size > 0) {
    const ScanObserver ravelo = {nullptr, show_as_ravelo, nullptr, nullptr, nullptr};
    console_set_sink(capture_console);
    result = scan_help_text(text, static_cast<uint16_t>(size), g_table, &count, &ravelo);
    console_set_sink(nullptr);
  }
  read_reports();

  FileCheck* check = &g_check;
  begin_check(check, text, static_cast<uint32_t>(size));
  check_help_text(check);

  // The same headers flagged, with the same kind and line, in order.
  int flagged = 0;
  bool too_many = false;
  for (uint32_t i = 0; i < check->finding_count; ++i) {
    const Finding& f = check->findings[i];
    if (f.check == kCheckTooManyTopics) too_many = true;
    if (f.check > kCheckNumberExpected) continue;
    const HeaderSeen& h = check->headers[f.record];
    const int kind = f.check == kCheckIncompleteDescription ? IncompleteDescription
                     : f.check == kCheckNewLineEncountered  ? NewLineEncountered
                                                            : NumberExpected;
    if (flagged == g_reported_count) std::abort();
    if (h.error != kind || g_reported[flagged].kind != kind || g_reported[flagged].line != h.line)
      std::abort();
    ++flagged;
  }
  if (flagged != g_reported_count) std::abort();
  if (size == 0) {
    if (check->finding_count != 1 || check->findings[0].check != kCheckEmptyFile) std::abort();
  } else {
    if (too_many != (result == kScanTooManyTopics)) std::abort();
    // The same records.
    if (check->record_count != count) std::abort();
    if (result == kScanDone &&
        std::memcmp(check->table, g_table, static_cast<size_t>(count) * kRecordSize) != 0)
      std::abort();
    // An index of exactly those records is up to date, any other byte not.
    if (result == kScanDone) {
      const uint32_t before = check->finding_count;
      check_index(check, g_table, static_cast<uint32_t>(count) * kRecordSize);
      if (check->finding_count != before) std::abort();
      if (count > 0) {
        g_table[kRecordSize * count - 1] ^= 1;
        check_index(check, g_table, static_cast<uint32_t>(count) * kRecordSize);
        if (check->finding_count != before + 1) std::abort();
      }
    }
  }

  // Every diagnostic points inside the text and reads as clean text.
  sort_findings(check);
  for (uint32_t i = 0; i < check->finding_count; ++i) {
    const Finding& f = check->findings[i];
    if (size > 0 ? f.at >= size : f.at != 0) std::abort();
    uint32_t line, column;
    locate(*check, f.at, &line, &column);
    if (line < 1 || line > check->line_count || column < 1) std::abort();
    char message[640];
    describe_finding(*check, f, "Fuzz.hnx", message, sizeof message);
    if (message[0] == '\0') std::abort();
    expect_clean_text(message, std::strlen(message));
  }
  ReportOptions options;
  for (bool& on : options.enabled) on = true;
  options.json = true;
  static char out[1 << 22];
  FILE* stream = fmemopen(out, sizeof out, "w");
  FindingWriter writer;
  begin_findings(&writer, options, stream);
  write_findings(&writer, *check, "Fuzz.txt", "Fuzz.hnx");
  end_findings(&writer);
  long written = std::ftell(stream);
  std::fclose(stream);
  if (written < 0) std::abort();
  expect_clean_text(out, static_cast<size_t>(written));

  check_repairs(*check);

  std::free(text);
  return 0;
}
