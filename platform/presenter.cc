#include "platform/presenter.h"

#include <cstddef>
#include <cstring>

#include "platform/cp437.h"
#include "platform/io_helpers.h"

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

// The most bytes a cursor move takes: ESC [ row ; column H, each number
// of up to ten digits.
constexpr size_t kMoveBytesMax = 24;

// Writes the sequence that moves the cursor to row and column into text
// and gives its length.
int format_move(char* text, int row, int column) {
  text[0] = '\x1b';
  text[1] = '[';
  int n = 2 + put_decimal(static_cast<uint32_t>(row), text + 2);
  text[n++] = ';';
  n += put_decimal(static_cast<uint32_t>(column), text + n);
  text[n++] = 'H';
  return n;
}

// The most bytes a colour change takes: ESC [, the parameters, m.
constexpr size_t kSgrParamsMax = 48;
constexpr size_t kSgrBytesMax = 2 + kSgrParamsMax + 1;

// Writes the sequence that changes the terminal's colours from those of
// attribute known (-1: not known) to those of attribute into text and
// gives its length: only the foreground or the background when only one of
// them differs, nothing when both are the same (the blink bit has no
// colour of its own).
int format_sgr(ColorDepth depth, int known, uint8_t attribute, char* text) {
  const bool foreground = known < 0 || ((known ^ attribute) & 0x0F) != 0;
  const bool background = known < 0 || ((known ^ attribute) & 0x70) != 0;
  if (!foreground && !background) return 0;
  text[0] = '\x1b';
  text[1] = '[';
  int n = 2 + color_sgr_params(depth, attribute, foreground, background, text + 2);
  text[n++] = 'm';
  return n;
}

void move_cursor(Presenter* p, Out* o, int row, int column) {
  char text[kMoveBytesMax];
  put(o, text, static_cast<size_t>(format_move(text, row, column)));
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
  char text[kSgrBytesMax];
  put(o, text, static_cast<size_t>(format_sgr(p->depth, p->sgr_attribute, attribute, text)));
  p->sgr_attribute = attribute;
}

constexpr char kHideCursor[] = "\x1b[?25l";

void set_cursor_visible(Presenter* p, Out* o, bool visible) {
  if (p->cursor_visible == static_cast<int>(visible)) return;
  put_text(o, visible ? "\x1b[?25h" : kHideCursor);
  p->cursor_visible = visible;
}

// The terminal's cursor after a glyph drawn at column: one column on, or
// not certain after the last column (some terminals wait to wrap, some do
// not), so that the next cell moves explicitly.
inline void step_cursor(int column, int last_column, int* cursor_row, int* cursor_column) {
  if (column >= last_column) {
    *cursor_row = -1;
  } else {
    *cursor_column = column + 1;
  }
}

inline bool same_cell(const ScreenCell& a, const ScreenCell& b) {
  return a.character == b.character && a.attribute == b.attribute;
}

// One row's cells that need drawing, each put where the room may run out:
// the frame stops being whole at the first piece that does not fit.
void draw_row(Presenter* p, Out* o, const Cp437Glyph* glyphs, const ScreenCell* cells,
              ScreenCell* shown, int terminal_row, int columns, bool full) {
  for (int column = 1; column <= columns; ++column) {
    const ScreenCell cell = cells[column - 1];
    if (!full && same_cell(shown[column - 1], cell)) continue;
    set_cursor_visible(p, o, false);  // no cursor running along the row
    move_to(p, o, terminal_row, column);
    set_attribute(p, o, cell.attribute);
    const Cp437Glyph& glyph = glyphs[cell.character];
    put(o, glyph.bytes, glyph.length);
    step_cursor(column, p->terminal_columns, &p->cursor_row, &p->cursor_column);
    shown[column - 1] = cell;
  }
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

void presenter_set_depth(Presenter* p, ColorDepth depth) {
  p->depth = depth;
  presenter_invalidate(p);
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
  const Cp437Glyph* glyphs = cp437_glyphs(p->utf8);
  for (int row = 1; row <= kScreenRows; ++row) {
    int terminal_row = row + offset;
    if (terminal_row < 1 || terminal_row > p->terminal_rows) continue;
    const ScreenCell* cells = screen.cells[row - 1];
    ScreenCell* shown = p->shown[row - 1];
    // A frame after the first mostly leaves whole rows as they were.
    if (!full && std::memcmp(cells, shown, static_cast<size_t>(columns) * sizeof *cells) == 0) continue;
    draw_row(p, &o, glyphs, cells, shown, terminal_row, columns, full);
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
