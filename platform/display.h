// The text screen shown on the controlling terminal, for a full-screen
// program: the presenter and the terminal it draws on, and what a new size
// or a resume does to them.
#ifndef RAVELO_PLATFORM_DISPLAY_H_
#define RAVELO_PLATFORM_DISPLAY_H_

#include <cstdint>

#include "platform/presenter.h"

struct Display {
  Presenter presenter;
  int terminal;
  // Brings the text screen up to date before each frame; null when the
  // program keeps it up to date itself.
  void (*draw)(void* context);
  // Told the terminal's new size once the presenter has it; may be null.
  void (*resized)(void* context, uint16_t columns, uint16_t rows);
  void* context;  // given to draw and resized
  // The terminal database is still to be read for the colour depth: the
  // first frame goes out in the depth the names in the environment give,
  // and the database is read once the terminal has that frame to show.
  bool depth_to_read;
};

// Sets up the presenter for a terminal of the given size, in the colour
// depth the environment's names give; the first display_show reads the
// terminal database when the names leave the depth open, and draws
// everything again if the database gives more colours.
void display_init(Display* display, bool utf8, uint16_t rows, uint16_t columns);

// Draws (through draw) and sends the frame that brings the terminal up to
// date with the text screen. Takes the display as a context pointer, so
// that it serves as a frame callback as it stands.
void display_show(void* display);

// The key reader's event handler (set_key_event_handler, keys.h), with the
// display as its context. A new size or a resume leaves the terminal's
// contents other than what the presenter last sent, so everything is drawn
// again, at the new size's place.
void display_terminal_event(void* display, uint8_t events);

#endif  // RAVELO_PLATFORM_DISPLAY_H_
