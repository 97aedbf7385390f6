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
  int n = format_move(text, row, column);
  // To the next row, a carriage return and a line feed, then a step right,
  // are shorter than the move, as from a row to the one below it text
  // mostly goes (never from the terminal's last row, which a line feed
  // would scroll).
  if (p->cursor_row >= 1 && p->cursor_row + 1 == row && row <= p->terminal_rows) {
    char step[kMoveBytesMax] = {'\r', '\n'};
    int m = 2;
    if (column > 1) {
      step[m++] = '\x1b';
      step[m++] = '[';
      if (column > 2) m += put_decimal(static_cast<uint32_t>(column - 1), step + m);
      step[m++] = 'C';
    }
    if (m < n) {
      std::memcpy(text, step, static_cast<size_t>(m));
      n = m;
    }
  }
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

inline bool is_blank(const Cp437Glyph* glyphs, const ScreenCell& cell) {
  const Cp437Glyph& glyph = glyphs[cell.character];
  return glyph.length == 1 && glyph.bytes[0] == ' ';
}

// Blanks in a row shorter than this are sent as they are: erasing them
// costs a sequence and a cursor move after it, about ten bytes.
constexpr int kEraseRunMin = 10;
// The same at the end of what a row needs: the erase's own bytes.
constexpr int kEraseRunMinAtEnd = 5;
// Cells that are already right but lie between changed ones are written
// again when there are at most this many: cheaper than a cursor move.
constexpr int kRewriteGapMax = 6;

// A run of blanks of one attribute from column (1-based) to be erased:
// its length up to the last blank that needs drawing, and how many need
// it.
struct BlankRun {
  int length;
  int changed;
};

BlankRun blank_run(const Cp437Glyph* glyphs, const ScreenCell* cells, const ScreenCell* shown, int column,
                   int columns, bool full) {
  const uint8_t attribute = cells[column - 1].attribute;
  BlankRun run{0, 0};
  for (int at = column; at <= columns; ++at) {
    const ScreenCell cell = cells[at - 1];
    if (cell.attribute != attribute || !is_blank(glyphs, cell)) break;
    if (full || !same_cell(shown[at - 1], cell)) {
      run.length = at - column + 1;
      ++run.changed;
    }
  }
  return run;
}

// Whether the cells from column on, which the terminal already shows, are
// better written again than stepped over: the cursor stands at the first,
// a changed cell follows within kRewriteGapMax, and each of them is one
// byte in the colours already set.
bool rewrite_gap(const Presenter& p, const Cp437Glyph* glyphs, const ScreenCell* cells,
                 const ScreenCell* shown, int terminal_row, int column, int columns) {
  if (p.cursor_row != terminal_row || p.cursor_column != column) return false;
  for (int at = column; at <= columns && at < column + kRewriteGapMax + 1; ++at) {
    const ScreenCell cell = cells[at - 1];
    if (!same_cell(shown[at - 1], cell)) return at > column;
    if (cell.attribute != p.sgr_attribute || glyphs[cell.character].length != 1) return false;
  }
  return false;
}

// One row's cells that need drawing, each put where the room may run out:
// the frame stops being whole at the first piece that does not fit. A long
// run of blanks is erased in its colours (ECH, which today's terminals fill
// with the current background) instead of written out, and short gaps of
// cells already right are written again rather than stepped over, so that
// a line of text that replaces another costs about its own length.
void draw_row(Presenter* p, Out* o, const Cp437Glyph* glyphs, const ScreenCell* cells,
              ScreenCell* shown, int terminal_row, int columns, bool full) {
  for (int column = 1; column <= columns; ++column) {
    const ScreenCell cell = cells[column - 1];
    if (!full && same_cell(shown[column - 1], cell) &&
        !rewrite_gap(*p, glyphs, cells, shown, terminal_row, column, columns)) {
      continue;
    }
    set_cursor_visible(p, o, false);  // no cursor running along the row
    move_to(p, o, terminal_row, column);
    set_attribute(p, o, cell.attribute);
    if (is_blank(glyphs, cell)) {
      const BlankRun run = blank_run(glyphs, cells, shown, column, columns, full);
      // Where nothing after the run changes, no cursor move follows the
      // erase, and a shorter run is worth erasing.
      bool last = true;
      for (int at = column + run.length; at <= columns && last; ++at) {
        last = !full && same_cell(shown[at - 1], cells[at - 1]);
      }
      if (run.changed >= (last ? kEraseRunMinAtEnd : kEraseRunMin)) {
        char text[16] = {'\x1b', '['};
        int n = 2 + put_decimal(static_cast<uint32_t>(run.length), text + 2);
        text[n++] = 'X';
        put(o, text, static_cast<size_t>(n));
        for (int i = 0; i < run.length; ++i) shown[column - 1 + i] = cell;
        // The erase leaves the cursor where it was.
        column += run.length - 1;
        continue;
      }
    }
    const Cp437Glyph& glyph = glyphs[cell.character];
    put(o, glyph.bytes, glyph.length);
    step_cursor(column, p->terminal_columns, &p->cursor_row, &p->cursor_column);
    shown[column - 1] = cell;
  }
}

inline bool same_row(const ScreenCell* a, const ScreenCell* b, int columns) {
  return std::memcmp(a, b, static_cast<size_t>(columns) * sizeof *a) == 0;
}

// A shift of the rows between first and last (screen rows, 1-based) by
// shift rows: up (the text moves towards the top) when positive.
struct RowShift {
  int first;
  int last;
  int shift;
};

// Finds the band of rows and the shift that bring most rows to what the
// terminal already shows, when that saves at least two rows over drawing
// them; a shift of 0 when none does. For each shift, a band is a run of
// rows that the shift would bring into place, with the rows that come in
// at its end; rows of the band already in place count against it, since
// the scroll moves them too.
RowShift find_row_shift(const Presenter& p, const TextScreen& screen, int first_row, int last_row,
                        int columns) {
  bool in_place[kScreenRows + 1] = {};
  int changed = 0;
  for (int row = first_row; row <= last_row; ++row) {
    in_place[row] = same_row(screen.cells[row - 1], p.shown[row - 1], columns);
    changed += in_place[row] ? 0 : 1;
  }
  RowShift best{0, 0, 0};
  // Two rows are brought into place only where at least three changed:
  // the two and one that comes in. Most frames (a bar's move, a digit)
  // change fewer.
  if (changed < 3) return best;
  int best_gain = 1;
  const int span = last_row - first_row;
  for (int shift = -span + 1; shift < span; ++shift) {
    if (shift == 0) continue;
    const int count = shift > 0 ? shift : -shift;
    int row = first_row;
    while (row <= last_row) {
      const int from = row + shift;
      if (from < first_row || from > last_row ||
          !same_row(screen.cells[row - 1], p.shown[from - 1], columns)) {
        ++row;
        continue;
      }
      // A run of rows that the shift brings into place.
      int end = row;
      while (end + 1 <= last_row && end + 1 + shift >= first_row && end + 1 + shift <= last_row &&
             same_row(screen.cells[end], p.shown[end + shift], columns)) {
        ++end;
      }
      // The band: the run and the rows it leaves for the new text.
      const int first = shift > 0 ? row : row - count;
      const int last = shift > 0 ? end + count : end;
      int gain = end - row + 1;
      for (int r = first; r <= last; ++r) gain -= in_place[r] ? 1 : 0;
      if (gain > best_gain) {
        best_gain = gain;
        best = RowShift{first, last, shift};
      }
      row = end + 1;
    }
  }
  return best;
}

// Scrolls the terminal's rows of the band (a scroll region, then line
// feeds at its bottom or reverse line feeds at its top) and the shadow
// copy with them; the rows that come in are blank on the terminal and
// drawn in full by the frame.
void scroll_rows(Presenter* p, Out* o, const RowShift& s, int offset, bool* row_unknown) {
  set_cursor_visible(p, o, false);
  // Rows that come in take the current background across the terminal's
  // width: the default colours, as the columns right of the screen have.
  if (p->terminal_columns > kScreenColumns) {
    put_text(o, "\x1b[0m");
    p->sgr_attribute = -1;
  }
  char text[kMoveBytesMax + 2];
  text[0] = '\x1b';
  text[1] = '[';
  int n = 2 + put_decimal(static_cast<uint32_t>(s.first + offset), text + 2);
  text[n++] = ';';
  n += put_decimal(static_cast<uint32_t>(s.last + offset), text + n);
  text[n++] = 'r';
  put(o, text, static_cast<size_t>(n));
  const int count = s.shift > 0 ? s.shift : -s.shift;
  move_cursor(p, o, (s.shift > 0 ? s.last : s.first) + offset, 1);
  for (int i = 0; i < count; ++i) put_text(o, s.shift > 0 ? "\n" : "\x1bM");
  // Setting the region back to the whole terminal homes the cursor.
  put_text(o, "\x1b[r");
  p->cursor_row = -1;
  if (s.shift > 0) {
    for (int row = s.first; row <= s.last - count; ++row) {
      std::memcpy(p->shown[row - 1], p->shown[row - 1 + count], sizeof p->shown[0]);
    }
    for (int row = s.last - count + 1; row <= s.last; ++row) row_unknown[row - 1] = true;
  } else {
    for (int row = s.last; row >= s.first + count; --row) {
      std::memcpy(p->shown[row - 1], p->shown[row - 1 - count], sizeof p->shown[0]);
    }
    for (int row = s.first; row < s.first + count; ++row) row_unknown[row - 1] = true;
  }
}

}  // namespace

void presenter_init(Presenter* p, ColorDepth depth, bool utf8, int terminal_rows, int terminal_columns) {
  std::memset(p, 0, sizeof *p);
  p->depth = depth;
  p->utf8 = utf8;
  p->scroll_region = true;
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
  // The screen's rows that lie on the terminal.
  const int first_row = 1 - offset > 1 ? 1 - offset : 1;
  const int last_row = p->terminal_rows - offset < kScreenRows ? p->terminal_rows - offset : kScreenRows;
  bool row_unknown[kScreenRows] = {};
  // Text that moved up or down by a few rows (a scroll of a topic's text)
  // is scrolled on the terminal, so that only the rows that come in are
  // sent.
  if (!full && p->scroll_region && first_row <= last_row) {
    const RowShift shift = find_row_shift(*p, screen, first_row, last_row, columns);
    if (shift.shift != 0) scroll_rows(p, &o, shift, offset, row_unknown);
  }
  for (int row = first_row; row <= last_row; ++row) {
    int terminal_row = row + offset;
    const ScreenCell* cells = screen.cells[row - 1];
    ScreenCell* shown = p->shown[row - 1];
    const bool whole = full || row_unknown[row - 1];
    // A frame after the first mostly leaves whole rows as they were.
    if (!whole && same_row(cells, shown, columns)) continue;
    draw_row(p, &o, glyphs, cells, shown, terminal_row, columns, whole);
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
