/*
 * Checks the text screen model by driving it through console_print and the window, cursor and
 * rectangle calls, then reading back g_text_screen. The tests share that one global screen, and
 * their expected values count on each starting from the blank state that the first test checks.
 * The helpers text_at and attr_at take absolute screen positions, column first, even while a
 * smaller window is set.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "tests/support/test_support.h"

namespace {

using ScreenTest = ScreenFixture;

TEST_F(ScreenTest, StartsBlankInAttribute7AtTopLeft) {
  EXPECT_EQ(g_text_screen.attribute, 7);
  EXPECT_EQ(g_text_screen.cursor_column, 1);
  EXPECT_EQ(g_text_screen.cursor_row, 1);
  EXPECT_EQ(text_at(1, 25, 80), std::string(80, ' '));
  EXPECT_EQ(attr_at(80, 25), 7);
}

TEST_F(ScreenTest, CarriageReturnGoesToWindowLeftAndLineFeedKeepsColumn) {
  define_window(11, 5, 30, 10);
  set_text_attribute(0x1E);
  // "abc" fills columns 11 to 13, "\r" returns to 11 where X replaces a, "\n" drops from column 12
  // to row 6, and Y lands there, leaving the cursor at 13.
  console_print("abc\rX\nY");
  EXPECT_EQ(text_at(11, 5, 3), "Xbc");
  // "\n" moved down one row from column 12 without going back to the left.
  EXPECT_EQ(text_at(11, 6, 3), " Y ");
  EXPECT_EQ(attr_at(12, 6), 0x1E);
  // Setting the attribute recolors nothing by itself: this cell was never written, so it keeps 7.
  EXPECT_EQ(attr_at(11, 6), 7);
  EXPECT_EQ(g_text_screen.cursor_column, 13);
  EXPECT_EQ(g_text_screen.cursor_row, 6);
}

TEST_F(ScreenTest, WrapsPastRightEdgeAndScrollsPastBottom) {
  define_window(1, 1, 4, 2);
  console_print("ABCD");  // fills row 1 exactly; cursor wraps to row 2
  EXPECT_EQ(g_text_screen.cursor_column, 1);
  EXPECT_EQ(g_text_screen.cursor_row, 2);
  set_text_attribute(0x47);
  console_print("EFGHI");  // fills row 2, then scrolls and writes I
  EXPECT_EQ(text_at(1, 1, 4), "EFGH");
  EXPECT_EQ(text_at(1, 2, 4), "I   ");
  EXPECT_EQ(attr_at(4, 2), 0x47);  // the new row's blanks take the current attribute
  EXPECT_EQ(text_at(5, 1, 2), "  ");  // outside the window nothing moved
  // A line feed on the bottom row scrolls too.
  console_print("\n");
  EXPECT_EQ(text_at(1, 1, 4), "I   ");
  EXPECT_EQ(text_at(1, 2, 4), "    ");
}

TEST_F(ScreenTest, Glyph16AndControlBytesAreWrittenAsCharacters) {
  console_print("\x10\x1b\t");
  EXPECT_EQ(g_text_screen.cells[0][0].character, 16);
  EXPECT_EQ(g_text_screen.cells[0][1].character, 27);
  EXPECT_EQ(g_text_screen.cells[0][2].character, '\t');
}

TEST_F(ScreenTest, WindowAndCursorMovesOutOfRangeAreIgnored) {
  // The window starts at row 21 because no rectangle below has that top, so accepting any of them
  // would show in window_top.
  define_window(1, 21, 80, 25);
  const int bad[][4] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {2, 1, 1, 25}, {1, 1, 81, 25}, {1, 5, 80, 4}, {1, 1, 80, 26}};
  for (const auto& r : bad) {
    define_window(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(g_text_screen.window_top, 21) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
  }
  // Window row 3 is screen row 21 + 3 - 1 = 23.
  move_cursor(10, 3);
  EXPECT_EQ(g_text_screen.cursor_row, 23);
  move_cursor(10, 6);  // row 6 of a five-row window
  move_cursor(81, 1);
  move_cursor(0, 1);
  EXPECT_EQ(g_text_screen.cursor_column, 10);
  EXPECT_EQ(g_text_screen.cursor_row, 23);
  set_text_attribute(0x30);
  clear_window();
  EXPECT_EQ(attr_at(1, 21), 0x30);
  EXPECT_EQ(attr_at(80, 25), 0x30);
  // Row 20 lies just above the window, so the clear must leave it alone.
  EXPECT_EQ(attr_at(80, 20), 7);
  EXPECT_EQ(g_text_screen.cursor_row, 21);
}

TEST_F(ScreenTest, CursorPositionIsZeroBasedAndRow25HidesIt) {
  set_cursor_position(23, 1);
  EXPECT_EQ(g_text_screen.cursor_row, 24);
  EXPECT_EQ(g_text_screen.cursor_column, 2);
  set_cursor_position(25, 0);
  EXPECT_EQ(g_text_screen.cursor_row, 26);
  set_cursor_position(26, 0);  // further out: ignored
  EXPECT_EQ(g_text_screen.cursor_row, 26);
  // Output after hiding starts at the window's top-left.
  console_print("Z");
  EXPECT_EQ(g_text_screen.cells[0][0].character, 'Z');
}

TEST_F(ScreenTest, RectanglesSaveAndWriteCellsRowAfterRow) {
  move_cursor(3, 2);
  set_text_attribute(0x1F);
  console_print("ab");
  // Three columns by two rows, two bytes a cell: 12 bytes.
  uint8_t saved[3 * 2 * 2];
  ASSERT_EQ(save_screen_rect(2, 2, 4, 3, saved), kRectCopied);
  const uint8_t expect[] = {' ', 7, 'a', 0x1F, 'b', 0x1F, ' ', 7, ' ', 7, ' ', 7};
  EXPECT_EQ(0, memcmp(saved, expect, sizeof expect));
  const uint8_t image[] = {'1', 1, '2', 2, '3', 3, '4', 4, '5', 5, '6', 6};
  // This rectangle ends exactly at the last column and row, the furthest that still fits.
  ASSERT_EQ(write_screen_rect(78, 24, 80, 25, image), kRectCopied);
  EXPECT_EQ(text_at(78, 24, 3), "123");
  EXPECT_EQ(text_at(78, 25, 3), "456");
  EXPECT_EQ(attr_at(80, 25), 6);
  // One column or row too far refuses the whole rectangle, though part of it lies on the screen.
  EXPECT_EQ(write_screen_rect(79, 24, 81, 25, image), kRectOffScreen);
  EXPECT_EQ(save_screen_rect(1, 25, 1, 26, saved), kRectOffScreen);
}

}  // namespace
