// Between the terminal's shared part (terminal.cc: the enter and leave
// strings, the start of a wait) and the system's own (posix/ and windows/terminal.cc).
#ifndef RAVELO_PLATFORM_TERMINAL_OS_H_
#define RAVELO_PLATFORM_TERMINAL_OS_H_

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"
#include "platform/terminal.h"

// Writes the enter or the leave string that terminal_set_strings last set
// to fd. Async-signal-safe: the restore hook writes the leave string.
void write_enter_string(int fd);
void write_leave_string(int fd);

// Whether a hook may read the strings now (raw mode held, or wanted back
// after a stop), so that changing them must be done with the signals
// blocked. Given by the system's part.
bool terminal_strings_in_use();

// The descriptor that terminal_wake_on set, or -1.
int wait_wake_descriptor();

// terminal_wait_input on the system, with the result's fields zero and
// capacity above zero: waits until deadline (monotonic_ms; negative: no
// limit). Gives kTerminalFailed when terminal_open was not called.
TerminalResult wait_terminal_input(uint8_t* buffer, size_t capacity, int64_t deadline, TerminalWait* result);

// Whether the input gives whole keys rather than bytes: the Windows
// console's key events. Given by the system's part; false on POSIX.
bool terminal_reads_key_events();

// terminal_wait_input for such an input: up to capacity keys in keys, their
// count in result->byte_count; waits up to timeout_ms (negative: no limit).
TerminalResult terminal_wait_keys(KeyCode* keys, size_t capacity, int32_t timeout_ms, TerminalWait* result);

// The same on the system, with the result's fields zero and capacity above
// zero, until deadline (monotonic_ms; negative: no limit). Gives
// kTerminalFailed where the input gives no keys.
TerminalResult wait_terminal_keys(KeyCode* keys, size_t capacity, int64_t deadline, TerminalWait* result);

// Milliseconds left until deadline: -1 without one, 0 once it passed.
int32_t time_left(int64_t deadline);

#endif  // RAVELO_PLATFORM_TERMINAL_OS_H_
