#include "platform/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/posix_io.h"
#include "platform/program.h"

namespace {

// Console output has no one to report a failed write to.
void write_all(const char* bytes, size_t count) { ::write_all(STDOUT_FILENO, bytes, count); }

// On a terminal the console remembers whether the cursor's row holds text
// written since the last line feed, so that the program's end can finish
// that row and the shell's prompt does not run on after a message.
enum TerminalState : int { kNotChecked, kNotTerminal, kTerminal };
int g_terminal = kNotChecked;
bool g_row_open = false;

void end_open_row() {
  if (g_row_open) write_all("\r\n", 2);
  g_row_open = false;
}

// Off a terminal nobody watches the progress marks appear, so the bytes are
// gathered and written in one go (at the end, when the buffer fills, or
// before the program waits for a key) instead of one write per mark.
char g_pending[4096];
size_t g_pending_count = 0;

void flush_pending() {
  write_all(g_pending, g_pending_count);
  g_pending_count = 0;
}

// The default sink. Bytes go out exactly as given; on a terminal at once,
// so progress marks show while the work goes on.
void write_stdout(const char* bytes, size_t count) {
  if (g_terminal == kNotChecked) {
    g_terminal = isatty(STDOUT_FILENO) ? kTerminal : kNotTerminal;
    at_program_exit(g_terminal == kTerminal ? end_open_row : flush_pending);
  }
  if (g_terminal == kTerminal) {
    write_all(bytes, count);
    if (count > 0) g_row_open = bytes[count - 1] != '\n';
    return;
  }
  if (g_pending_count + count > sizeof g_pending) flush_pending();
  if (count > sizeof g_pending) {
    write_all(bytes, count);
    return;
  }
  std::memcpy(g_pending + g_pending_count, bytes, count);
  g_pending_count += count;
}

ConsoleSink g_sink = write_stdout;

}  // namespace

void console_set_sink(ConsoleSink sink) {
  flush_pending();
  g_sink = sink ? sink : write_stdout;
}

void console_flush() { flush_pending(); }

void console_print(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  size_t count = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
  g_sink(buffer, count);
}
