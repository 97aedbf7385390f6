#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/program.h"

namespace {

// Writes all bytes to standard output, retrying short writes.
void write_all(const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(STDOUT_FILENO, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // console output has no one to report to
    }
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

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

// The default sink. Bytes go out at once and exactly as given, so progress
// marks show while the work goes on and captured output is byte-exact.
void write_stdout(const char* bytes, size_t count) {
  if (g_terminal == kNotChecked) {
    g_terminal = isatty(STDOUT_FILENO) ? kTerminal : kNotTerminal;
    if (g_terminal == kTerminal) at_program_exit(end_open_row);
  }
  write_all(bytes, count);
  if (g_terminal == kTerminal && count > 0) g_row_open = bytes[count - 1] != '\n';
}

ConsoleSink g_sink = write_stdout;

}  // namespace

void console_set_sink(ConsoleSink sink) { g_sink = sink ? sink : write_stdout; }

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
