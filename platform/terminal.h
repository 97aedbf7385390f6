// The terminal: raw mode entered in one place and always given back,
// signals, suspend and resume, resize, and reading input with a timeout.
//
// Raw mode here means: no line editing (non-canonical), no echo, CR and LF
// passed as typed, no XON/XOFF flow control; the signal keys are kept, so
// Ctrl+C still sends SIGINT and Ctrl+Z SIGTSTP. Output processing is left
// as it was.
//
// One restore path gives the terminal back: it sets the saved modes again
// and writes the registered "leave" string. It is idempotent and
// async-signal-safe, and it runs
//   - when the program calls terminal_restore,
//   - from exit_program (registered with at_program_exit),
//   - on every signal whose default action ends the process (signals.h
//     lists them): restore, then the program ends by the same signal (exit
//     status 128 + n, a core where the signal leaves one),
//   - on SIGTSTP: restore, then the process stops; on SIGCONT raw mode is
//     entered again (when it was held) and the "enter" string is written
//     again by the next terminal_wait_input, which reports
//     kTerminalResumed so that the caller repaints everything.
// SIGWINCH is reported as kTerminalResized. The signals themselves are
// handled by the signals module (signals.h); this layer registers its
// hooks there when raw mode is first entered (a terminal never set raw
// needs nothing given back): the restore for ending and stopping, and for
// resuming and resizing a hook that only sets a flag and writes a byte to
// a self-pipe. The restore runs in the handler itself, because the
// program must end (or stop) at once whatever it is doing. Signals that
// were ignored when the program started (SIGINT, SIGHUP under nohup) stay
// ignored.
//
// Use by a full-screen program (holds raw mode for its whole run):
//   int tty = terminal_open_controlling();  // -1: no terminal to draw on
//   keys_open(tty);                       // keys.h; opens this layer too
//   terminal_set_strings(enter, n, leave, m);
//   terminal_enter_raw();                 // writes enter; fails off a terminal
//   ... read_key() loop; resize/resume arrive through the key event
//   handler (keys.h) or terminal_wait_input's events ...
//   terminal_restore();                   // writes leave
// Use by a line program (raw only while a key is awaited):
//   keys_open(STDIN_FILENO); the keys layer enters raw mode around each
//   wait and restores after it.
#ifndef RAVELO_PLATFORM_TERMINAL_H_
#define RAVELO_PLATFORM_TERMINAL_H_

#include <cstddef>
#include <cstdint>

// Events, as bits of TerminalWait::events.
inline constexpr uint8_t kTerminalResized = 1;  // the window size may have changed
inline constexpr uint8_t kTerminalResumed = 2;  // continued after a stop; modes and
                                                // the enter string were set again
inline constexpr uint8_t kTerminalWoken = 4;    // the descriptor of
                                                // terminal_wake_on is readable

// What the terminal_* operations give.
enum TerminalResult : uint8_t { kTerminalOk = 0, kTerminalFailed = 1 };

// Most bytes kept for each of the enter and leave strings.
inline constexpr size_t kTerminalStringMax = 128;

// The strings of a full-screen program (colorpick, ravelo-view): the
// alternate screen, cursor keys and keypad in application mode, no cursor;
// and back, in the default colours.
inline constexpr char kFullScreenEnter[] = "\x1b[?1049h\x1b[?1h\x1b=\x1b[?25l";
inline constexpr char kFullScreenLeave[] = "\x1b[0m\x1b[?25h\x1b[?1l\x1b>\x1b[?1049l";

// Sets the layer up for input descriptor in_fd and output descriptor out_fd
// (where the enter and leave strings go): the self-pipe and the exit hook;
// the signal hooks come with raw mode. Works for any input (a pipe or a
// file too); raw mode needs a terminal. The first call decides the descriptors; a
// later call for the same input does nothing, one for another input gives
// kTerminalFailed. Also gives kTerminalFailed when in_fd is not an open
// descriptor or the self-pipe cannot be made. keys_open (keys.h) calls it
// for the keys' descriptor.
TerminalResult terminal_open(int in_fd, int out_fd);

// Opens the controlling terminal (/dev/tty) for reading and writing, so
// that a full-screen program reads its keys and draws there whatever its
// standard input and output are (a file, a pipe, a command substitution).
// The descriptor is closed on exec. Returns it, or -1 when the process has
// no controlling terminal. On Windows it is the console's input (CONIN$);
// the console's screen buffer (CONOUT$) is kept beside it, and raw mode
// then draws in a screen buffer of the program's own instead of writing
// the enter and leave strings.
int terminal_open_controlling();

// True when the input descriptor is a terminal (terminal_open first).
bool terminal_input_is_tty();

// True when the input is a terminal and this process is in its foreground,
// or the terminal is not the controlling terminal (a background job that
// touched the terminal's modes or read from it would be stopped).
bool terminal_in_foreground();

// Registers the byte strings written when raw mode is entered (also after a
// resume) and when it is left (on every restore). Copied; each at most
// kTerminalStringMax bytes. Gives kTerminalFailed when a string is too long.
TerminalResult terminal_set_strings(const char* enter, size_t enter_length,
                                    const char* leave, size_t leave_length);

// Enters raw mode: saves the terminal's modes, sets raw mode, writes the
// enter string. Does nothing when raw mode is already held. Gives
// kTerminalFailed when the input is not a terminal or its modes cannot be
// set (then nothing was changed).
TerminalResult terminal_enter_raw();

// Gives the terminal back: the saved modes and the leave string. Does
// nothing when raw mode is not held. Idempotent, async-signal-safe.
void terminal_restore();

// True while raw mode is held (entered and not restored).
bool terminal_raw_held();

// The terminal's size in cells, from the output descriptor (else the
// input). Gives kTerminalFailed when it is not known.
TerminalResult terminal_size(uint16_t* columns, uint16_t* rows);

struct TerminalWait {
  size_t byte_count;  // input bytes placed in the buffer
  uint8_t events;     // kTerminalResized | kTerminalResumed
  bool end_of_input;  // the input ended (end of file, hang-up, error)
};

// Waits up to timeout_ms milliseconds (negative: no limit; 0: only looks)
// for input or events. Returns with whatever came first: bytes read (at
// most capacity), events, the end of input, or nothing when the time ran
// out (all fields zero). Interrupted waits are resumed with the remaining
// time. Gives kTerminalFailed when terminal_open was not called.
TerminalResult terminal_wait_input(uint8_t* buffer, size_t capacity, int32_t timeout_ms,
                                   TerminalWait* result);

// A descriptor that also ends each wait, with the event kTerminalWoken,
// while it is readable (-1: none, as at the start); the descriptor is not
// read, the caller takes what it holds. On Windows it is not waited on
// (the file watch there polls, and has no descriptor).
void terminal_wake_on(int fd);

#endif  // RAVELO_PLATFORM_TERMINAL_H_
