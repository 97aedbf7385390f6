// Shows the in-memory text screen on a terminal.
//
// The presenter keeps a copy of what the terminal shows and sends only the
// cells that changed since the last frame, with colour changes only where the
// attribute changes. Rows whose text moved up or down are scrolled on the
// terminal (a scroll region) and only the rows that come in are drawn; long
// runs of blanks are erased in their colours. Both are VT sequences that
// every terminal of today has (DECSTBM, IND, RI, ECH, with the background
// colour erase they all do). The 80x25 screen stands at the terminal's bottom-left
// corner, so its row 25 is the terminal's last line whatever the height;
// rows above it and columns right of it are left alone. A terminal smaller
// than 80x25 shows the part that fits. A presenter set at_top places the
// screen at the top-left corner instead: its row 1 is the terminal's first
// line, and a terminal with fewer rows shows the rows from the top.
#ifndef RAVELO_PLATFORM_PRESENTER_H_
#define RAVELO_PLATFORM_PRESENTER_H_

#include <cstddef>
#include <cstdint>

#include "platform/colors.h"
#include "platform/screen.h"

// Enough for a full repaint with a colour change at every cell: the size of
// the buffer present_to_fd builds its frames in.
constexpr size_t kMaxFrameBytes = 160 * 1024;

struct Presenter {
  ScreenCell shown[kScreenRows][kScreenColumns];  // what the terminal shows
  bool repaint;          // the next frame redraws everything
  int terminal_rows;
  int terminal_columns;
  ColorDepth depth;
  bool utf8;             // glyphs as UTF-8, else their nearest ASCII
  bool at_top;           // the screen at the top-left corner (false after init)
  // Rows whose text moved up or down are scrolled on the terminal (a
  // scroll region) rather than drawn again (true after init).
  bool scroll_region;
  // What the terminal is known to be set to; -1 when unknown.
  int sgr_attribute;
  int cursor_row;        // terminal positions, 1-based
  int cursor_column;
  int cursor_visible;
};

void presenter_init(Presenter* p, ColorDepth depth, bool utf8, int terminal_rows, int terminal_columns);

// A new terminal size: the next frame repaints everything at the new place.
void presenter_resize(Presenter* p, int terminal_rows, int terminal_columns);

// The terminal's contents are unknown (after a suspend): repaint fully.
void presenter_invalidate(Presenter* p);

// Another colour depth: the next frame repaints everything in it.
void presenter_set_depth(Presenter* p, ColorDepth depth);

// Builds the bytes that bring the terminal up to date with the screen into
// out, which has room for capacity bytes, and gives their count. The
// model's cursor is shown where it is when it lies on the terminal, hidden
// otherwise. A frame that does not fit gives 0 (no partial escape sequence
// is ever sent) and the next frame repaints everything; kMaxFrameBytes
// always suffices.
size_t present_frame(Presenter* p, const TextScreen& screen, char* out, size_t capacity);

// Builds a frame and writes it to fd in one write.
void present_to_fd(Presenter* p, const TextScreen& screen, int fd);

#endif  // RAVELO_PLATFORM_PRESENTER_H_
