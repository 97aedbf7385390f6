#include "platform/console_output.h"

#include <windows.h>

#include "platform/io_helpers.h"
#include "platform/windows/windows_io.h"

bool standard_output_is_terminal() { return is_console(handle_of(1)); }

// The console control handler is installed at start, so a hook costs
// nothing here: NUL is not told apart.
bool standard_output_discards() { return false; }

// A pipe that takes nothing holds the write up until the signals module
// ends the process.
size_t write_standard_output_at_signal(const char* bytes, size_t count) {
  size_t done = 0;
  write_all(1, bytes, count, &done);
  return done;
}
