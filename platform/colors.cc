#include "platform/colors.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr Rgb kVga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// The fixed part of the xterm palette: a 6x6x6 cube from 16, then 24 greys.
constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr Rgb xterm256_rgb(int index) {
  if (index >= 232) {
    uint8_t grey = static_cast<uint8_t>(8 + 10 * (index - 232));
    return Rgb{grey, grey, grey};
  }
  int cube = index - 16;
  return Rgb{kLevels[cube / 36], kLevels[(cube / 6) % 6], kLevels[cube % 6]};
}

constexpr int distance(Rgb a, Rgb b) {
  int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

bool ends_with(const char* text, const char* suffix) {
  size_t n = std::strlen(text), m = std::strlen(suffix);
  return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

int terminfo_color_count(const char* term);

// Writes the parameters that select one colour: "38;2;R;G;B", "38;5;N" or
// the ANSI number, with 48 and 40 for a background.
int put_color(ColorDepth depth, uint8_t color, bool background, char* out) {
  int length = 0;
  switch (depth) {
    case kColorsTrue: {
      const Rgb rgb = kVga[color];
      length = put_decimal(background ? 48 : 38, out);
      out[length++] = ';';
      out[length++] = '2';
      const uint8_t levels[3] = {rgb.red, rgb.green, rgb.blue};
      for (const uint8_t level : levels) {
        out[length++] = ';';
        length += put_decimal(level, out + length);
      }
      return length;
    }
    case kColors256:
      length = put_decimal(background ? 48 : 38, out);
      out[length++] = ';';
      out[length++] = '5';
      out[length++] = ';';
      return length + put_decimal(pc_color_xterm256(color), out + length);
    case kColors16:
      break;
  }
  const int base = background ? 40 : (color >= 8 ? 90 : 30);
  return put_decimal(static_cast<uint32_t>(base + pc_color_ansi(color & 7)), out);
}

}  // namespace

Rgb pc_color_rgb(uint8_t color) { return kVga[color & 15]; }

namespace {

// The nearest fixed xterm colour to each PC colour, searched when the
// program is compiled.
struct NearestXterm256 {
  uint8_t index[16];
};

constexpr NearestXterm256 search_nearest_xterm256() {
  NearestXterm256 nearest{};
  for (int color = 0; color < 16; ++color) {
    const Rgb want = kVga[color];
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      if (distance(xterm256_rgb(index), want) < distance(xterm256_rgb(best), want)) best = index;
    }
    nearest.index[color] = static_cast<uint8_t>(best);
  }
  return nearest;
}

constexpr NearestXterm256 kNearestXterm256 = search_nearest_xterm256();

}  // namespace

uint8_t pc_color_xterm256(uint8_t color) { return kNearestXterm256.index[color & 15]; }

uint8_t pc_color_ansi(uint8_t color) {
  return static_cast<uint8_t>((color & 2) | ((color & 1) << 2) | ((color & 4) >> 2));
}

ColorDepth color_depth_for(const char* colorterm, const char* term, int terminfo_colors) {
  if (colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return kColorsTrue;
  }
  if ((term && ends_with(term, "256color")) || terminfo_colors >= 256) return kColors256;
  return kColors16;
}

ColorDepth color_depth_from_names(bool* settled) {
  const char* term = std::getenv("TERM");
  const ColorDepth depth = color_depth_for(std::getenv("COLORTERM"), term, -1);
  // Without a TERM there is no entry to look up.
  *settled = depth != kColors16 || term == nullptr;
  return depth;
}

ColorDepth color_depth_from_database() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return kColors16;
  return color_depth_for(std::getenv("COLORTERM"), term, terminfo_color_count(term));
}

int put_decimal(uint32_t value, char* out) {
  char reversed[10];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

int color_sgr_params(ColorDepth depth, uint8_t attribute, bool want_foreground, bool want_background,
                     char* out) {
  int length = 0;
  if (want_foreground) length = put_color(depth, attribute & 15, false, out);
  if (want_background) {
    if (length > 0) out[length++] = ';';
    length += put_color(depth, (attribute >> 4) & 7, true, out + length);
  }
  return length;
}

// The terminal database's header defines many short macros, so it comes last.
#ifdef RAVELO_HAVE_TERMINFO
#include <curses.h>
#include <term.h>

namespace {
int terminfo_color_count(const char* term) {
  int error = 0;
#ifdef NCURSES_VERSION
  // "colors" is a standard capability: the entry's extended ones, which a
  // terminal such as xterm has by the dozen, need not be read at all.
  use_extended_names(FALSE);
#endif
  if (setupterm(term, -1, &error) != OK) return -1;
  // The capability's own variable, an index into the entry just read:
  // asked by name (tigetnum), the library would first build its table of
  // capability names, several microseconds at every start that reads the
  // database.
  int colors = max_colors;
  del_curterm(cur_term);
  return colors;
}
}  // namespace
#else
namespace {
int terminfo_color_count(const char*) { return -1; }
}  // namespace
#endif
