#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace {

// Writes all bytes to standard output, retrying short writes.
void write_stdout(const char* bytes, size_t count) {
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
