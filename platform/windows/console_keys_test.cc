// The Windows console's key presses, as ReadConsoleInputW reports them (US
// layout), each decoded on its own into the PC key the BIOS gives for it,
// with no deadline after it (Escape is a key at once). The console's own scan code is the PC's for
// every key here but F11 and F12 and Alt with a digit, which the BIOS
// numbers apart.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keys.h"

namespace {

struct Press {
  const char* name;
  WORD virtual_key;
  WORD scan;  // the console's scan code
  wchar_t character;
  DWORD state;
  int want_scan;  // the PC key; -1: no key at all
  int want_char;
};

constexpr DWORD kAlt = LEFT_ALT_PRESSED;
constexpr DWORD kAltGr = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;
constexpr DWORD kShift = SHIFT_PRESSED;

const Press kPresses[] = {
    {"a", 'A', 30, L'a', 0, 30, 'a'},
    {"Shift+a", 'A', 30, L'A', kShift, 30, 'A'},
    {"Return", VK_RETURN, 28, L'\r', 0, kScanReturn, 13},
    {"Escape", VK_ESCAPE, 1, 27, 0, kScanEscape, 27},
    {"Tab", VK_TAB, 15, L'\t', 0, kScanTab, 9},
    {"Backspace", VK_BACK, 14, 8, 0, kScanBackspace, 8},
    {"Up", VK_UP, 72, 0, ENHANCED_KEY, kScanUp, 0},
    {"Down", VK_DOWN, 80, 0, ENHANCED_KEY, kScanDown, 0},
    {"Left", VK_LEFT, 75, 0, ENHANCED_KEY, kScanLeft, 0},
    {"Right", VK_RIGHT, 77, 0, ENHANCED_KEY, kScanRight, 0},
    {"Home", VK_HOME, 71, 0, ENHANCED_KEY, kScanHome, 0},
    {"End", VK_END, 79, 0, ENHANCED_KEY, kScanEnd, 0},
    {"PageUp", VK_PRIOR, 73, 0, ENHANCED_KEY, kScanPageUp, 0},
    {"PageDown", VK_NEXT, 81, 0, ENHANCED_KEY, kScanPageDown, 0},
    {"Insert", VK_INSERT, 82, 0, ENHANCED_KEY, kScanInsert, 0},
    {"Delete", VK_DELETE, 83, 0, ENHANCED_KEY, kScanDelete, 0},
    {"keypad 5 without NumLock", VK_CLEAR, 76, 0, 0, kScanCentre, 0},
    {"F1", VK_F1, 59, 0, 0, kScanF1, 0},
    {"F5", VK_F5, 63, 0, 0, kScanF1 + 4, 0},
    {"F10", VK_F10, 68, 0, 0, kScanF1 + 9, 0},
    {"F11", VK_F11, 87, 0, 0, kScanF11, 0},
    {"F12", VK_F12, 88, 0, 0, kScanF12, 0},
    {"Alt+x", 'X', 45, L'x', kAlt, 45, 0},
    {"Alt+1", '1', 2, L'1', kAlt, kScanAlt1, 0},
    {"AltGr+q gives @ (German layout)", 'Q', 16, L'@', kAltGr, 3, '@'},
    {"Shift alone", VK_SHIFT, 42, 0, kShift, -1, 0},
    // Characters beyond ASCII: their code page 437 character with scan
    // code 0, as on a terminal in UTF-8; none where code page 437 lacks it.
    {"e acute (French layout)", '2', 3, 0x00E9, 0, 0, 0x82},
    {"Shift+3 gives the pound sign (UK layout)", '3', 4, 0x00A3, kShift, 0, 0x9C},
    {"sharp s (German layout)", VK_OEM_4, 12, 0x00DF, 0, 0, 0xE1},
    {"Shift+n tilde (Spanish layout)", VK_OEM_3, 39, 0x00D1, kShift, 0, 0xA5},
    {"a double line, entered without a key", 0, 0, 0x2550, 0, 0, 0xCD},
    {"AltGr+e gives the euro sign, not in code page 437", 'E', 18, 0x20AC, kAltGr, 0, 0},
};

std::vector<KeyCode> decode(const Press& press) {
  KEY_EVENT_RECORD key = {};
  key.bKeyDown = TRUE;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = press.virtual_key;
  key.wVirtualScanCode = press.scan;
  key.uChar.UnicodeChar = press.character;
  key.dwControlKeyState = press.state;
  std::vector<KeyCode> keys;
  KeyCode pc_key;
  if (console_key_code(key, &pc_key)) keys.push_back(pc_key);
  return keys;
}

TEST(ConsoleKeys, EachPressGivesThePcKey) {
  for (const Press& press : kPresses) {
    const std::vector<KeyCode> keys = decode(press);
    if (press.want_scan < 0) {
      EXPECT_TRUE(keys.empty()) << press.name;
      continue;
    }
    ASSERT_EQ(keys.size(), 1u) << press.name;
    EXPECT_EQ(keys[0].scan_code, press.want_scan) << press.name;
    EXPECT_EQ(keys[0].char_code, press.want_char) << press.name;
  }
}

}  // namespace
