#include "checker/fix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "checker/text_lines.h"
#include "index/index_name.h"
#include "platform/files.h"

namespace {

constexpr const char* kProgram = "ravelo-check";

// The text as read, its check, the repaired text and the check of that.
uint8_t g_text[kMaxCheckedSize];
uint8_t g_fixed[2][kMaxFixBytes];
FileCheck g_check;
FileCheck g_fixed_check;
FixPlan g_plan;
// The plan of the rounds so far, composed, and room for the next.
FixPlan g_total[2];

// A repair can bring another to light (CR line ends made CR LF show the
// lines after them to the checks): the repaired text is planned again,
// until nothing is left to repair. Two rounds settle every text seen; a
// third is allowed, and one more is refused.
constexpr int kMostRounds = 3;

void say_unchanged(const char* name, const char* why) {
  std::fprintf(stderr, "%s: not changed: %s\n", name, why);
}

// Errors that the check of a text gives, without -Werror: what no repair
// removed.
uint32_t errors_of(const FileCheck& check) {
  uint32_t errors = 0;
  for (uint32_t i = 0; i < check.finding_count; ++i) {
    if (check.findings[i].severity == kSeverityError) ++errors;
  }
  return errors;
}

// "left in UTF-8: line 3, column 7 holds U+201C, which code page 437 has
// no character for", after the repairs made.
void say_conversion_refused(const char* name, const FixPlan& plan, FileCheck* check) {
  if (plan.refusal == kConversionDone) return;
  const char* encoding = plan.encoding == kEncodingUtf8     ? "UTF-8"
                         : plan.encoding == kEncodingLatin1 ? "Latin-1"
                                                            : "Windows-1252";
  uint32_t line = 0, column = 0;
  fill_line_starts(check);
  locate(*check, plan.refused_at, &line, &column);
  if (plan.refusal == kConversionNoGlyph) {
    std::fprintf(stderr,
                 "%s: not converted from %s: line %u, column %u holds U+%04X, which code page 437 "
                 "has no character for\n",
                 name, encoding, line, column, plan.refused_code_point);
  } else {
    std::fprintf(stderr, "%s: not converted from %s: line %u, column %u is not %s text\n", name,
                 encoding, line, column, encoding);
  }
}

void say_changes(const char* name, const FixPlan& plan) {
  std::fprintf(stderr, "%s:", name);
  const char* separator = " ";
  for (int kind = 0; kind < kFixKindCount; ++kind) {
    char said[128];
    describe_fix_kind(plan, static_cast<FixKind>(kind), said, sizeof said);
    if (said[0] == '\0') continue;
    std::fprintf(stderr, "%s%s", separator, said);
    separator = "; ";
  }
  std::fputc('\n', stderr);
}

// Writes the repaired text over the file, through a new version that
// replaces it whole only when every byte was written.
bool write_file(const char* name, const uint8_t* bytes, uint32_t size) {
  FileStream* out = open_file(name, "wb");
  if (out == nullptr) return false;
  bool written = true;
  for (uint32_t at = 0; at < size && written;) {
    const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(size - at, 0x8000));
    written = write_block(bytes + at, count, out) == count;
    at += count;
  }
  const int write_errno = errno;
  const bool closed = close_file(out) == kFileOk;
  if (!written) errno = write_errno;
  return written && closed;
}

// The line (from 0, every LF ending one) that holds position at; the
// position past the text belongs to the last line.
uint32_t line_of(const FileCheck& check, uint32_t at) {
  const uint32_t* starts = check.line_starts;
  return static_cast<uint32_t>(std::upper_bound(starts, starts + check.line_count, at) - starts) - 1;
}

uint32_t line_start(const FileCheck& check, uint32_t line) {
  return line < check.line_count ? check.line_starts[line] : check.size;
}

// The lines of bytes, each with its prefix; a last line without its line
// feed is marked as diff marks it.
void write_lines(char prefix, const uint8_t* bytes, uint32_t size, FILE* out) {
  for (uint32_t at = 0; at < size;) {
    const uint8_t* lf = find_byte(bytes + at, bytes + size, '\n');
    const uint32_t end = static_cast<uint32_t>(lf - bytes) + (lf < bytes + size ? 1 : 0);
    std::fputc(prefix, out);
    std::fwrite(bytes + at, 1, end - at, out);
    if (lf == bytes + size) std::fputs("\n\\ No newline at end of file\n", out);
    at = end;
  }
}

uint32_t count_lines(const uint8_t* bytes, uint32_t size) {
  uint32_t lines = 0;
  for (uint32_t at = 0; at < size; ++lines) {
    const uint8_t* lf = find_byte(bytes + at, bytes + size, '\n');
    at = static_cast<uint32_t>(lf - bytes) + (lf < bytes + size ? 1 : 0);
  }
  return lines;
}

// A run of edits on adjacent lines, first_line to last_line of the text,
// and the bytes those lines become, in g_diff_bytes.
struct DiffBlock {
  uint32_t first_edit, end_edit;
  uint32_t first_line, last_line;
  uint32_t new_at, new_size;
};

DiffBlock g_blocks[kMaxFixEdits];
uint8_t g_diff_bytes[kMaxFixBytes];

}  // namespace

void write_unified_diff(const char* name, FileCheck* check, const FixPlan& plan, FILE* out) {
  constexpr uint32_t kContext = 3;
  fill_line_starts(check);
  const uint8_t* const text = check->text;
  // The lines of text: a last one without its line feed counts.
  const uint32_t lines = count_lines(text, check->size);
  uint32_t block_count = 0;
  for (uint32_t k = 0; k < plan.edit_count; ++k) {
    const FixEdit& e = plan.edits[k];
    const uint32_t first = line_of(*check, e.start);
    const uint32_t last = line_of(*check, e.end > e.start ? e.end - 1 : e.start);
    if (block_count > 0 && first <= g_blocks[block_count - 1].last_line + 1) {
      DiffBlock& b = g_blocks[block_count - 1];
      b.end_edit = k + 1;
      b.last_line = std::max(b.last_line, last);
      continue;
    }
    g_blocks[block_count++] = DiffBlock{k, k + 1, first, last, 0, 0};
  }
  // Each block's lines as the edits leave them, one after the other.
  uint32_t used = 0;
  for (uint32_t i = 0; i < block_count; ++i) {
    DiffBlock& b = g_blocks[i];
    const uint32_t from = line_start(*check, b.first_line);
    const uint32_t to = line_start(*check, b.last_line + 1);
    uint32_t at = from;
    b.new_at = used;
    for (uint32_t k = b.first_edit; k < b.end_edit; ++k) {
      const FixEdit& e = plan.edits[k];
      std::memcpy(g_diff_bytes + used, text + at, e.start - at);
      used += e.start - at;
      std::memcpy(g_diff_bytes + used, plan.bytes + e.replacement_at, e.replacement_length);
      used += e.replacement_length;
      at = e.end;
    }
    std::memcpy(g_diff_bytes + used, text + at, to - at);
    used += to - at;
    b.new_size = used - b.new_at;
  }
  std::fprintf(out, "--- a/%s\n+++ b/%s\n", name, name);
  int64_t shift = 0;  // lines the hunks before have added
  for (uint32_t i = 0; i < block_count;) {
    // The blocks whose context meets make one hunk.
    uint32_t j = i + 1;
    while (j < block_count && g_blocks[j].first_line <= g_blocks[j - 1].last_line + 2 * kContext + 1) {
      ++j;
    }
    const uint32_t first = g_blocks[i].first_line > kContext ? g_blocks[i].first_line - kContext : 0;
    const uint32_t end = std::min(lines, g_blocks[j - 1].last_line + 1 + kContext);
    const uint32_t hunk_end = std::max(end, g_blocks[j - 1].last_line + 1);
    const uint32_t hunk_from = line_start(*check, first);
    const uint32_t old_count = count_lines(text + hunk_from, line_start(*check, hunk_end) - hunk_from);
    uint32_t new_count = old_count;
    for (uint32_t k = i; k < j; ++k) {
      const DiffBlock& b = g_blocks[k];
      const uint32_t from = line_start(*check, b.first_line);
      new_count += count_lines(g_diff_bytes + b.new_at, b.new_size);
      new_count -= count_lines(text + from, line_start(*check, b.last_line + 1) - from);
    }
    // An empty side names the line before it, as diff does.
    const int64_t old_start = old_count > 0 ? first + 1 : first;
    const int64_t new_start = new_count > 0 ? first + 1 + shift : first + shift;
    std::fprintf(out, "@@ -%lld,%u +%lld,%u @@\n", static_cast<long long>(old_start), old_count,
                 static_cast<long long>(new_start), new_count);
    uint32_t line = first;
    for (uint32_t k = i; k < j; ++k) {
      const DiffBlock& b = g_blocks[k];
      const uint32_t context_from = line_start(*check, line);
      const uint32_t from = line_start(*check, b.first_line);
      const uint32_t to = line_start(*check, b.last_line + 1);
      write_lines(' ', text + context_from, from - context_from, out);
      write_lines('-', text + from, to - from, out);
      write_lines('+', g_diff_bytes + b.new_at, b.new_size, out);
      line = b.last_line + 1;
    }
    const uint32_t context_from = line_start(*check, line);
    write_lines(' ', text + context_from, line_start(*check, hunk_end) - context_from, out);
    shift += static_cast<int64_t>(new_count) - old_count;
    i = j;
  }
}

namespace {

// Makes the repairs of g_plan on the file's text (size bytes in g_text),
// then those the repaired text still has, round by round: gives the plan
// of them all in *total and the repaired text, or false when the file is
// to stay as it is (said on standard error).
bool repair_in_rounds(const char* name, uint32_t size, const FixOptions& options,
                      const FixPlan** total_out, const uint8_t** fixed_out, uint32_t* size_out) {
  FixPlan* total = &g_total[0];
  FixPlan* spare = &g_total[1];
  *total = g_plan;
  uint8_t* fixed = g_fixed[0];
  uint8_t* spare_text = g_fixed[1];
  uint32_t fixed_size = 0;
  if (!apply_fixes(g_text, size, g_plan, fixed, kMaxFixBytes, &fixed_size) ||
      fixed_size > kMaxHelpFileSize) {
    say_unchanged(name, "repaired, it would be larger than 65,535 bytes");
    return false;
  }
  for (int round = 1;; ++round) {
    // The repaired text must be free of errors: a file with one that no
    // repair removes stays as it is.
    begin_check(&g_fixed_check, fixed, fixed_size);
    g_fixed_check.line_width = options.line_width;
    check_help_text(&g_fixed_check);
    sort_findings(&g_fixed_check);
    if (errors_of(g_fixed_check) > 0 || plan_fixes(g_fixed_check, &g_plan) != kFixPlanned) {
      say_unchanged(name, "it has errors that no repair removes");
      return false;
    }
    keep_enabled_fixes(&g_plan, options.enabled);
    if (g_plan.edit_count == 0) break;
    uint32_t next_size = 0;
    if (round == kMostRounds || !compose_fixes(size, *total, g_plan, spare) ||
        !apply_fixes(fixed, fixed_size, g_plan, spare_text, kMaxFixBytes, &next_size) ||
        next_size > kMaxHelpFileSize) {
      say_unchanged(name, "its repairs do not settle");
      return false;
    }
    std::swap(total, spare);
    std::swap(fixed, spare_text);
    fixed_size = next_size;
  }
  // The composed plan makes the same text from the file's: the diff shows
  // what is written.
  uint32_t composed_size = 0;
  if (!apply_fixes(g_text, size, *total, spare_text, kMaxFixBytes, &composed_size) ||
      composed_size != fixed_size || std::memcmp(spare_text, fixed, fixed_size) != 0) {
    say_unchanged(name, "its repairs do not settle");
    return false;
  }
  *total_out = total;
  *fixed_out = fixed;
  *size_out = fixed_size;
  return true;
}

}  // namespace

FixFileResult fix_file(const char* name, const FixOptions& options) {
  IndexName index_name;
  const IndexNameResult named = make_index_name(name, &index_name);
  if (named == kIndexNameNoMemory) {
    std::fprintf(stderr, "%s: %s: not enough memory for the index file's name\n", kProgram, name);
    return kFixFileTrouble;
  }
  if (named == kIndexNameReserved) {
    say_unchanged(name, "ravelo refuses the help system's own help file");
    return kFixFileRefused;
  }
  uint32_t size = 0;
  FileStream* help = open_file(name, "rb");
  const ReadResult read = help == nullptr ? kReadNotOpened
                                          : read_whole_stream(help, g_text, sizeof g_text, &size,
                                                              kRegularFileOnly);
  const bool own_index = read == kReadOk && stream_is_file(help, index_name.text);
  const int read_errno = errno;
  if (help != nullptr) close_file(help);
  release_index_name(&index_name);
  if (read == kReadNotRegular && read_errno != EISDIR) {
    std::fprintf(stderr, "%s: %s: not a regular file; ravelo refuses it (\"help file not found\")\n",
                 kProgram, name);
    return kFixFileTrouble;
  }
  if (read != kReadOk && read != kReadTooLarge) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, name, std::strerror(read_errno));
    return kFixFileTrouble;
  }
  if (read == kReadTooLarge || size > kMaxHelpFileSize) {
    say_unchanged(name, "larger than 65,535 bytes, the most ravelo handles");
    return kFixFileRefused;
  }
  if (own_index) {
    say_unchanged(name, "it is its own index file");
    return kFixFileRefused;
  }
  begin_check(&g_check, g_text, size);
  g_check.line_width = options.line_width;
  check_help_text(&g_check);
  sort_findings(&g_check);
  const FixPlanResult planned = plan_fixes(g_check, &g_plan);
  if (planned == kFixPlanFull) {
    say_unchanged(name, "more repairs than one run makes");
    return kFixFileRefused;
  }
  if (planned == kFixNotChecked) {
    say_unchanged(name, "it has errors that no repair removes");
    return kFixFileRefused;
  }
  keep_enabled_fixes(&g_plan, options.enabled);
  if (g_plan.edit_count == 0) {
    if (errors_of(g_check) > 0) {
      say_unchanged(name, "it has errors that no repair removes");
      return kFixFileRefused;
    }
    say_conversion_refused(name, g_plan, &g_check);
    return kFixFileUnchanged;
  }
  const FixPlan* total = nullptr;
  const uint8_t* fixed = nullptr;
  uint32_t fixed_size = 0;
  if (!repair_in_rounds(name, size, options, &total, &fixed, &fixed_size)) return kFixFileRefused;
  if (options.diff) {
    write_unified_diff(name, &g_check, *total, stdout);
    say_conversion_refused(name, *total, &g_check);
    return kFixFileChanged;
  }
  // The repaired text takes the file's place: a link to it would be
  // replaced, and the file it leads to keep the old text.
  if (!is_sole_name_of_file(name)) {
    say_unchanged(name, "it is a link, or has other names; repair the file it leads to");
    return kFixFileRefused;
  }
  if (!write_file(name, fixed, fixed_size)) {
    std::fprintf(stderr, "%s: %s: cannot write the repaired file: %s\n", kProgram, name,
                 std::strerror(errno));
    return kFixFileTrouble;
  }
  say_changes(name, *total);
  say_conversion_refused(name, *total, &g_check);
  return kFixFileChanged;
}
