// The PC text screen: 80 columns by 25 rows of cells, each a code page 437
// character and an attribute byte (background in the high four bits,
// foreground in the low four bits).
//
// The screen lives in memory; the operations below change only this model.
// A presenter (platform/presenter.h) shows it on a terminal. Positions are
// 1-based screen positions (column 1..80, row 1..25) unless said otherwise.
#ifndef RAVELO_PLATFORM_SCREEN_H_
#define RAVELO_PLATFORM_SCREEN_H_

#include <cstddef>
#include <cstdint>

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct ScreenCell {
  uint8_t character;  // code page 437
  uint8_t attribute;
};

struct TextScreen {
  ScreenCell cells[kScreenRows][kScreenColumns];  // [row - 1][column - 1]
  // The current window, inclusive, in screen positions.
  uint8_t window_left;
  uint8_t window_top;
  uint8_t window_right;
  uint8_t window_bottom;
  // The cursor in screen positions. A row of 26 (BIOS row 25) is below the
  // screen: the cursor is out of sight.
  uint8_t cursor_column;
  uint8_t cursor_row;
  uint8_t attribute;  // used for console output and clearing
};

// The one screen of the program.
extern TextScreen g_text_screen;

// Blank cells in attribute 7, the window the whole screen, the cursor at the
// top-left and the current attribute that of the cell under the cursor with
// bit 7 cleared: the state a program starts in.
void screen_reset();

// Makes console_print write on the screen model at the cursor.
void screen_attach_console();

// Writes bytes at the cursor in the current attribute: "\r" goes to the
// window's left column, "\n" one row down in the same column, every other
// byte is a glyph. Past the window's right edge output goes on at the left
// of the next row; past its bottom the window scrolls up one row and the new
// row is blank in the current attribute.
void screen_write(const char* bytes, size_t count);

void set_text_attribute(uint8_t attribute);

// Ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25;
// otherwise the window becomes that rectangle with the cursor at its
// top-left.
void define_window(int left, int top, int right, int bottom);

// Fills the window with blanks in the current attribute; cursor to its
// top-left.
void clear_window();

// Column and row within the current window, 1-based; ignored outside it.
void move_cursor(int column, int row);

// BIOS position: 0-based row and column on display page 0. Row 25 is below
// the screen and hides the cursor; positions further out are ignored.
void set_cursor_position(int row, int column);

// Copies the cells of the rectangle (absolute, inclusive) row after row into
// buffer as character, attribute pairs, or writes such a buffer onto it.
// Give kRectOffScreen when the rectangle does not lie on the screen (nothing
// is copied).
enum RectResult : uint8_t { kRectCopied = 0, kRectOffScreen = 1 };
RectResult save_screen_rect(int left, int top, int right, int bottom, uint8_t* buffer);
RectResult write_screen_rect(int left, int top, int right, int bottom, const uint8_t* buffer);

#endif  // RAVELO_PLATFORM_SCREEN_H_
