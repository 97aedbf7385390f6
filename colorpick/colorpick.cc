/*
 * Runs the colour choice on the in-memory text screen. run_colorpick calls start_colorpick, then
 * alternates run_pass with the key reader, and closes with end_colorpick. The state between passes
 * is in ColorPick: last_key drives the next pass, which switches the target or steps one setting,
 * then redraws the sample, the marker and the texts. start_colorpick has to come first, since it
 * saves the rows that end_colorpick writes back.
 */
#include "colorpick/colorpick.h"

#include "colorpick/result.h"
#include "platform/console.h"
#include "platform/screen.h"

namespace {

// The first byte of the bar's attributes (image row 3, cell 4) and the span
// that covers its 16 cells.
constexpr int kBarFirstByte = 87;
// The first byte is (2 * 20 + 3) * 2 + 1 = 87; distances 0 to 30 then give 16 attributes, the last
// at byte 117, cell 19.
constexpr int kBarSpan = 31;

constexpr SampleWindowImage make_sample_window() {
  SampleWindowImage image{};
  const uint8_t left[kImageRows] = {201, 186, 186, 186, 200};
  const uint8_t right[kImageRows] = {187, 186, 186, 186, 188};
  const uint8_t run[kImageRows] = {205, 62, 60, 62, 205};
  for (int row = 0; row < kImageRows; ++row) {
    for (int cell = 1; cell <= kImageColumns; ++cell) {
      uint8_t c;
      if (cell == 1) {
        c = left[row];
      } else if (cell == kImageColumns) {
        c = right[row];
      } else if (cell >= 4 && cell <= 17) {
        c = run[row];
      } else {
        c = (row == 0 || row == kImageRows - 1) ? 205 : 32;  // borders run on
      }
      // Only the even bytes are set here; the attributes stay 0 until run_pass fills them.
      image.bytes[(row * kImageColumns + cell - 1) * 2] = c;
    }
  }
  return image;
}

// Steps a setting by the arrow keys' scan codes; every step wraps.
void step_setting(ColorSetting* setting, uint8_t scan_code) {
  switch (scan_code) {
    case kScanLeft:
      setting->foreground = setting->foreground == 0 ? 15 : setting->foreground - 1;
      break;
    case kScanRight:
      setting->foreground = setting->foreground == 15 ? 0 : setting->foreground + 1;
      break;
    case kScanUp:
      // The wrap tests compare for equality, so background must stay a multiple of 16 from 0 to
      // 112.
      setting->background = setting->background == 0 ? 112 : setting->background - 16;
      break;
    case kScanDown:
      setting->background = setting->background == 112 ? 0 : setting->background + 16;
      break;
    default:
      break;
  }
}

}  // namespace

const char* color_name(uint8_t color) {
  static const char* const kNames[16] = {
      "black",     "blue",          "green",      "cyan",
      "red",       "magenta",       "brown",      "light grey",
      "dark grey", "light blue",    "light green", "light cyan",
      "light red", "light magenta", "yellow",     "white"};
  return kNames[color & 15];
}

void fill_attributes(SampleWindowImage* image, uint8_t attribute, int first, int span) {
  for (int distance = 0; distance < span; distance += 2) {
    image->bytes[first + distance] = attribute;
  }
}

void show_marker(ColorTarget target, uint8_t window_attribute) {
  if (target == ColorTarget::Bar) {
    move_cursor(1, 23);
    set_text_attribute(0);
    console_print(" ");
    move_cursor(3, 23);
  } else {
    move_cursor(3, 23);
    // Column 3 lies inside the box, so its blank takes the window's attribute, while column 1
    // outside is blanked in black.
    set_text_attribute(window_attribute);
    console_print(" ");
    move_cursor(1, 23);
  }
  set_text_attribute(12);
  console_print("\x10");
}

// Row comes first and both count from 0 here, whereas move_cursor takes column, then row, from 1.
void hide_cursor() { set_cursor_position(25, 0); }

void place_exit_cursor() { set_cursor_position(23, 1); }

void start_colorpick(ColorPick* pick) {
  // The first pass steps the bar's foreground right (the preset last key),
  // so the bar starts one foreground short of its first colour.
  static_assert(kFirstWindowColor < 8 && kFirstBarColor >= 1 && kFirstBarColor < 8,
                "the first colours are foregrounds on black");
  pick->window_color = ColorSetting{0, kFirstWindowColor, kFirstWindowColor};
  pick->bar_color = ColorSetting{0, kFirstBarColor - 1, kFirstBarColor - 1};
  pick->target = ColorTarget::Bar;
  pick->last_key = KeyCode{kScanRight, 0};
  pick->sample_window = make_sample_window();
  // The rows are saved before clear_window blanks them. The window is narrowed only for that
  // clearing, which spares rows 1 to 20.
  save_screen_rect(1, 21, 80, 25, pick->save_buffer);
  define_window(1, 21, 80, 25);
  clear_window();
  define_window(1, 1, 80, 25);
  hide_cursor();
}

void run_pass(ColorPick* pick) {
  uint8_t scan_code = pick->last_key.scan_code;
  if (scan_code == kScanTab || scan_code == kScanReturn) {
    pick->target = pick->target == ColorTarget::Bar ? ColorTarget::Window : ColorTarget::Bar;
  }
  ColorSetting* setting = pick->target == ColorTarget::Bar ? &pick->bar_color : &pick->window_color;
  // Tab and Return match no arrow, so a switch leaves the newly chosen setting's colour as it was.
  step_setting(setting, scan_code);
  setting->attribute = static_cast<uint8_t>(setting->background + setting->foreground);

  fill_attributes(&pick->sample_window, pick->window_color.attribute, 1, 200);
  // The bar goes second, over the window colour that the first fill gave all 100 cells.
  fill_attributes(&pick->sample_window, pick->bar_color.attribute, kBarFirstByte, kBarSpan);
  write_screen_rect(2, 21, 21, 25, pick->sample_window.bytes);
  // The marker follows the sample, whose write covers column 3 of row 23 and would erase it.
  show_marker(pick->target, pick->window_color.attribute);

  set_text_attribute(7);
  move_cursor(25, 21);
  console_print("Press Tab or Return to toggle marker, Escape to exit...");
  move_cursor(25, 23);
  // The fixed width of three lets a shorter number cover a longer one, as when 112 steps to 0.
  console_print("Window color = %3u    Left or Right change foreground,",
                static_cast<unsigned>(pick->window_color.attribute));
  move_cursor(25, 24);
  console_print("   Bar color = %3u    Up or Down change background.",
                static_cast<unsigned>(pick->bar_color.attribute));
  hide_cursor();
}

void end_colorpick(ColorPick* pick) {
  write_screen_rect(1, 21, 80, 25, pick->save_buffer);
  place_exit_cursor();
}

ColorPickEnd run_colorpick(ColorPick* pick, KeysResult (*next_key)(KeyCode* key),
                           void (*show_frame)(void* context), void* context) {
  start_colorpick(pick);
  ColorPickEnd end = ColorPickEnd::Chosen;
  // Only the character is tested, whatever the scan code. The preset key's character is 0, so at
  // least one pass is drawn.
  while (pick->last_key.char_code != kEscapeKey.char_code) {
    run_pass(pick);
    show_frame(context);
    // The end of the keys leaves before last_key is looked at again, so an Escape stored there
    // does not count as a choice.
    if (next_key(&pick->last_key) != kKeysOk) {
      end = ColorPickEnd::KeysEnded;
      break;
    }
  }
  end_colorpick(pick);
  show_frame(context);
  return end;
}
