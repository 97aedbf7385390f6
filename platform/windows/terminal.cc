// The terminal on Windows: the console. Raw mode is the console input
// without line input and echo (Ctrl+C still ends the program as a control
// event); keys are read with ReadConsoleInputW, each key event made a PC
// key on its own (console_keys.h), so that no Escape deadline applies. A
// window-size change comes as an input event, or is seen when the window's
// size differs from the one last given (kTerminalResized); there is no
// suspend, so kTerminalResumed never comes. Input that is no console (a
// pipe, a file, NUL) is read as bytes.
//
// A full-screen program opens the console itself (terminal_open_controlling);
// its raw mode then also makes the program's own screen buffer active in
// place of the enter string, and the restore makes the console's buffer
// active again in place of the leave string (console_screen.h).
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>

#include "platform/io_helpers.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "platform/terminal_os.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/console_screen.h"
#include "platform/windows/windows_io.h"

namespace {

int g_in_fd = -1;
HANDLE g_in = INVALID_HANDLE_VALUE;
int g_out_fd = -1;
bool g_opened = false;
bool g_in_is_console = false;
DWORD g_saved_mode = 0;
volatile LONG g_raw_held = 0;

bool g_console_screen = false;  // the input is the console the program draws on
// The window's size last given by terminal_size; 0 until then.
uint16_t g_known_columns = 0;
uint16_t g_known_rows = 0;

// Keys already read that did not fit the caller's buffer.
KeyCode g_pending[64];
size_t g_pending_count = 0;

void restore_modes() {
  if (InterlockedExchange(&g_raw_held, 0) == 0) return;
  if (g_console_screen) {
    console_screen_leave();
  } else {
    write_leave_string(g_out_fd);
  }
  SetConsoleMode(g_in, g_saved_mode);
}

// Appends the PC key of one key press, repeats included, to the pending
// keys.
void translate_key(const KEY_EVENT_RECORD& key) {
  KeyCode pc_key;
  if (!console_key_code(key, &pc_key)) return;
  for (WORD r = 0; r < (key.wRepeatCount ? key.wRepeatCount : 1); ++r) {
    if (g_pending_count == sizeof g_pending / sizeof g_pending[0]) return;
    g_pending[g_pending_count++] = pc_key;
  }
}

size_t take_pending(KeyCode* keys, size_t capacity) {
  const size_t n = g_pending_count < capacity ? g_pending_count : capacity;
  std::memcpy(keys, g_pending, n * sizeof g_pending[0]);
  std::memmove(g_pending, g_pending + n, (g_pending_count - n) * sizeof g_pending[0]);
  g_pending_count -= n;
  return n;
}

bool window_size(HANDLE buffer, uint16_t* columns, uint16_t* rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(buffer, &info)) return false;
  *columns = static_cast<uint16_t>(info.srWindow.Right - info.srWindow.Left + 1);
  *rows = static_cast<uint16_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
  return true;
}

HANDLE output_buffer() { return console_screen_opened() ? console_screen_buffer() : handle_of(g_out_fd); }

// Reads the console's waiting input records: key presses become keys, a
// buffer-size change an event. The classic console tells of a new buffer
// size only, not of a new window size, so the window is looked at too.
// False when the console cannot be read.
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
  uint16_t columns = 0, rows = 0;
  if (g_known_columns != 0 && window_size(output_buffer(), &columns, &rows) &&
      (columns != g_known_columns || rows != g_known_rows)) {
    *events |= kTerminalResized;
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
  g_console_screen = console_screen_opened() && g_in_is_console;
  signals_add_hook(restore_modes, kSignalEnding);
  at_program_exit(terminal_restore);
  g_opened = true;
  return kTerminalOk;
}

// The console's input as a descriptor; its screen buffer is kept by
// console_screen.cc. -1 when the process has no console.
int terminal_open_controlling() {
  HANDLE input = console_screen_open();
  if (input == INVALID_HANDLE_VALUE) return -1;
  return _open_osfhandle(reinterpret_cast<intptr_t>(input), _O_RDONLY | _O_BINARY);
}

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
    DWORD raw = (g_saved_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT;
    // A mouse selection in quick-edit mode would hold the program's output
    // until it ends; the program drawing the whole window turns it off.
    if (g_console_screen) raw = (raw & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS;
    if (SetConsoleMode(g_in, raw)) {
      if (!g_console_screen) {
        write_enter_string(g_out_fd);
        g_raw_held = 1;
        result = kTerminalOk;
      } else if (console_screen_enter()) {
        g_raw_held = 1;
        result = kTerminalOk;
      } else {
        SetConsoleMode(g_in, g_saved_mode);
      }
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
  if (!window_size(output_buffer(), columns, rows)) return kTerminalFailed;
  g_known_columns = *columns;
  g_known_rows = *rows;
  return kTerminalOk;
}

bool terminal_reads_key_events() { return g_opened && g_in_is_console; }

TerminalResult wait_terminal_keys(KeyCode* keys, size_t capacity, int64_t deadline, TerminalWait* result) {
  if (!g_opened || !g_in_is_console) return kTerminalFailed;
  for (;;) {
    if (g_pending_count > 0) {
      result->byte_count = take_pending(keys, capacity);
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
  // A console's input is read as keys (wait_terminal_keys).
  return kTerminalFailed;
}
