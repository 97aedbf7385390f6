// Between the terminal's shared part (terminal.cc: the enter and leave
// strings) and the system's own (posix/ and windows/terminal.cc).
#ifndef RAVELO_PLATFORM_TERMINAL_OS_H_
#define RAVELO_PLATFORM_TERMINAL_OS_H_

// Writes the enter or the leave string that terminal_set_strings last set
// to fd. Async-signal-safe: the restore hook writes the leave string.
void write_enter_string(int fd);
void write_leave_string(int fd);

// Whether a hook may read the strings now (raw mode held, or wanted back
// after a stop), so that changing them must be done with the signals
// blocked. Given by the system's part.
bool terminal_strings_in_use();

#endif  // RAVELO_PLATFORM_TERMINAL_OS_H_
