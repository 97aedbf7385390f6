// The 16 colours of the PC text screen, and how to ask a terminal for them.
//
// The point is to show the PC's colours, not those of the terminal's theme:
// 24-bit colour where the terminal takes it, else the nearest of the fixed
// xterm-256 colours (16..255; 0..15 follow the theme), else the 16 ANSI
// colours as the last resort.
#ifndef RAVELO_PLATFORM_COLORS_H_
#define RAVELO_PLATFORM_COLORS_H_

#include <cstdint>

enum ColorDepth : uint8_t { kColors16, kColors256, kColorsTrue };

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
};

// The standard VGA value of PC colour 0..15.
Rgb pc_color_rgb(uint8_t color);

// The xterm-256 index (16..255) nearest to PC colour 0..15.
uint8_t pc_color_xterm256(uint8_t color);

// The ANSI colour number 0..7 of a PC colour 0..7: the two orders differ
// in that red and blue swap places.
uint8_t pc_color_ansi(uint8_t color);

// The depth from the environment: COLORTERM "truecolor" or "24bit" gives
// 24-bit; a TERM ending in "256color", or one the terminal database gives
// 256 or more colours, gives 256; anything else 16.
//
// The names settle the first two cases by themselves (settled is set); for
// any other TERM the answer is 16 colours until the terminal database has
// been read, which color_depth_from_database does. Reading it costs a
// tenth of a full-screen program's start, so a program may draw its first
// frame in the depth the names give and ask the database while the
// terminal takes that frame in.
ColorDepth color_depth_from_names(bool* settled);
ColorDepth color_depth_from_database();

// The depth from the given values (either may be null); terminfo_colors is
// the terminal database's colour count for TERM, or -1 when unknown.
ColorDepth color_depth_for(const char* colorterm, const char* term, int terminfo_colors);

// Writes the SGR parameters that select the foreground (0..15) and the
// background (0..7) of a text attribute, for example "38;2;170;170;170",
// into out (room for 40 bytes) and gives their length. want_foreground and
// want_background choose which of the two are written, separated by ';'.
int color_sgr_params(ColorDepth depth, uint8_t attribute, bool want_foreground, bool want_background,
                     char* out);

// Writes value in decimal, without a terminator, into out (room for 10
// bytes) and gives its length: the numbers of escape sequences, written
// without the formatted-output machinery, which costs more than a frame.
int put_decimal(uint32_t value, char* out);

#endif  // RAVELO_PLATFORM_COLORS_H_
