// The Windows console as the full-screen programs' screen: its input and
// screen buffer opened whatever standard input and output are, and a
// screen buffer of the program's own, made active while it draws.
//
// A screen buffer of its own is the console's alternate screen: the one
// the shell wrote in stays untouched underneath, its text, colours, cursor
// and scroll position with it, and making it active again gives it back
// exactly, on the classic console and through Windows Terminal's
// pseudo-console alike. The cells are written with WriteConsoleOutputW
// (platform/windows/console_present.cc), which every console takes.
#ifndef RAVELO_PLATFORM_WINDOWS_CONSOLE_SCREEN_H_
#define RAVELO_PLATFORM_WINDOWS_CONSOLE_SCREEN_H_

#include <windows.h>

#include <cstdint>

// Opens CONIN$ and CONOUT$, the console of the process (the counterpart
// of /dev/tty). Gives the input handle, or INVALID_HANDLE_VALUE when the
// process has no console.
HANDLE console_screen_open();

// True once console_screen_open has opened the console.
bool console_screen_opened();

// Makes a screen buffer of the program's own the active one, as large as
// the window, with the cursor hidden. False when it cannot be made (then
// nothing was changed).
bool console_screen_enter();

// Makes the screen buffer that was active before console_screen_enter
// active again. Safe to call from the control handler's thread and more
// than once.
void console_screen_leave();

// The screen buffer drawn on: the program's own while entered, else the
// console's.
HANDLE console_screen_buffer();

// The window of the buffer drawn on, in its cells (srWindow): false when
// it is not known.
bool console_screen_window(SMALL_RECT* window);

#endif  // RAVELO_PLATFORM_WINDOWS_CONSOLE_SCREEN_H_
