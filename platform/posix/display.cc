// The text screen on a terminal: the presenter's escape sequences.
#include "platform/display_os.h"

#include "platform/screen.h"

void display_present(Display* display) { present_to_fd(&display->presenter, g_text_screen, display->terminal); }
