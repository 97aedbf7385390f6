// Keys as the PC keyboard gives them: a scan code and a character code.
#ifndef RAVELO_PLATFORM_KEYS_H_
#define RAVELO_PLATFORM_KEYS_H_

#include <cstdint>

struct KeyCode {
  uint8_t scan_code;
  uint8_t char_code;  // 0 for keys without a character (arrows)
};

// PC scan codes of the keys that have a name here. The printable keys and
// the keypad's have their US-layout codes (platform/key_decoder.h).
enum ScanCode : uint8_t {
  kScanEscape = 1,
  kScanBackspace = 14,
  kScanTab = 15,
  kScanReturn = 28,
  kScanF1 = 59,  // F1 to F10 are 59 to 68
  kScanHome = 71,
  kScanUp = 72,
  kScanPageUp = 73,
  kScanLeft = 75,
  kScanCentre = 76,
  kScanRight = 77,
  kScanEnd = 79,
  kScanDown = 80,
  kScanPageDown = 81,
  kScanInsert = 82,
  kScanDelete = 83,
  kScanAlt1 = 120,  // Alt+1 to Alt+0, Alt+-, Alt+= are 120 to 131
  kScanF11 = 133,
  kScanF12 = 134,
};

inline constexpr KeyCode kEscapeKey = {kScanEscape, 27};
inline constexpr KeyCode kReturnKey = {kScanReturn, 13};

// Waits for one key, removes it and gives it. At the end of input it gives
// kEscapeKey, so nothing ever waits forever.
KeyCode read_key();

// True while a key waits to be read; does not remove it.
bool key_waiting();

// On a terminal, read_key and key_waiting enter raw mode for the time they
// wait or look, and give the terminal back afterwards, unless the program
// already holds raw mode itself (terminal_enter_raw), which they then leave
// alone. When standard input is not a terminal, its bytes are the keys,
// decoded the same way.

// Called by read_key and key_waiting, from the program's normal flow, for
// events that arrive while they wait: kTerminalResized, kTerminalResumed
// (terminal.h), as a bit set. A full-screen program repaints in it; read_key
// then goes on waiting for a key. The handler gets the context given with
// it. No handler: the events are dropped.
using KeyEventHandler = void (*)(void* context, uint8_t events);
void set_key_event_handler(KeyEventHandler handler, void* context);

#endif  // RAVELO_PLATFORM_KEYS_H_
