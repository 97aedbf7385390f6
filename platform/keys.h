// Keys as the PC keyboard gives them: a scan code and a character code.
#ifndef RAVELO_PLATFORM_KEYS_H_
#define RAVELO_PLATFORM_KEYS_H_

#include <cstdint>

struct KeyCode {
  uint8_t scan_code;
  uint8_t char_code;  // 0 for keys without a character (arrows)
};

// Waits for one key, removes it and gives it. At the end of input it gives
// Escape (scan code 1, character 27), so nothing ever waits forever.
KeyCode read_key();

// True while a key waits to be read; does not remove it.
bool key_waiting();

#endif  // RAVELO_PLATFORM_KEYS_H_
