#include "platform/windows/console_screen.h"

namespace {

HANDLE g_input = INVALID_HANDLE_VALUE;
HANDLE g_console_buffer = INVALID_HANDLE_VALUE;  // CONOUT$: the shell's screen
HANDLE g_own_buffer = INVALID_HANDLE_VALUE;
volatile LONG g_entered = 0;

HANDLE open_console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

}  // namespace

HANDLE console_screen_open() {
  if (g_input != INVALID_HANDLE_VALUE) return g_input;
  HANDLE input = open_console(L"CONIN$");
  if (input == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
  HANDLE output = open_console(L"CONOUT$");
  if (output == INVALID_HANDLE_VALUE) {
    CloseHandle(input);
    return INVALID_HANDLE_VALUE;
  }
  g_input = input;
  g_console_buffer = output;
  return input;
}

bool console_screen_opened() { return g_input != INVALID_HANDLE_VALUE; }

bool console_screen_enter() {
  if (g_console_buffer == INVALID_HANDLE_VALUE) return false;
  if (g_entered) return true;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(g_console_buffer, &info)) return false;
  if (g_own_buffer == INVALID_HANDLE_VALUE) {
    g_own_buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (g_own_buffer == INVALID_HANDLE_VALUE) return false;
  }
  // As large as the window, so that the classic console shows no scroll
  // bars. A new buffer has the console's default size, which may be larger
  // or smaller than the window: its window is set to the console's first
  // (possible once the buffer is at least as large), then the buffer to
  // the window, and the window again where the buffer had to grow first.
  // A console that keeps its own sizes is drawn on as it is.
  const COORD size = {static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1),
                      static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1)};
  const SMALL_RECT window = {0, 0, static_cast<SHORT>(size.X - 1), static_cast<SHORT>(size.Y - 1)};
  const bool window_set = SetConsoleWindowInfo(g_own_buffer, TRUE, &window) != 0;
  SetConsoleScreenBufferSize(g_own_buffer, size);
  if (!window_set) SetConsoleWindowInfo(g_own_buffer, TRUE, &window);
  CONSOLE_CURSOR_INFO cursor;
  if (GetConsoleCursorInfo(g_own_buffer, &cursor)) {
    cursor.bVisible = FALSE;
    SetConsoleCursorInfo(g_own_buffer, &cursor);
  }
  if (!SetConsoleActiveScreenBuffer(g_own_buffer)) return false;
  g_entered = 1;
  return true;
}

void console_screen_leave() {
  if (InterlockedExchange(&g_entered, 0) == 0) return;
  SetConsoleActiveScreenBuffer(g_console_buffer);
}

HANDLE console_screen_buffer() { return g_entered ? g_own_buffer : g_console_buffer; }

bool console_screen_window(SMALL_RECT* window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(console_screen_buffer(), &info)) return false;
  *window = info.srWindow;
  return true;
}
