#include "platform/console_output.h"

#include <windows.h>

#include "platform/posix_io.h"
#include "platform/windows/windows_io.h"

bool standard_output_is_terminal() { return is_console(handle_of(1)); }

// A pipe that takes nothing holds the write up until the signals module
// ends the process.
void write_standard_output_at_signal(const char* bytes, size_t count) { write_all(1, bytes, count); }
