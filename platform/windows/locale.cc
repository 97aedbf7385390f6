// Whether the user's text is UTF-8 on Windows: the console's output code
// page when standard output is a console, the system's code page otherwise.
#include <windows.h>

#include "platform/cp437.h"
#include "platform/windows/windows_io.h"

bool locale_uses_utf8() {
  if (is_console(handle_of(1))) return GetConsoleOutputCP() == CP_UTF8;
  return GetACP() == CP_UTF8;
}
