// Console output: formatted messages written at the cursor.
//
// ravelo's console is standard output. The messages carry their own "\r"
// and "\n" and are written for a screen cursor: "\r" goes back to the left
// column, "\n" one row down in the same column. On a terminal the bytes go
// out as they are, and a row left open is ended at the program's end. Off a
// terminal (a pipe, a file) the console writes what an 80-column screen
// would show, row by row: each row once it is complete (at "\n", or when its
// 80th column has been written) without its trailing blanks and with "\n",
// and at the end the last row when it shows anything; a signal that ends
// the program writes the rows shown so far the same way, without waiting
// on a full pipe (rows bound for /dev/null are let go, as nothing would
// keep them). colorpick redirects
// the console onto its in-memory text screen with console_set_sink.
#ifndef RAVELO_PLATFORM_CONSOLE_H_
#define RAVELO_PLATFORM_CONSOLE_H_

#include <cstddef>

// Formats like printf and hands the bytes to the current sink.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where console bytes go. The default sink writes to standard output.
using ConsoleSink = void (*)(const char* bytes, size_t count);
void console_set_sink(ConsoleSink sink);

// Sends the rows the default sink holds back. Off a terminal the default
// sink gathers complete rows and writes them at the program's end; anything
// that can wait (for the user, a printer) calls this first, so that the
// question is seen.
void console_flush();

#endif  // RAVELO_PLATFORM_CONSOLE_H_
