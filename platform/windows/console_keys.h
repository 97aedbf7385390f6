// Key presses of the Windows console as the bytes a terminal (xterm) sends
// for them, so that one key decoder (platform/key_decoder.h) turns both
// into PC keys.
#ifndef RAVELO_PLATFORM_WINDOWS_CONSOLE_KEYS_H_
#define RAVELO_PLATFORM_WINDOWS_CONSOLE_KEYS_H_

#include <windows.h>

#include <cstddef>

// Most bytes one key press gives.
inline constexpr size_t kConsoleKeyBytesMax = 8;

// The bytes of one press of key (its repeat count aside) in out: its
// character in UTF-8 (after ESC when Alt alone is held), or the terminal's
// sequence for a key without one (arrows, Home, F1...). Gives the number
// of bytes, 0 for a key that sends nothing (Shift, Ctrl or Alt alone, half
// of a surrogate pair).
size_t console_key_bytes(const KEY_EVENT_RECORD& key, char out[kConsoleKeyBytesMax]);

#endif  // RAVELO_PLATFORM_WINDOWS_CONSOLE_KEYS_H_
