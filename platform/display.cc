#include "platform/display.h"

#include "platform/screen.h"
#include "platform/terminal.h"

void display_show(void* context) {
  Display* display = static_cast<Display*>(context);
  if (display->draw != nullptr) display->draw(display->context);
  present_to_fd(&display->presenter, g_text_screen, display->terminal);
}

void display_terminal_event(void* context, uint8_t events) {
  Display* display = static_cast<Display*>(context);
  if (events & kTerminalResized) {
    uint16_t columns = 0, rows = 0;
    if (terminal_size(&columns, &rows) == kTerminalOk) {
      presenter_resize(&display->presenter, rows, columns);
      if (display->resized != nullptr) display->resized(display->context, columns, rows);
    }
  }
  if (events & kTerminalResumed) presenter_invalidate(&display->presenter);
  display_show(display);
}
