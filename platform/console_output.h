// What the console (console.cc) needs of the system: posix/ and
// windows/console_output.cc.
#ifndef RAVELO_PLATFORM_CONSOLE_OUTPUT_H_
#define RAVELO_PLATFORM_CONSOLE_OUTPUT_H_

#include <cstddef>

// True when standard output is a terminal (on Windows a console, which
// isatty cannot tell from NUL).
bool standard_output_is_terminal();

// After standard_output_is_terminal: true when standard output is the null
// device, which keeps nothing written to it; false otherwise, or when it
// is not known.
bool standard_output_discards();

// Writes the rows a signal finds to standard output, from the handler:
// on POSIX what a pipe takes at once, without ever waiting, and
// async-signal-safe; on Windows from the control event's thread, which
// the signals module ends after a while should a pipe take nothing. Gives
// the number of bytes written.
size_t write_standard_output_at_signal(const char* bytes, size_t count);

#endif  // RAVELO_PLATFORM_CONSOLE_OUTPUT_H_
