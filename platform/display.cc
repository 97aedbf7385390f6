#include "platform/display.h"
#include "platform/display_os.h"

#include "platform/screen.h"
#include "platform/terminal.h"

void display_init(Display* display, bool utf8, uint16_t rows, uint16_t columns) {
  bool settled = false;
  presenter_init(&display->presenter, color_depth_from_names(&settled), utf8, rows, columns);
  display->depth_to_read = !settled;
}

void display_show(void* context) {
  Display* display = static_cast<Display*>(context);
  if (display->draw != nullptr) display->draw(display->context);
  display_present(display);
  // Reading the terminal database is a tenth of a full-screen program's
  // start; done here, it overlaps the terminal taking in the first frame
  // instead of delaying that frame. A terminal that the database gives 256
  // colours or more gets that frame again in them at once: most such
  // terminals are named for it or set COLORTERM, which settle the depth
  // before the first frame.
  if (display->depth_to_read) {
    display->depth_to_read = false;
    const ColorDepth depth = color_depth_from_database();
    if (depth != display->presenter.depth) {
      presenter_set_depth(&display->presenter, depth);
      display_present(display);
    }
  }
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
