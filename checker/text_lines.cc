/*
 * Splits a text into lines at its LF bytes and turns byte offsets into lines and columns.
 * measure_lines comes first: it counts the lines and clears line_starts_filled, so that the next
 * fill_line_starts builds the table for that text. locate needs both calls before it, as it
 * searches line_count entries of the table. Both passes follow the same LFs through find_byte, so
 * the count and the entries written agree.
 */
#include "checker/text_lines.h"

#include <algorithm>
#include <cstring>

namespace {

// The kind of line that begins at start (before size), as a bit of
// line_leads, or 0.
uint8_t line_lead(const uint8_t* text, uint32_t start, uint32_t size) {
  const uint8_t c = text[start];
  if (c == '<' || c == '>') return kLeadMarker;
  // A brace that is the text's last byte gives 0, as there is no next byte to read.
  if (c == '{' && start + 1 < size && text[start + 1] != '{') return kLeadSingleBrace;
  return 0;
}

}  // namespace

const uint8_t* next_non_ascii(const uint8_t* p, const uint8_t* end) {
  // Eight bytes at a time, and four such words at once where there are
  // 32 bytes, since most of a help text is ASCII.
  constexpr uint64_t kHigh = 0x8080808080808080u;
  while (end - p >= 32) {
    uint64_t words[4];
    std::memcpy(words, p, sizeof words);
    // This only tells that the block holds a high byte; the narrower loops below find which one.
    if ((words[0] | words[1] | words[2] | words[3]) & kHigh) break;
    p += 32;
  }
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (word & kHigh) break;
    p += 8;
  }
  while (p < end && *p < 0x80) ++p;
  return p;
}

const uint8_t* find_byte(const uint8_t* p, const uint8_t* end, uint8_t c) {
  const void* found = p < end ? std::memchr(p, c, static_cast<size_t>(end - p)) : nullptr;
  return found != nullptr ? static_cast<const uint8_t*>(found) : end;
}

void measure_lines(FileCheck* check) {
  const uint8_t* const text = check->text;
  const uint32_t size = check->size;
  const uint8_t* const end = text + size;
  uint32_t count = 1;
  uint32_t line_start = 0;
  uint32_t widest = 0;
  uint8_t leads = size > 0 ? line_lead(text, 0, size) : 0;
  for (const uint8_t* lf = find_byte(text, end, '\n'); lf < end; lf = find_byte(lf + 1, end, '\n')) {
    const uint32_t at = static_cast<uint32_t>(lf - text);
    widest = std::max(widest, at - line_start);
    line_start = at + 1;
    ++count;
    // After a final LF line_start equals size: that empty last line is counted but has no first
    // byte.
    if (line_start < size) leads |= line_lead(text, line_start, size);
  }
  check->line_count = count;
  check->widest_line = std::max(widest, size - line_start);
  check->first_high_byte = static_cast<uint32_t>(next_non_ascii(text, end) - text);
  check->line_leads = leads;
  check->line_starts_filled = false;
}

void fill_line_starts(FileCheck* check) {
  if (check->line_starts_filled) return;
  check->line_starts_filled = true;
  const uint8_t* const text = check->text;
  const uint8_t* const end = text + check->size;
  uint32_t* const starts = check->line_starts;
  uint32_t count = 1;
  starts[0] = 0;
  for (const uint8_t* lf = find_byte(text, end, '\n'); lf < end; lf = find_byte(lf + 1, end, '\n')) {
    starts[count++] = static_cast<uint32_t>(lf - text) + 1;
  }
}

void locate(const FileCheck& check, uint32_t at, uint32_t* line, uint32_t* column) {
  // The last line start at or before the position.
  const uint32_t* starts = check.line_starts;
  const uint32_t* after = std::upper_bound(starts, starts + check.line_count, at);
  const uint32_t index = static_cast<uint32_t>(after - starts) - 1;
  *line = index + 1;
  *column = at - starts[index] + 1;
}
