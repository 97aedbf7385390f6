// Between the display (display.cc) and the system's own way of showing the
// text screen: a terminal's escape sequences (POSIX) or the console's
// cells (Windows).
#ifndef RAVELO_PLATFORM_DISPLAY_OS_H_
#define RAVELO_PLATFORM_DISPLAY_OS_H_

#include "platform/display.h"

// Brings what the display's terminal shows up to date with the text screen.
void display_present(Display* display);

#endif  // RAVELO_PLATFORM_DISPLAY_OS_H_
