#include "platform/presenter.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
void draw_row_checked(Presenter* p, Out* o, const Cp437Glyph* glyphs, const ScreenCell* cells,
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

// The most bytes one row can take: the cursor hidden, and before every
// cell a move and a colour change, then its glyph copied whole.
constexpr size_t kRowBytesMax =
    sizeof kHideCursor + kScreenColumns * (kMoveBytesMax + kSgrBytesMax + sizeof(Cp437Glyph));

#if defined(__SSE2__)
// From column on, each whole block of eight cells in the run's attribute
// whose characters are all printable ASCII: in both glyph tables such a
// character is its own one byte, so the block's bytes are its characters,
// taken out of the cells at once. Most of a full repaint is such blocks,
// rows of blanks and of words. Gives the column after the last cell copied.
int copy_plain_blocks(const ScreenCell* cells, ScreenCell* shown, int column, int columns,
                      uint8_t attribute, char** to) {
  static_assert(sizeof(ScreenCell) == 2 && offsetof(ScreenCell, attribute) == 1);
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  const __m128i wanted = _mm_set1_epi16(attribute);
  const __m128i below_plain = _mm_set1_epi16(0x1F);
  const __m128i above_plain = _mm_set1_epi16(0x7F);
  char* out = *to;
  while (column + 7 <= columns) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + column - 1));
    const __m128i characters = _mm_and_si128(block, low_byte);
    const __m128i plain = _mm_and_si128(_mm_cmpgt_epi16(characters, below_plain),
                                        _mm_cmplt_epi16(characters, above_plain));
    const __m128i same = _mm_cmpeq_epi16(_mm_srli_epi16(block, 8), wanted);
    if (_mm_movemask_epi8(_mm_and_si128(plain, same)) != 0xFFFF) break;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(characters, characters));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(shown + column - 1), block);
    out += 8;
    column += 8;
  }
  *to = out;
  return column;
}
#endif

// The same bytes as draw_row_checked, for a row with kRowBytesMax bytes of
// room left: most frames are a handful of such rows. The cells go in runs
// of one attribute, each after the cursor and the colours it needs: within
// a run a cell is only its glyph, copied whole. Built apart for a full
// repaint, where no cell is compared with what is shown.
template <bool full>
void draw_row_with_room(Presenter* p, Out* o, const Cp437Glyph* glyphs, const ScreenCell* cells,
                        ScreenCell* shown, int terminal_row, int columns) {
  char* to = o->bytes + o->length;
  int cursor_row = p->cursor_row;
  int cursor_column = p->cursor_column;
  int attribute = p->sgr_attribute;
  int column = 1;
  while (column <= columns) {
    if constexpr (!full) {
      while (column <= columns && same_cell(shown[column - 1], cells[column - 1])) ++column;
      if (column > columns) break;
    }
    if (p->cursor_visible != 0) {
      std::memcpy(to, kHideCursor, sizeof kHideCursor - 1);
      to += sizeof kHideCursor - 1;
      p->cursor_visible = 0;
    }
    if (cursor_row != terminal_row || cursor_column != column) {
      to += format_move(to, terminal_row, column);
      cursor_row = terminal_row;
    }
    const uint8_t run_attribute = cells[column - 1].attribute;
    if (attribute != run_attribute) {
      to += format_sgr(p->depth, attribute, run_attribute, to);
      attribute = run_attribute;
    }
    for (;;) {
#if defined(__SSE2__)
      if constexpr (full) {
        column = copy_plain_blocks(cells, shown, column, columns, run_attribute, &to);
        if (column > columns || cells[column - 1].attribute != run_attribute) break;
      }
#endif
      const ScreenCell cell = cells[column - 1];
      const Cp437Glyph glyph = glyphs[cell.character];
      std::memcpy(to, &glyph, sizeof glyph);
      to += glyph.length;
      shown[column - 1] = cell;
      ++column;
      if (column > columns || cells[column - 1].attribute != run_attribute ||
          (!full && same_cell(shown[column - 1], cells[column - 1]))) {
        break;
      }
    }
    // The run ended after the cell at column - 1.
    cursor_column = column - 1;
    step_cursor(column - 1, p->terminal_columns, &cursor_row, &cursor_column);
  }
  o->length = static_cast<size_t>(to - o->bytes);
  p->cursor_row = cursor_row;
  p->cursor_column = cursor_column;
  p->sgr_attribute = attribute;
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
    if (!o.overflowed && o.capacity - o.length >= kRowBytesMax) {
      if (full) {
        draw_row_with_room<true>(p, &o, glyphs, cells, shown, terminal_row, columns);
      } else {
        draw_row_with_room<false>(p, &o, glyphs, cells, shown, terminal_row, columns);
      }
    } else {
      draw_row_checked(p, &o, glyphs, cells, shown, terminal_row, columns, full);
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
