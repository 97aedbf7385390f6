// UTF-8 as the checks and the JSON read it.
#ifndef RAVELO_CHECKER_UTF8_H_
#define RAVELO_CHECKER_UTF8_H_

#include <cstdint>

// The length of a valid UTF-8 sequence of two to four bytes at p (which
// is before end), or 0: no overlong form, no surrogate, nothing past
// U+10FFFF.
int utf8_sequence_length(const uint8_t* p, const uint8_t* end);

#endif  // RAVELO_CHECKER_UTF8_H_
