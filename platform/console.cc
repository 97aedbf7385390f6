#include "platform/console.h"

#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/console_output.h"
#include "platform/posix_io.h"
#include "platform/program.h"
#include "platform/signals.h"

namespace {

// Console output has no one to report a failed write to. Standard output
// is descriptor 1.
void send_to_stdout(const char* bytes, size_t count) { write_all(1, bytes, count); }

enum TerminalState : int { kNotChecked, kNotTerminal, kTerminal };
int g_terminal = kNotChecked;

// On a terminal the console remembers whether the cursor's row holds text
// written since the last line feed, so that the program's end can finish
// that row and the shell's prompt does not run on after a message.
bool g_row_open = false;

void end_open_row() {
  if (g_row_open) send_to_stdout("\r\n", 2);
  g_row_open = false;
}

// Off a terminal the console writes what an 80-column screen shows, one
// line per screen row: the messages move a cursor with "\r" and "\n" and
// overwrite their own progress marks, which a log or a pipe cannot do.
// The current row is kept here and written, without its trailing blanks,
// once it is complete: at "\n", or when its last column has been written.
constexpr size_t kRowColumns = 80;
char g_row[kRowColumns];
size_t g_column = 0;

// Completed rows are gathered and written in one go (at the end, when the
// buffer fills, or before the program waits) instead of one write per row.
char g_pending[4096];

// How many gathered bytes g_pending holds, and whether g_row has been
// blanked for the current row (the low bit), in one word: a signal finds
// a completed row among the gathered ones or as the current row, never in
// both or in neither, without blocking signals for the move.
volatile sig_atomic_t g_shown = 0;

size_t pending_count() { return static_cast<size_t>(g_shown) >> 1; }
bool row_started() { return (g_shown & 1) != 0; }
void set_shown(size_t pending, bool started) {
  g_shown = static_cast<sig_atomic_t>(pending << 1 | (started ? 1u : 0u));
}

// The gathered rows are being written: a signal now finds them on their way.
volatile sig_atomic_t g_sending = 0;

// What keeps the rows for a signal off a terminal. Until the program first
// does something that can wait, the signals are held back (kHeld) and a
// signal sent meanwhile takes effect once the rows are out; from then on
// the handlers write them (kHooked).
enum Guard : int { kUnguarded, kHeld, kHooked };
int g_guard = kUnguarded;
SignalHold g_hold;
bool g_may_wait = false;  // console_flush has been called: the program can wait

// A signal that ends the program off a terminal: the rows the screen showed
// are written as at the program's end (the gathered rows, and the current
// row when it shows anything), together, so that a log keeps them. Rows
// already on their way are left to that write. Async-signal-safe.
void write_rows_at_signal() {
  if (g_sending) return;
  const int saved_errno = errno;
  char rows[sizeof g_pending + kRowColumns + 1];
  const sig_atomic_t shown = g_shown;
  size_t count = static_cast<size_t>(shown) >> 1;
  std::memcpy(rows, g_pending, count);
  if (shown & 1) {
    size_t length = kRowColumns;
    while (length > 0 && g_row[length - 1] == ' ') --length;
    if (length > 0) {
      std::memcpy(rows + count, g_row, length);
      count += length;
      rows[count++] = '\n';
    }
  }
  write_standard_output_at_signal(rows, count);
  errno = saved_errno;
}

// The console starts holding rows off a terminal.
void guard_rows() {
  if (g_guard != kUnguarded) return;
  if (g_may_wait) {
    signals_add_hook(write_rows_at_signal, kSignalEnding);
    g_guard = kHooked;
    return;
  }
  signals_add_hook_holding(write_rows_at_signal, &g_hold);
  g_guard = g_hold.held ? kHeld : kHooked;
}

// Before anything that can wait: the handlers keep the rows from now on,
// and a signal held back until now takes effect through them.
void stop_holding() {
  if (g_guard != kHeld) return;
  g_guard = kHooked;
  signals_end_hold(&g_hold, kHoldHookStillNeeded);
}

// Writes the gathered rows, which may wait on a full pipe.
void write_pending_rows() {
  if (pending_count() == 0) return;
  stop_holding();
  g_sending = 1;
  send_to_stdout(g_pending, pending_count());
  set_shown(0, row_started());
  g_sending = 0;
}

void start_row() {
  if (row_started()) return;
  std::memset(g_row, ' ', sizeof g_row);
  set_shown(pending_count(), true);
}

void complete_row() {
  start_row();
  size_t length = kRowColumns;
  while (length > 0 && g_row[length - 1] == ' ') --length;
  if (pending_count() + length + 1 > sizeof g_pending) write_pending_rows();
  const size_t count = pending_count();
  std::memcpy(g_pending + count, g_row, length);
  g_pending[count + length] = '\n';
  // One store moves the row from the current row to the gathered ones.
  set_shown(count + length + 1, false);
}

void render(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      g_column = 0;
    } else if (c == '\n') {
      complete_row();  // the next row starts at the same column
    } else {
      start_row();
      g_row[g_column++] = c;
      if (g_column == kRowColumns) {
        complete_row();
        g_column = 0;
      }
    }
  }
}

// At the end a row that shows anything is written as a complete one. While
// the signals are held, the rows go out without waiting where standard
// output takes them at once, and a signal held back then takes effect
// (the program ends by it); what does not fit at once is written by the
// ordinary write, which may wait, with the handlers in place.
void end_rendering() {
  if (row_started()) {
    bool blank = true;
    for (char c : g_row) blank = blank && c == ' ';
    if (!blank) {
      complete_row();
    } else {
      set_shown(pending_count(), false);
    }
  }
  if (g_guard == kHeld) {
    const size_t count = pending_count();
    size_t done = 0;
    if (standard_output_never_waits()) {
      write_all(1, g_pending, count, &done);
    } else {
      done = write_standard_output_at_signal(g_pending, count);
    }
    if (done == count) {
      set_shown(0, false);
      g_guard = kUnguarded;
      signals_end_hold(&g_hold, kHoldHookDone);
      return;
    }
    std::memmove(g_pending, g_pending + done, count - done);
    set_shown(count - done, false);
  }
  write_pending_rows();
}

// The default sink: on a terminal the bytes go out exactly as given and at
// once, so progress marks show while the work goes on; off a terminal they
// are rendered into rows.
void write_stdout(const char* bytes, size_t count) {
  if (g_terminal == kNotChecked) {
    g_terminal = standard_output_is_terminal() ? kTerminal : kNotTerminal;
    at_program_exit(g_terminal == kTerminal ? end_open_row : end_rendering);
  }
  if (g_terminal == kTerminal) {
    send_to_stdout(bytes, count);
    if (count > 0) g_row_open = bytes[count - 1] != '\n';
    return;
  }
  guard_rows();
  render(bytes, count);
}

ConsoleSink g_sink = write_stdout;

}  // namespace

void console_set_sink(ConsoleSink sink) {
  write_pending_rows();
  g_sink = sink ? sink : write_stdout;
}

void console_flush() {
  g_may_wait = true;
  stop_holding();
  write_pending_rows();
}

void console_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_text([](void*, const char* text, size_t count) { g_sink(text, count); }, nullptr, format, args);
  va_end(args);
}
