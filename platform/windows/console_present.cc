// The text screen on the Windows console: its cells written as they are.
// Each cell is the Unicode character of the code page 437 glyph and the PC
// attribute, whose bits are the console's (blue 1, green 2, red 4, bright
// 8, the background in the high four bits); bit 7, the PC's blink, is left
// off, as the terminal's presenter shows only the eight dark backgrounds.
// Only the rows that changed since the last frame are written, one
// WriteConsoleOutputW each, and the screen stands where the presenter puts
// it on a terminal: at the window's bottom-left corner, or its top-left
// when the presenter is set at_top. The presenter's record keeps what the
// console shows, and its size.
#include <windows.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/display_os.h"
#include "platform/screen.h"
#include "platform/windows/console_screen.h"

namespace {

// The attribute of the cells outside the screen, as a console starts.
constexpr WORD kBlankAttribute = 7;

void fill_window(HANDLE buffer, const SMALL_RECT& window) {
  const DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
  DWORD written = 0;
  for (SHORT row = window.Top; row <= window.Bottom; ++row) {
    const COORD start = {window.Left, row};
    FillConsoleOutputCharacterW(buffer, L' ', width, start, &written);
    FillConsoleOutputAttribute(buffer, kBlankAttribute, width, start, &written);
  }
}

void set_cursor(HANDLE buffer, Presenter* p, bool visible) {
  const int want = visible ? 1 : 0;
  if (p->cursor_visible == want) return;
  CONSOLE_CURSOR_INFO cursor;
  if (!GetConsoleCursorInfo(buffer, &cursor)) return;
  cursor.bVisible = visible ? TRUE : FALSE;
  if (SetConsoleCursorInfo(buffer, &cursor)) p->cursor_visible = want;
}

}  // namespace

void display_present(Display* display) {
  Presenter* p = &display->presenter;
  const TextScreen& screen = g_text_screen;
  HANDLE buffer = console_screen_buffer();
  SMALL_RECT window;
  if (!console_screen_window(&window)) return;
  const bool full = p->repaint;
  bool failed = false;
  if (full) fill_window(buffer, window);
  // Screen row r (1-based) lies on window row r + offset.
  const int offset = p->at_top ? 0 : p->terminal_rows - kScreenRows;
  const int columns = p->terminal_columns < kScreenColumns ? p->terminal_columns : kScreenColumns;
  for (int row = 1; row <= kScreenRows; ++row) {
    const int window_row = row + offset;
    if (window_row < 1 || window_row > p->terminal_rows) continue;
    const ScreenCell* cells = screen.cells[row - 1];
    ScreenCell* shown = p->shown[row - 1];
    if (!full && std::memcmp(cells, shown, static_cast<size_t>(columns) * sizeof *cells) == 0) continue;
    CHAR_INFO line[kScreenColumns];
    for (int column = 0; column < columns; ++column) {
      line[column].Char.UnicodeChar = static_cast<wchar_t>(cp437_code_point(cells[column].character));
      line[column].Attributes = static_cast<WORD>(cells[column].attribute & 0x7F);
    }
    const SHORT top = static_cast<SHORT>(window.Top + window_row - 1);
    SMALL_RECT region = {window.Left, top, static_cast<SHORT>(window.Left + columns - 1), top};
    if (WriteConsoleOutputW(buffer, line, COORD{static_cast<SHORT>(columns), 1}, COORD{0, 0}, &region)) {
      std::memcpy(shown, cells, static_cast<size_t>(columns) * sizeof *cells);
    } else {
      failed = true;  // what the row shows is not known: repainted next time
    }
  }
  p->repaint = failed;
  const int cursor_row = screen.cursor_row + offset;
  const bool cursor_shown = screen.cursor_row <= kScreenRows && cursor_row >= 1 &&
                            cursor_row <= p->terminal_rows && screen.cursor_column <= columns;
  if (cursor_shown && (cursor_row != p->cursor_row || screen.cursor_column != p->cursor_column)) {
    const COORD at = {static_cast<SHORT>(window.Left + screen.cursor_column - 1),
                      static_cast<SHORT>(window.Top + cursor_row - 1)};
    if (SetConsoleCursorPosition(buffer, at)) {
      p->cursor_row = cursor_row;
      p->cursor_column = screen.cursor_column;
    }
  }
  set_cursor(buffer, p, cursor_shown);
}
