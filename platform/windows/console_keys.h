// Key presses of the Windows console as PC keys. Each press is first the
// bytes a terminal (xterm) sends for it, so that the one key decoder
// (platform/key_decoder.h) gives the keys of both systems; but a console
// event is always a whole key, so the bytes are decoded on their own and a
// lone ESC is the Escape key at once, with no deadline. The console gives
// characters in Unicode, so a character beyond ASCII is its code page 437
// character (scan code 0) whatever the console's code pages are.
#ifndef RAVELO_PLATFORM_WINDOWS_CONSOLE_KEYS_H_
#define RAVELO_PLATFORM_WINDOWS_CONSOLE_KEYS_H_

#include <windows.h>

#include <cstddef>

#include "platform/keys.h"

// Most bytes one key press gives.
inline constexpr size_t kConsoleKeyBytesMax = 8;

// The bytes of one press of key (its repeat count aside) in out: its
// character in UTF-8 (after ESC when Alt alone is held), or the terminal's
// sequence for a key without one (arrows, Home, F1...). Gives the number
// of bytes, 0 for a key that sends nothing (Shift, Ctrl or Alt alone, half
// of a surrogate pair).
size_t console_key_bytes(const KEY_EVENT_RECORD& key, char out[kConsoleKeyBytesMax]);

// The PC key of one press of key (its repeat count aside) in *pc_key.
// False for a press that gives no key (as console_key_bytes gives no byte).
bool console_key_code(const KEY_EVENT_RECORD& key, KeyCode* pc_key);

#endif  // RAVELO_PLATFORM_WINDOWS_CONSOLE_KEYS_H_
