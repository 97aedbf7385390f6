#include "platform/console.h"

#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "platform/console_output.h"
#include "platform/io_helpers.h"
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
size_t g_pending_count = 0;
bool g_row_started = false;  // g_row has been blanked for the current row

// The gathered rows are being written: a signal now finds them on their way.
volatile sig_atomic_t g_sending = 0;

// Whether a signal that ends the program writes the rows (the hook below
// is registered). Rows bound for /dev/null are lost either way, so for
// them no hook is registered and no handler installed.
bool g_rows_hooked = false;

// A signal that ends the program off a terminal: the rows the screen showed
// are written as at the program's end (the gathered rows, and the current
// row when it shows anything), together, so that a log keeps them. Rows
// already on their way are left to that write. Async-signal-safe.
void write_rows_at_signal() {
  if (g_sending) return;
  const int saved_errno = errno;
  char rows[sizeof g_pending + kRowColumns + 1];
  size_t count = g_pending_count;
  std::memcpy(rows, g_pending, count);
  if (g_row_started) {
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

void write_pending_rows() {
  if (g_pending_count == 0) return;
  g_sending = 1;
  send_to_stdout(g_pending, g_pending_count);
  g_pending_count = 0;
  g_sending = 0;
}

void start_row() {
  if (g_row_started) return;
  std::memset(g_row, ' ', sizeof g_row);
  g_row_started = true;
}

void complete_row() {
  start_row();
  size_t length = kRowColumns;
  while (length > 0 && g_row[length - 1] == ' ') --length;
  if (g_pending_count + length + 1 > sizeof g_pending) write_pending_rows();
  std::memcpy(g_pending + g_pending_count, g_row, length);
  g_pending[g_pending_count + length] = '\n';
  // The row moves from the current row to the gathered ones at once for a
  // signal, which would otherwise find it in both or in neither.
  if (g_rows_hooked) signals_block();
  g_pending_count += length + 1;
  g_row_started = false;
  if (g_rows_hooked) signals_unblock();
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

// At the end a row that shows anything is written as a complete one.
void end_rendering() {
  if (g_row_started) {
    bool blank = true;
    for (char c : g_row) blank = blank && c == ' ';
    if (!blank) complete_row();
    g_row_started = false;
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
    if (g_terminal == kNotTerminal && !standard_output_discards()) {
      g_rows_hooked = signals_add_hook(write_rows_at_signal, kSignalEnding) == kSignalsOk;
    }
  }
  if (g_terminal == kTerminal) {
    send_to_stdout(bytes, count);
    if (count > 0) g_row_open = bytes[count - 1] != '\n';
    return;
  }
  render(bytes, count);
}

ConsoleSink g_sink = write_stdout;

}  // namespace

void console_set_sink(ConsoleSink sink) {
  write_pending_rows();
  g_sink = sink ? sink : write_stdout;
}

void console_flush() { write_pending_rows(); }

void console_print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_text([](void*, const char* text, size_t count) { g_sink(text, count); }, nullptr, format, args);
  va_end(args);
}
