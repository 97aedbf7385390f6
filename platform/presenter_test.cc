#include "platform/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "tests/support/test_support.h"

namespace {

// A small terminal that understands what the presenter sends: cursor
// moves, 24-bit SGR, erase display, cursor visibility and UTF-8 text.
struct FakeTerminal {
  struct Cell {
    uint32_t code = ' ';
    int fg = -1;  // 24-bit colour, -1 the default
    int bg = -1;
  };
  int rows, columns;
  std::vector<Cell> cells;
  int row = 1, column = 1, fg = -1, bg = -1;
  int top = 1, bottom = 0;  // the scroll region; bottom 0 until set
  bool cursor_visible = true;

  FakeTerminal(int r, int c) : rows(r), columns(c), cells(static_cast<size_t>(r * c)) {}
  Cell& at(int r, int c) { return cells[static_cast<size_t>((r - 1) * columns + (c - 1))]; }

  void sgr(const std::string& params) {
    std::vector<int> v;
    for (size_t i = 0; i <= params.size();) {
      size_t j = params.find(';', i);
      if (j == std::string::npos) j = params.size();
      v.push_back(std::atoi(params.substr(i, j - i).c_str()));
      i = j + 1;
    }
    for (size_t i = 0; i < v.size(); ++i) {
      if (v[i] == 0) {
        fg = bg = -1;
      } else if ((v[i] == 38 || v[i] == 48) && i + 4 < v.size() + 0 && v[i + 1] == 2) {
        int rgb = (v[i + 2] << 16) | (v[i + 3] << 8) | v[i + 4];
        (v[i] == 38 ? fg : bg) = rgb;
        i += 4;
      } else {
        ADD_FAILURE() << "unexpected SGR " << params;
      }
    }
  }

  // Moves the rows of the scroll region by one: up (a line feed at its
  // bottom) or down (a reverse line feed at its top); the row that comes
  // in is blank in the current background.
  void scroll(bool up) {
    int last = bottom == 0 ? rows : bottom;
    for (int r = up ? top : last; up ? r < last : r > top; r += up ? 1 : -1) {
      for (int c = 1; c <= columns; ++c) at(r, c) = at(up ? r + 1 : r - 1, c);
    }
    for (int c = 1; c <= columns; ++c) at(up ? last : top, c) = Cell{' ', fg, bg};
  }

  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      if (b == '\n') {
        if (row == (bottom == 0 ? rows : bottom)) {
          scroll(true);
        } else if (row < rows) {
          ++row;
        }
        ++i;
        continue;
      }
      if (b == '\r') {
        column = 1;
        ++i;
        continue;
      }
      if (b == 0x1b && bytes[i + 1] == 'M') {
        if (row == top) {
          scroll(false);
        } else if (row > 1) {
          --row;
        }
        i += 2;
        continue;
      }
      if (b == 0x1b) {
        ASSERT_EQ(bytes[i + 1], '[');
        size_t end = i + 2;
        while (!(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) ++end;
        std::string params = bytes.substr(i + 2, end - i - 2);
        char final = bytes[end];
        if (final == 'H') {
          row = std::atoi(params.c_str());
          column = std::atoi(params.substr(params.find(';') + 1).c_str());
        } else if (final == 'm') {
          sgr(params);
        } else if (final == 'J' && params == "2") {
          for (Cell& c : cells) c = Cell{' ', fg, bg};
        } else if (final == 'r') {
          top = params.empty() ? 1 : std::atoi(params.c_str());
          bottom = params.empty() ? 0 : std::atoi(params.substr(params.find(';') + 1).c_str());
          ASSERT_TRUE(top >= 1 && top < (bottom == 0 ? rows : bottom) && bottom <= rows) << params;
          row = column = 1;
        } else if (final == 'C') {
          column = std::min(columns, column + (params.empty() ? 1 : std::atoi(params.c_str())));
        } else if (final == 'X') {
          int n = std::atoi(params.c_str());
          for (int c = column; c < column + n && c <= columns; ++c) at(row, c) = Cell{' ', fg, bg};
        } else if (params == "?25" && (final == 'l' || final == 'h')) {
          cursor_visible = final == 'h';
        } else {
          ADD_FAILURE() << "unexpected sequence " << params << final;
        }
        i = end + 1;
        continue;
      }
      uint32_t code = b;
      size_t n = 1;
      if (b >= 0xE0) {
        code = ((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
        n = 3;
      } else if (b >= 0xC0) {
        code = ((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
        n = 2;
      }
      ASSERT_TRUE(row >= 1 && row <= rows && column >= 1 && column <= columns) << row << "," << column;
      at(row, column) = Cell{code, fg, bg};
      if (column < columns) ++column;
      i += n;
    }
  }
};

int rgb(uint8_t color) {
  Rgb c = pc_color_rgb(color);
  return (c.red << 16) | (c.green << 8) | c.blue;
}

class PresenterTest : public ScreenFixture {
 protected:
  std::string frame(Presenter* p) {
    static char buffer[kMaxFrameBytes];
    return std::string(buffer, present_frame(p, g_text_screen, buffer, sizeof buffer));
  }

  // Every model cell that fits is on the terminal at the bottom-left (at
  // the top-left for a presenter set at_top).
  static void expect_shows_model(FakeTerminal& t, bool at_top = false) {
    for (int row = 1; row <= kScreenRows; ++row) {
      int trow = at_top ? row : t.rows - kScreenRows + row;
      if (trow < 1 || trow > t.rows) continue;
      for (int column = 1; column <= kScreenColumns && column <= t.columns; ++column) {
        const ScreenCell& cell = g_text_screen.cells[row - 1][column - 1];
        const FakeTerminal::Cell& shown = t.at(trow, column);
        ASSERT_EQ(shown.code, cp437_code_point(cell.character)) << row << "," << column;
        ASSERT_EQ(shown.fg, rgb(cell.attribute & 15)) << row << "," << column;
        ASSERT_EQ(shown.bg, rgb((cell.attribute >> 4) & 7)) << row << "," << column;
      }
    }
  }

  void draw_sample() {
    define_window(1, 21, 80, 25);
    set_text_attribute(0x1F);
    clear_window();
    move_cursor(3, 2);
    set_text_attribute(0x4E);
    console_print("\xc9\xcd\xbb colours \x10");
    define_window(1, 1, 80, 25);
    set_cursor_position(25, 0);
  }
};

TEST_F(PresenterTest, FramesKeepATallerWiderTerminalEqualToTheModel) {
  Presenter p;
  presenter_init(&p, kColorsTrue, true, 40, 100);
  FakeTerminal t(40, 100);
  draw_sample();
  t.feed(frame(&p));
  expect_shows_model(t);
  EXPECT_FALSE(t.cursor_visible);
  EXPECT_EQ(t.at(40 - 25 + 22, 4).code, 0x2550u);  // row 22 of the screen, column 4
  EXPECT_EQ(t.at(15, 1).bg, -1);                   // above the screen: untouched

  // Nothing changed: nothing is sent.
  EXPECT_EQ(frame(&p), "");

  // One changed cell: one move, one colour, one glyph.
  move_cursor(10, 24);
  set_text_attribute(0x4E);
  console_print("x");
  set_cursor_position(25, 0);
  std::string bytes = frame(&p);
  EXPECT_EQ(bytes, "\x1b[39;10H\x1b[38;2;255;255;85;48;2;170;0;0mx");
  t.feed(bytes);
  expect_shows_model(t);

  // A foreground change alone sends only the foreground.
  move_cursor(11, 24);
  set_text_attribute(0x4F);
  console_print("y");
  set_cursor_position(25, 0);
  bytes = frame(&p);
  EXPECT_EQ(bytes, "\x1b[38;2;255;255;255my");
}

TEST_F(PresenterTest, VisibleModelCursorIsShownAtItsPlace) {
  Presenter p;
  presenter_init(&p, kColorsTrue, true, 25, 80);
  FakeTerminal t(25, 80);
  set_cursor_position(23, 1);
  t.feed(frame(&p));
  EXPECT_TRUE(t.cursor_visible);
  EXPECT_EQ(t.row, 24);
  EXPECT_EQ(t.column, 2);
}

TEST_F(PresenterTest, SmallTerminalShowsWhatFitsAndRepaintsFullyWhenLarger) {
  Presenter p;
  presenter_init(&p, kColorsTrue, true, 10, 30);
  FakeTerminal small(10, 30);
  draw_sample();
  small.feed(frame(&p));
  expect_shows_model(small);

  // Changes made while small, then the terminal grows.
  move_cursor(1, 1);
  set_text_attribute(0x2A);
  console_print("top row");
  move_cursor(70, 25);
  console_print("right");
  set_cursor_position(25, 0);
  small.feed(frame(&p));
  presenter_resize(&p, 30, 90);
  FakeTerminal big(30, 90);
  for (auto& c : big.cells) c.code = '?';  // stale contents from before
  big.feed(frame(&p));
  expect_shows_model(big);
  EXPECT_EQ(big.at(1, 1).code, uint32_t{' '});  // the stale cells were cleared
}

TEST_F(PresenterTest, AtTopPlacesTheScreenAtTheTopLeftWhateverTheHeight) {
  for (const auto& [rows, columns] : {std::pair{40, 100}, std::pair{10, 30}}) {
    Presenter p;
    presenter_init(&p, kColorsTrue, true, rows, columns);
    p.at_top = true;
    FakeTerminal t(rows, columns);
    draw_sample();
    move_cursor(1, 1);
    set_text_attribute(0x2A);
    console_print("top row");
    set_cursor_position(1, 2);  // row 2, column 3
    t.feed(frame(&p));
    expect_shows_model(t, true);
    EXPECT_EQ(t.at(1, 1).code, uint32_t{'t'}) << rows;
    EXPECT_TRUE(t.cursor_visible) << rows;
    EXPECT_EQ(t.row, 2) << rows;
    EXPECT_EQ(t.column, 3) << rows;
    // A cursor on a row the terminal does not have is hidden.
    set_cursor_position(23, 0);
    t.feed(frame(&p));
    EXPECT_EQ(t.cursor_visible, rows >= 24) << rows;
  }
}

TEST_F(PresenterTest, InvalidateRepaintsEverything) {
  Presenter p;
  presenter_init(&p, kColorsTrue, true, 25, 80);
  draw_sample();
  std::string first = frame(&p);
  presenter_invalidate(&p);
  EXPECT_EQ(frame(&p), first);
}

TEST_F(PresenterTest, FrameThatDoesNotFitIsNotSentAndTheNextRepaintsEverything) {
  Presenter p;
  presenter_init(&p, kColorsTrue, true, 25, 80);
  draw_sample();
  const std::string whole = frame(&p);
  presenter_invalidate(&p);
  // One byte short, with a guard byte behind the room given.
  std::string small(whole.size(), '\xAA');
  EXPECT_EQ(present_frame(&p, g_text_screen, small.data(), small.size() - 1), 0u);
  EXPECT_EQ(small.back(), '\xAA');
  EXPECT_EQ(frame(&p), whole);
}

// A frame gives the same bytes in any room that holds it, whatever the
// cells, colours and terminal, down to a room of the frame's exact size.
TEST_F(PresenterTest, FramesAreTheSameBytesInAnyRoomThatHoldsThem) {
  const struct {
    ColorDepth depth;
    bool utf8;
    int rows, columns;
  } terminals[] = {{kColorsTrue, true, 25, 80}, {kColors256, false, 40, 120}, {kColors16, true, 20, 60}};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  static char ample[kMaxFrameBytes];
  for (const auto& t : terminals) {
    Presenter p;
    presenter_init(&p, t.depth, t.utf8, t.rows, t.columns);
    for (int step = 0; step < 40; ++step) {
      // Now a few cells, now most of the screen, in colours from the whole
      // attribute byte (the blink bit too); the cursor now and then shown.
      const int changes = step % 4 == 0 ? 2000 : static_cast<int>(1 + next(30));
      for (int i = 0; i < changes; ++i) {
        ScreenCell& cell = g_text_screen.cells[next(kScreenRows)][next(kScreenColumns)];
        cell.character = static_cast<uint8_t>(next(256));
        cell.attribute = static_cast<uint8_t>(step % 8 == 0 ? 0x1F : next(256));
      }
      // And lines of words in one colour, as most screens are: printable
      // ASCII with now and then another character or colour among it.
      for (int line = step % 4 == 2 ? 12 : 0; line > 0; --line) {
        ScreenCell* row = g_text_screen.cells[next(kScreenRows)];
        const uint8_t attribute = static_cast<uint8_t>(next(256));
        for (int column = static_cast<int>(next(20)); column < kScreenColumns; ++column) {
          const uint32_t kind = next(40);
          row[column].character = static_cast<uint8_t>(kind == 0 ? next(256) : kind == 1 ? 0x7F : 0x20 + next(95));
          row[column].attribute = kind == 2 ? static_cast<uint8_t>(next(256)) : attribute;
        }
      }
      g_text_screen.cursor_row = static_cast<uint8_t>(1 + next(kScreenRows + 1));
      g_text_screen.cursor_column = static_cast<uint8_t>(1 + next(kScreenColumns));
      if (step % 10 == 5) presenter_invalidate(&p);
      Presenter exact = p;
      const size_t length = present_frame(&p, g_text_screen, ample, sizeof ample);
      ASSERT_GT(length, 0u);
      std::string room(length, '\0');
      ASSERT_EQ(present_frame(&exact, g_text_screen, room.data(), length), length) << step;
      ASSERT_EQ(room, std::string(ample, length)) << step;
      // And both leave the same state behind for the next frame.
      ASSERT_EQ(std::memcmp(exact.shown, p.shown, sizeof p.shown), 0) << step;
      ASSERT_EQ(exact.repaint, p.repaint) << step;
      ASSERT_EQ(exact.sgr_attribute, p.sgr_attribute) << step;
      ASSERT_EQ(exact.cursor_row, p.cursor_row) << step;
      ASSERT_EQ(exact.cursor_column, p.cursor_column) << step;
      ASSERT_EQ(exact.cursor_visible, p.cursor_visible) << step;
    }
  }
}

TEST_F(PresenterTest, AsciiTerminalGetsNearestCharacters) {
  Presenter p;
  presenter_init(&p, kColors16, false, 25, 80);
  draw_sample();
  std::string bytes = frame(&p);
  EXPECT_NE(bytes.find("+=+ colours >"), std::string::npos);
  for (char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

}  // namespace

namespace {

// A topic's window as the viewer draws it: a title row, 23 rows of text
// between borders from line top of a made-up text, and a status row.
void draw_text_window(int top) {
  define_window(1, 1, 80, 25);
  set_text_attribute(0x70);
  clear_window();
  move_cursor(1, 1);
  console_print(" Topic");
  for (int row = 2; row <= 24; ++row) {
    set_text_attribute(0x1B);
    move_cursor(1, row);
    console_print("\xb3");
    move_cursor(80, row);
    console_print("\xb3");
    set_text_attribute(0x1F);
    move_cursor(2, row);
    const int line = top + row - 2;
    std::string text = "line " + std::to_string(line) + std::string(static_cast<size_t>(line * 7 % 50), '.');
    if (line % 5 == 0) text.clear();  // blank lines repeat
    console_print("%s", text.c_str());
  }
  set_text_attribute(0x70);
  move_cursor(1, 25);
  console_print(" at %d", top);
  set_cursor_position(25, 0);
}

}  // namespace

// Text that moves by a few rows is scrolled on the terminal, and whatever
// the moves, the terminal ends up showing the model; the rows and columns
// outside the screen are never touched.
TEST_F(PresenterTest, ScrolledTextIsScrolledOnTheTerminalAndShowsTheModel) {
  const struct {
    int rows, columns;
    bool at_top;
  } terminals[] = {{25, 80, false}, {30, 100, true}, {30, 100, false}, {20, 80, true}, {20, 70, false}};
  for (const auto& size : terminals) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    Presenter p;
    presenter_init(&p, kColorsTrue, true, size.rows, size.columns);
    p.at_top = size.at_top;
    FakeTerminal t(size.rows, size.columns);
    draw_text_window(1);
    const std::string first = frame(&p);
    t.feed(first);
    for (int top : {2, 3, 4, 3, 2, 24, 47, 46, 24, 1, 9, 5, 6, 200, 201, 199, 1}) {
      SCOPED_TRACE(top);
      draw_text_window(top);
      const std::string bytes = frame(&p);
      t.feed(bytes);
      expect_shows_model(t, size.at_top);
      for (int row = 1; row <= t.rows; ++row) {
        for (int column = kScreenColumns + 1; column <= t.columns; ++column) {
          ASSERT_EQ(t.at(row, column).code, static_cast<uint32_t>(' ')) << row << "," << column;
          ASSERT_EQ(t.at(row, column).bg, -1) << row << "," << column;
        }
      }
    }
  }
}

// A one-row scroll costs the row that comes in, not the screen: at most a
// tenth of a full frame, either way.
TEST_F(PresenterTest, OneRowScrollSendsAboutOneRow) {
  Presenter p;
  presenter_init(&p, kColors16, true, 25, 80);
  draw_text_window(10);
  const size_t full = frame(&p).size();
  draw_text_window(11);
  EXPECT_LE(frame(&p).size() * 10, full);
  draw_text_window(10);
  EXPECT_LE(frame(&p).size() * 10, full);
  // Without the scroll region the same move resends most rows.
  p.scroll_region = false;
  draw_text_window(11);
  EXPECT_GT(frame(&p).size() * 4, full);
}
