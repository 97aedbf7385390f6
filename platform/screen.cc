/*
 * Keeps a text screen in memory as a grid of character and attribute cells, with a cursor, a
 * current attribute and a window that bounds output. Everything works on the one g_text_screen,
 * whose window and cursor hold 1-based screen coordinates, so cell indexes subtract 1. Written
 * bytes, including those from the console sink, land at the cursor, which wraps and scrolls inside
 * the window. The rectangle copies bypass window, cursor and current attribute.
 */
#include "platform/screen.h"

#include <cstring>

#include "platform/console.h"

TextScreen g_text_screen;

namespace {

constexpr uint8_t kBlank = ' ';

bool rect_on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && left <= right && right <= kScreenColumns && top >= 1 && top <= bottom &&
         bottom <= kScreenRows;
}

void fill_row(int row, int left, int right, uint8_t attribute) {
  for (int column = left; column <= right; ++column) {
    g_text_screen.cells[row - 1][column - 1] = ScreenCell{kBlank, attribute};
  }
}

// Moves the window's rows up by one; the bottom row becomes blank.
void scroll_window_up() {
  // Only the window's columns move, so cells beside it stay. Going top-down reads each row before
  // it is overwritten; a one-row window skips the loop and is just blanked.
  TextScreen& s = g_text_screen;
  size_t width = static_cast<size_t>(s.window_right - s.window_left + 1) * sizeof(ScreenCell);
  for (int row = s.window_top; row < s.window_bottom; ++row) {
    std::memmove(&s.cells[row - 1][s.window_left - 1], &s.cells[row][s.window_left - 1], width);
  }
  fill_row(s.window_bottom, s.window_left, s.window_right, s.attribute);
}

void next_row() {
  TextScreen& s = g_text_screen;
  if (s.cursor_row < s.window_bottom) {
    ++s.cursor_row;
  } else {
    scroll_window_up();
  }
}

bool cursor_in_window() {
  const TextScreen& s = g_text_screen;
  return s.cursor_column >= s.window_left && s.cursor_column <= s.window_right &&
         s.cursor_row >= s.window_top && s.cursor_row <= s.window_bottom;
}

void screen_console_sink(const char* bytes, size_t count) { screen_write(bytes, count); }

}  // namespace

void screen_reset() {
  TextScreen& s = g_text_screen;
  for (int row = 1; row <= kScreenRows; ++row) fill_row(row, 1, kScreenColumns, 7);
  s.window_left = 1;
  s.window_top = 1;
  s.window_right = kScreenColumns;
  s.window_bottom = kScreenRows;
  s.cursor_column = 1;
  s.cursor_row = 1;
  // The cells were just filled with 7, so this gives 7; the mask keeps the top bit clear.
  s.attribute = s.cells[0][0].attribute & 0x7F;
}

void screen_attach_console() { console_set_sink(screen_console_sink); }

void screen_write(const char* bytes, size_t count) {
  TextScreen& s = g_text_screen;
  // Output starts inside the window even when the cursor was put elsewhere
  // (hidden below the screen, or left behind by a smaller window).
  if (!cursor_in_window()) {
    s.cursor_column = s.window_left;
    s.cursor_row = s.window_top;
  }
  // Each step below leaves the cursor inside the window, so the check above is needed only once
  // per call.
  for (size_t i = 0; i < count; ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    if (byte == '\r') {
      s.cursor_column = s.window_left;
    } else if (byte == '\n') {
      // The column stays: from column 1, "ab\ncd" puts c in column 3 of the next row.
      next_row();
    } else {
      s.cells[s.cursor_row - 1][s.cursor_column - 1] = ScreenCell{byte, s.attribute};
      if (s.cursor_column < s.window_right) {
        ++s.cursor_column;
      } else {
        // The wrap happens at once, so a byte written to the window's bottom right cell scrolls it
        // up a row immediately.
        s.cursor_column = s.window_left;
        next_row();
      }
    }
  }
}

void set_text_attribute(uint8_t attribute) { g_text_screen.attribute = attribute; }

void define_window(int left, int top, int right, int bottom) {
  // A rejected rectangle leaves the old window and cursor in force. Checking before the casts
  // matters, as 257 would narrow to 1.
  if (!rect_on_screen(left, top, right, bottom)) return;
  TextScreen& s = g_text_screen;
  s.window_left = static_cast<uint8_t>(left);
  s.window_top = static_cast<uint8_t>(top);
  s.window_right = static_cast<uint8_t>(right);
  s.window_bottom = static_cast<uint8_t>(bottom);
  s.cursor_column = s.window_left;
  s.cursor_row = s.window_top;
}

void clear_window() {
  TextScreen& s = g_text_screen;
  for (int row = s.window_top; row <= s.window_bottom; ++row) {
    fill_row(row, s.window_left, s.window_right, s.attribute);
  }
  s.cursor_column = s.window_left;
  s.cursor_row = s.window_top;
}

void move_cursor(int column, int row) {
  TextScreen& s = g_text_screen;
  int width = s.window_right - s.window_left + 1;
  int height = s.window_bottom - s.window_top + 1;
  if (column < 1 || column > width || row < 1 || row > height) return;
  // Positions count from the window's corner: with window_left 10, column 3 becomes screen column
  // 12.
  s.cursor_column = static_cast<uint8_t>(s.window_left + column - 1);
  s.cursor_row = static_cast<uint8_t>(s.window_top + row - 1);
}

// Takes 0-based screen positions, row first, regardless of the window. Row kScreenRows is accepted
// and parks the cursor one row below the screen.
void set_cursor_position(int row, int column) {
  if (row < 0 || row > kScreenRows || column < 0 || column >= kScreenColumns) return;
  g_text_screen.cursor_row = static_cast<uint8_t>(row + 1);
  g_text_screen.cursor_column = static_cast<uint8_t>(column + 1);
}

// The buffer needs two bytes per cell, row by row, character before attribute: a 3 by 2 rectangle
// takes 12. Off screen, it is left untouched.
RectResult save_screen_rect(int left, int top, int right, int bottom, uint8_t* buffer) {
  if (!rect_on_screen(left, top, right, bottom)) return kRectOffScreen;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const ScreenCell& cell = g_text_screen.cells[row - 1][column - 1];
      *buffer++ = cell.character;
      *buffer++ = cell.attribute;
    }
  }
  return kRectCopied;
}

RectResult write_screen_rect(int left, int top, int right, int bottom, const uint8_t* buffer) {
  if (!rect_on_screen(left, top, right, bottom)) return kRectOffScreen;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      ScreenCell& cell = g_text_screen.cells[row - 1][column - 1];
      cell.character = *buffer++;
      cell.attribute = *buffer++;
    }
  }
  return kRectCopied;
}
