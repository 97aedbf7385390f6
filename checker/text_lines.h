// The text's lines, as an editor counts them (every LF starts a line): what
// one pass over the text measures of them, the table of where each starts,
// and the line and column of a position. Also the two searches the checks
// go through the text with.
#ifndef RAVELO_CHECKER_TEXT_LINES_H_
#define RAVELO_CHECKER_TEXT_LINES_H_

#include <cstdint>

#include "checker/check.h"

// Fills the counts of check's lines (line_count, widest_line, line_leads)
// and first_high_byte in one pass; the table of line starts waits for
// fill_line_starts.
void measure_lines(FileCheck* check);

// Fills line_starts, once for the text.
void fill_line_starts(FileCheck* check);

// The first byte above 127 at or after p, or end.
const uint8_t* next_non_ascii(const uint8_t* p, const uint8_t* end);

// The first byte c at or after p, or end.
const uint8_t* find_byte(const uint8_t* p, const uint8_t* end, uint8_t c);

#endif  // RAVELO_CHECKER_TEXT_LINES_H_
