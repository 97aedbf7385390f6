// The terminal on Windows: the console. Raw mode is the console input
// without line input and echo (Ctrl+C still ends the program as a control
// event); keys are read with ReadConsoleInputW and handed on as the bytes a
// terminal sends for them, so that the one key decoder serves both systems.
// A window-size change comes as an input event (kTerminalResized); there
// is no suspend, so kTerminalResumed never comes. Input that is no console
// (a pipe, a file, NUL) is read as bytes.
#include "platform/terminal.h"

#include <windows.h>

#include <cstring>

#include "platform/io_helpers.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "platform/terminal_os.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/windows_io.h"

namespace {

int g_in_fd = -1;
HANDLE g_in = INVALID_HANDLE_VALUE;
int g_out_fd = -1;
bool g_opened = false;
bool g_in_is_console = false;
DWORD g_saved_mode = 0;
volatile LONG g_raw_held = 0;

// Bytes of keys already translated that did not fit the caller's buffer.
uint8_t g_pending[64];
size_t g_pending_count = 0;

void restore_modes() {
  if (InterlockedExchange(&g_raw_held, 0) == 0) return;
  write_leave_string(g_out_fd);
  SetConsoleMode(g_in, g_saved_mode);
}

// Appends the terminal bytes of one key press, repeats included, to the
// pending bytes.
void translate_key(const KEY_EVENT_RECORD& key) {
  char bytes[kConsoleKeyBytesMax];
  const size_t count = console_key_bytes(key, bytes);
  if (count == 0) return;
  for (WORD r = 0; r < (key.wRepeatCount ? key.wRepeatCount : 1); ++r) {
    if (g_pending_count + count > sizeof g_pending) return;
    std::memcpy(g_pending + g_pending_count, bytes, count);
    g_pending_count += count;
  }
}

size_t take_pending(uint8_t* buffer, size_t capacity) {
  const size_t n = g_pending_count < capacity ? g_pending_count : capacity;
  std::memcpy(buffer, g_pending, n);
  std::memmove(g_pending, g_pending + n, g_pending_count - n);
  g_pending_count -= n;
  return n;
}

// Reads the console's waiting input records: key presses become bytes,
// a buffer-size change an event. False when the console cannot be read.
bool read_console_records(uint8_t* events) {
  INPUT_RECORD records[16];
  DWORD count = 0;
  if (!ReadConsoleInputW(g_in, records, 16, &count)) return false;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) {
      translate_key(records[i].Event.KeyEvent);
    } else if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
      *events |= kTerminalResized;
    }
  }
  return true;
}

// A pipe cannot be waited on with a time limit: it is looked at every few
// milliseconds until bytes come, it ends, or the time runs out.
constexpr DWORD kPipeLookMs = 10;

TerminalResult wait_on_pipe(uint8_t* buffer, size_t capacity, int64_t deadline, TerminalWait* result) {
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(g_in, nullptr, 0, nullptr, &available, nullptr)) {
      result->end_of_input = true;  // the writer went away
      return kTerminalOk;
    }
    if (available > 0) {
      DWORD n = 0;
      const DWORD want = available < capacity ? available : static_cast<DWORD>(capacity);
      if (!ReadFile(g_in, buffer, want, &n, nullptr) || n == 0) {
        result->end_of_input = true;
      } else {
        result->byte_count = n;
      }
      return kTerminalOk;
    }
    const int32_t left = time_left(deadline);
    if (left == 0) return kTerminalOk;
    Sleep(left < 0 || static_cast<DWORD>(left) > kPipeLookMs ? kPipeLookMs : static_cast<DWORD>(left));
  }
}

}  // namespace

TerminalResult terminal_open(int in_fd, int out_fd) {
  if (g_opened) return in_fd == g_in_fd ? kTerminalOk : kTerminalFailed;
  if (in_fd < 0 || handle_of(in_fd) == INVALID_HANDLE_VALUE) return kTerminalFailed;
  g_in_fd = in_fd;
  g_in = handle_of(in_fd);
  g_out_fd = out_fd;
  g_in_is_console = is_console(g_in);
  signals_add_hook(restore_modes, kSignalEnding);
  at_program_exit(terminal_restore);
  g_opened = true;
  return kTerminalOk;
}

// The full-screen programs do not run on the Windows console yet: there is
// no terminal to draw on.
int terminal_open_controlling() { return -1; }

bool terminal_input_is_tty() { return g_opened && g_in_is_console; }

// A console has no background jobs.
bool terminal_in_foreground() { return g_opened && g_in_is_console; }

// The restore hook reads the strings only while raw mode is held.
bool terminal_strings_in_use() { return g_raw_held != 0; }

TerminalResult terminal_enter_raw() {
  if (!g_opened || !g_in_is_console) return kTerminalFailed;
  if (g_raw_held) return kTerminalOk;
  signals_block();
  TerminalResult result = kTerminalFailed;
  if (GetConsoleMode(g_in, &g_saved_mode)) {
    const DWORD raw = (g_saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                      ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    if (SetConsoleMode(g_in, raw)) {
      g_raw_held = 1;
      write_enter_string(g_out_fd);
      result = kTerminalOk;
    }
  }
  signals_unblock();
  return result;
}

void terminal_restore() {
  if (!g_opened) return;
  signals_block();
  restore_modes();
  signals_unblock();
}

bool terminal_raw_held() { return g_raw_held != 0; }

TerminalResult terminal_size(uint16_t* columns, uint16_t* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(handle_of(g_out_fd), &info)) return kTerminalFailed;
  *columns = static_cast<uint16_t>(info.srWindow.Right - info.srWindow.Left + 1);
  *rows = static_cast<uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
  return kTerminalOk;
}

TerminalResult wait_terminal_input(uint8_t* buffer, size_t capacity, int64_t deadline, TerminalWait* result) {
  if (!g_opened) return kTerminalFailed;
  if (!g_in_is_console) {
    if (GetFileType(g_in) == FILE_TYPE_PIPE) return wait_on_pipe(buffer, capacity, deadline, result);
    DWORD n = 0;
    if (!ReadFile(g_in, buffer, static_cast<DWORD>(capacity), &n, nullptr) || n == 0) {
      result->end_of_input = true;
    } else {
      result->byte_count = n;
    }
    return kTerminalOk;
  }
  for (;;) {
    if (g_pending_count > 0) {
      result->byte_count = take_pending(buffer, capacity);
      return kTerminalOk;
    }
    const int32_t left = time_left(deadline);
    const DWORD wait = WaitForSingleObject(g_in, left < 0 ? INFINITE : static_cast<DWORD>(left));
    if (wait == WAIT_TIMEOUT) return kTerminalOk;
    if (wait != WAIT_OBJECT_0 || !read_console_records(&result->events)) {
      result->end_of_input = true;
      return kTerminalOk;
    }
    if (result->events != 0) return kTerminalOk;
  }
}
