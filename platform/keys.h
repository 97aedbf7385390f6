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

// On a terminal, read_key and key_waiting enter raw mode for the time they
// wait or look, and give the terminal back afterwards, unless the program
// already holds raw mode itself (terminal_enter_raw), which they then leave
// alone. When standard input is not a terminal, its bytes are the keys,
// decoded the same way.

// Called by read_key and key_waiting, from the program's normal flow, for
// events that arrive while they wait: kTerminalResized, kTerminalResumed
// (terminal.h), as a bit set. A full-screen program repaints in it; read_key
// then goes on waiting for a key. No handler: the events are dropped.
using KeyEventHandler = void (*)(uint8_t events);
void set_key_event_handler(KeyEventHandler handler);

#endif  // RAVELO_PLATFORM_KEYS_H_
