#include "platform/presenter.h"

#include <cstring>

#include "platform/cp437.h"
#include "platform/posix_io.h"

namespace {

struct Out {
  char* bytes;
  size_t length;
  size_t capacity;
  bool overflowed;  // something did not fit: the frame is not whole
};

void put(Out* o, const char* text, size_t n) {
  if (o->overflowed || n > o->capacity - o->length) {
    o->overflowed = true;
    return;
  }
  // Most pieces are a glyph's one to three bytes: copied in place, as a
  // call to memcpy costs more than they do.
  char* to = o->bytes + o->length;
  for (size_t i = 0; i < n; ++i) to[i] = text[i];
  o->length += n;
}

void put_text(Out* o, const char* text) { put(o, text, std::strlen(text)); }

void move_cursor(Presenter* p, Out* o, int row, int column) {
  char text[24] = {'\x1b', '['};
  int n = 2 + put_decimal(static_cast<uint32_t>(row), text + 2);
  text[n++] = ';';
  n += put_decimal(static_cast<uint32_t>(column), text + n);
  text[n++] = 'H';
  put(o, text, static_cast<size_t>(n));
  p->cursor_row = row;
  p->cursor_column = column;
}

// Most cells of a frame follow the one before on its row: the test is
// made where the cell is drawn, the sequence only where the cursor moves.
inline void move_to(Presenter* p, Out* o, int row, int column) {
  if (p->cursor_row != row || p->cursor_column != column) move_cursor(p, o, row, column);
}

void set_attribute(Presenter* p, Out* o, uint8_t attribute) {
  if (p->sgr_attribute == attribute) return;
  bool known = p->sgr_attribute >= 0;
  bool foreground = !known || ((p->sgr_attribute ^ attribute) & 0x0F) != 0;
  bool background = !known || ((p->sgr_attribute ^ attribute) & 0x70) != 0;
  if (foreground || background) {
    char params[48];
    int n = color_sgr_params(p->depth, attribute, foreground, background, params);
    put(o, "\x1b[", 2);
    put(o, params, static_cast<size_t>(n));
    put(o, "m", 1);
  }
  p->sgr_attribute = attribute;
}

void put_glyph(Presenter* p, Out* o, uint8_t character) {
  if (character >= 0x20 && character < 0x7F) {
    // Code page 437 is ASCII from space to "~".
    const char c = static_cast<char>(character);
    put(o, &c, 1);
  } else if (p->utf8) {
    char text[3];
    put(o, text, static_cast<size_t>(cp437_to_utf8(character, text)));
  } else {
    char c = cp437_to_ascii(character);
    put(o, &c, 1);
  }
  // After the last column the terminal's cursor position is not certain
  // (some wait to wrap, some do not), so the next cell moves explicitly.
  if (p->cursor_column >= p->terminal_columns) {
    p->cursor_row = -1;
  } else {
    ++p->cursor_column;
  }
}

void set_cursor_visible(Presenter* p, Out* o, bool visible) {
  if (p->cursor_visible == static_cast<int>(visible)) return;
  put_text(o, visible ? "\x1b[?25h" : "\x1b[?25l");
  p->cursor_visible = visible;
}

}  // namespace

void presenter_init(Presenter* p, ColorDepth depth, bool utf8, int terminal_rows, int terminal_columns) {
  std::memset(p, 0, sizeof *p);
  p->depth = depth;
  p->utf8 = utf8;
  presenter_resize(p, terminal_rows, terminal_columns);
}

void presenter_resize(Presenter* p, int terminal_rows, int terminal_columns) {
  p->terminal_rows = terminal_rows;
  p->terminal_columns = terminal_columns;
  presenter_invalidate(p);
}

void presenter_invalidate(Presenter* p) {
  p->repaint = true;
  p->sgr_attribute = -1;
  p->cursor_row = -1;
  p->cursor_column = -1;
  p->cursor_visible = -1;
}

size_t present_frame(Presenter* p, const TextScreen& screen, char* out, size_t capacity) {
  Out o{out, 0, capacity, false};
  bool full = p->repaint;
  // Screen row r lies on terminal row r + offset; rows above the terminal's
  // top or below its bottom are not drawn.
  int offset = p->at_top ? 0 : p->terminal_rows - kScreenRows;
  int columns = p->terminal_columns < kScreenColumns ? p->terminal_columns : kScreenColumns;
  if (full) {
    // The old placement may have moved: clear in the default colours.
    put_text(&o, "\x1b[0m\x1b[2J");
    p->sgr_attribute = -1;
    p->cursor_row = -1;
  }
  for (int row = 1; row <= kScreenRows; ++row) {
    int terminal_row = row + offset;
    if (terminal_row < 1 || terminal_row > p->terminal_rows) continue;
    for (int column = 1; column <= columns; ++column) {
      const ScreenCell& cell = screen.cells[row - 1][column - 1];
      ScreenCell& shown = p->shown[row - 1][column - 1];
      if (!full && shown.character == cell.character && shown.attribute == cell.attribute) continue;
      set_cursor_visible(p, &o, false);  // no cursor running along the row
      move_to(p, &o, terminal_row, column);
      set_attribute(p, &o, cell.attribute);
      put_glyph(p, &o, cell.character);
      shown = cell;
    }
  }
  p->repaint = false;
  int cursor_row = screen.cursor_row + offset;
  bool cursor_shown = screen.cursor_row <= kScreenRows && cursor_row >= 1 &&
                      cursor_row <= p->terminal_rows && screen.cursor_column <= columns;
  if (cursor_shown) move_to(p, &o, cursor_row, screen.cursor_column);
  set_cursor_visible(p, &o, cursor_shown);
  if (o.overflowed) {
    // What the terminal shows is what it showed before this frame, which
    // the shadow copy no longer holds.
    presenter_invalidate(p);
    return 0;
  }
  return o.length;
}

void present_to_fd(Presenter* p, const TextScreen& screen, int fd) {
  static char buffer[kMaxFrameBytes];
  size_t length = present_frame(p, screen, buffer, sizeof buffer);
  // The terminal is gone when the write fails; what it shows is no longer
  // known.
  if (!write_all(fd, buffer, length)) presenter_invalidate(p);
}
