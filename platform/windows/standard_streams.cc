// The standard streams and the arguments on Windows.
#include "platform/program.h"

// windows.h first: shellapi.h needs what it defines.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdlib>

#include "platform/windows/windows_io.h"

namespace {
bool g_standard_output_closed = false;
}  // namespace

void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // A descriptor the process was started without (no console, nothing
    // redirected, a closed handle) leads nowhere: it gets NUL.
    if (_get_osfhandle(fd) < 0) {
      if (fd == 1) g_standard_output_closed = true;
      const int opened = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
      if (opened < 0) std::_Exit(1);
      if (opened != fd) {
        if (_dup2(opened, fd) != 0) std::_Exit(1);
        _close(opened);
      }
    }
  }
  use_binary_standard_streams();
}

bool standard_output_was_closed() { return g_standard_output_closed; }

void use_binary_standard_streams() {
  // Bytes pass as they are: in text mode the run-time would turn "\n"
  // into "\r\n" on the way out and stop reading at a byte 0x1A.
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) >= 0) _setmode(fd, _O_BINARY);
  }
}

namespace {

HANDLE g_vt_console = INVALID_HANDLE_VALUE;
DWORD g_vt_console_mode = 0;

void restore_console_mode() { SetConsoleMode(g_vt_console, g_vt_console_mode); }

}  // namespace

bool shows_escape_colors(int fd) {
  HANDLE handle = handle_of(fd);
  DWORD mode;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  // A console from before virtual-terminal processing refuses the mode.
  if (!SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) return false;
  if (g_vt_console == INVALID_HANDLE_VALUE) {
    g_vt_console = handle;
    g_vt_console_mode = mode;
    // The program's one way out gives the console its mode back.
    at_program_exit(restore_console_mode);
  }
  return true;
}

void use_utf8_arguments(int* argc, char*** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  char** utf8 = static_cast<char**>(std::calloc(static_cast<size_t>(count) + 1, sizeof(char*)));
  if (utf8 == nullptr) {
    LocalFree(wide);
    return;
  }
  for (int i = 0; i < count; ++i) {
    utf8[i] = wide_to_utf8(wide[i]);
    if (utf8[i] == nullptr) {
      LocalFree(wide);
      return;  // the arguments as the run-time gave them (the block is kept: few bytes)
    }
  }
  LocalFree(wide);
  // The converted arguments live as long as the program.
  *argc = count;
  *argv = utf8;
}
