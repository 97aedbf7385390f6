// The colour chooser: a sample help window with a highlighted bar at the
// bottom of the screen, whose two colours the arrow keys step.
//
// Everything here acts on the in-memory text screen (platform/screen.h);
// showing it on a terminal and reading keys are given from outside, so the
// whole program runs the same on a terminal and in a test.
#ifndef RAVELO_COLORPICK_COLORPICK_H_
#define RAVELO_COLORPICK_COLORPICK_H_

#include <cstdint>

#include "platform/keys.h"

// One chosen colour. background is the colour number 0..7 already
// multiplied by 16; attribute is background + foreground.
struct ColorSetting {
  uint8_t background;
  uint8_t foreground;
  uint8_t attribute;
};

// Whether a colour's text cannot be read: its foreground is the colour of
// its background (light grey on light grey, 119). A bright foreground on
// its dark background (white on light grey) is another colour.
inline bool text_unreadable(const ColorSetting& setting) {
  return setting.foreground == setting.background / 16;
}

// The name of PC colour 0 to 15, as the manual's table gives it: "light grey".
const char* color_name(uint8_t color);

// Which setting the arrow keys change.
enum class ColorTarget : uint8_t { Bar, Window };

// The sample window: 5 rows of 20 cells, row after row, each cell its
// character then its attribute, as the screen stores cells.
constexpr int kImageRows = 5;
constexpr int kImageColumns = 20;
struct SampleWindowImage {
  uint8_t bytes[kImageRows * kImageColumns * 2];
};

// Stores attribute into byte first and every second byte after it, for each
// distance 0, 2, 4, ... from first below span. Characters are not touched.
void fill_attributes(SampleWindowImage* image, uint8_t attribute, int first, int span);

// Draws the marker on row 23: at column 3 (inside the box) while the bar's
// colour is chosen, at column 1 while the window's is; the other place is
// blanked.
void show_marker(ColorTarget target, uint8_t window_attribute);

// The cursor out of sight, one row below the screen.
void hide_cursor();

// The cursor where the program leaves it: row 24, column 2.
void place_exit_cursor();

struct ColorPick {
  ColorSetting window_color;
  ColorSetting bar_color;
  ColorTarget target;
  KeyCode last_key;
  SampleWindowImage sample_window;  // its attributes rewritten before every display
  uint8_t save_buffer[5 * 80 * 2];  // screen rows 21 to 25 as they were
};

// The start: settings, target and last key preset, the sample window made,
// rows 21 to 25 saved and cleared, the window the whole screen, the cursor
// hidden.
void start_colorpick(ColorPick* pick);

// One pass of the loop for the last key, up to and not including the read
// of the next key: switch, step, draw the window, the marker and the texts.
void run_pass(ColorPick* pick);

// The end: rows 21 to 25 restored, the exit cursor placed.
void end_colorpick(ColorPick* pick);

// How the choosing ended: Escape chose the colours shown, or the keys
// ended (the terminal went away) and nothing was chosen.
enum class ColorPickEnd : uint8_t { Chosen, KeysEnded };

// The whole program on the screen model: the start, passes for as long as
// the last key's character is not Escape, the end. Keys come from next_key
// (read_key_or_end, keys.h); when it gives the end instead of a key, the
// loop stops there too, but only an Escape gives Chosen. show_frame is
// called after every pass, before the next key is taken, and once after
// the end, each time with context.
ColorPickEnd run_colorpick(ColorPick* pick, KeysResult (*next_key)(KeyCode* key),
                           void (*show_frame)(void* context), void* context);

#endif  // RAVELO_COLORPICK_COLORPICK_H_
