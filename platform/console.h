// Console output: formatted messages written at the cursor.
//
// ravelo's console is standard output, byte for byte (the messages carry
// their own "\r" and "\n"). colorpick redirects the console onto its
// in-memory text screen with console_set_sink.
#ifndef RAVELO_PLATFORM_CONSOLE_H_
#define RAVELO_PLATFORM_CONSOLE_H_

#include <cstddef>

// Formats like printf and hands the bytes to the current sink.
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where console bytes go. The default sink writes to standard output.
using ConsoleSink = void (*)(const char* bytes, size_t count);
void console_set_sink(ConsoleSink sink);

// Sends what the default sink holds back. Off a terminal the default sink
// gathers bytes and writes them at the program's end; anything that waits
// for the user calls this first so that the question is seen.
void console_flush();

#endif  // RAVELO_PLATFORM_CONSOLE_H_
