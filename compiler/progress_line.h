// ravelo's progress line on the console: "Ravelo compiling" with its dots,
// the marks that clear them while the text is scanned, and the header error
// lines shown in its place.
#ifndef RAVELO_COMPILER_PROGRESS_LINE_H_
#define RAVELO_COMPILER_PROGRESS_LINE_H_

#include <cstdint>

#include "compiler/header_parser.h"

// Writes "Ravelo compiling" and its dots, and leaves the cursor on the
// first dot.
void show_progress_line();

// One progress mark: a space over the next dot.
void show_progress_mark();

// Blanks the console row the progress line stands on, so that a message
// written next stands alone.
void blank_progress_line();

// Blanks the progress line and writes the message for error with line;
// nothing follows the blanking for HeaderParsed.
void show_header_error(HeaderError error, uint16_t line);

#endif  // RAVELO_COMPILER_PROGRESS_LINE_H_
