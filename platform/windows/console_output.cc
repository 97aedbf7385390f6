#include "platform/console_output.h"

#include <windows.h>

#include "platform/posix_io.h"
#include "platform/windows/windows_io.h"

bool standard_output_is_terminal() { return is_console(handle_of(1)); }

// Only asked where the signals are held back, which they never are here.
bool standard_output_never_waits() { return false; }

// A pipe that takes nothing holds the write up until the signals module
// ends the process.
size_t write_standard_output_at_signal(const char* bytes, size_t count) {
  size_t done = 0;
  write_all(1, bytes, count, &done);
  return done;
}
