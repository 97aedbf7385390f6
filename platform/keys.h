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

// What keys_open and read_key_or_end give.
enum KeysResult : uint8_t {
  kKeysOk = 0,
  kKeysFailed = 1,  // keys_open: the keys cannot be read from that descriptor
  kKeysEnded = 2,   // read_key_or_end: the input has ended; no key was read
  kKeysTimedOut = 3,  // read_key_within: no key before the time ran out or the wake descriptor woke
};

// Says where the keys come from. Call it once, before the first read_key,
// read_key_or_end or key_waiting; until it is called there are no keys
// (read_key gives the end of input at once). The two uses:
//
//   keys_open(STDIN_FILENO)   The keys are the program's standard input, a
//                             terminal or not: a line program such as
//                             ravelo, whose printer prompt reads them.
//
//   int tty = terminal_open_controlling();        // terminal.h; -1: none
//   keys_open(tty)            The keys are typed on the terminal the program
//                             draws on, whatever its standard input is (a
//                             pipe, a file, /dev/null): colorpick, and any
//                             full-screen program that reads data on its
//                             standard input.
//
// fd is read as it is: a terminal is put in raw mode while a key is awaited
// (below); from anything else its bytes are the keys, decoded the same way.
// keys_open sets the terminal layer up for fd (terminal_open(fd, fd)) when
// it is not set up yet; a program that wants the layer's output elsewhere
// calls terminal_open(fd, out) first. Gives kKeysFailed when fd is not an
// open descriptor, when the terminal layer was already set up for another
// input descriptor, or when it cannot be set up; then there are no keys. A
// later call with the same fd does nothing; with another fd it gives
// kKeysFailed and changes nothing.
KeysResult keys_open(int fd);

// Waits for one key, removes it and gives it in *key: kKeysOk. Once the
// input has ended (end of file, a terminal that hung up, a read error, or
// no keys_open) and every key that came before the end has been read, it
// gives kKeysEnded at once, with kEscapeKey in *key. A program for which
// Escape confirms something reads its keys with this, so that a terminal
// that goes away is never taken for a user who pressed Escape.
KeysResult read_key_or_end(KeyCode* key);

// read_key_or_end for a program that also follows something else: waits
// for a key at most timeout_ms milliseconds (negative: no limit), and no
// longer than until wake_fd (-1: none) is readable, which it does not
// read. kKeysTimedOut when no key came in that time; kKeysEnded and
// kEscapeKey as read_key_or_end gives them. A key's sequence still open
// when the time runs out is finished by a later read.
KeysResult read_key_within(KeyCode* key, int32_t timeout_ms, int wake_fd);

// read_key_or_end for programs to which Escape means giving up, so that the
// end of input may give it too: the key, or kEscapeKey at the end of input.
// Nothing ever waits forever.
KeyCode read_key();

// True while a key waits to be read; does not remove it. False once the
// input has ended and every key before the end has been read.
bool key_waiting();

// On a terminal, read_key and key_waiting enter raw mode for the time they
// wait or look, and give the terminal back afterwards, unless the program
// already holds raw mode itself (terminal_enter_raw), which they then leave
// alone.

// Called by read_key, read_key_or_end and key_waiting, from the program's
// normal flow, for events that arrive while they wait: kTerminalResized,
// kTerminalResumed (terminal.h), as a bit set. A full-screen program
// repaints in it; the read then goes on waiting for a key. The handler gets the context given with
// it. No handler: the events are dropped.
using KeyEventHandler = void (*)(void* context, uint8_t events);
void set_key_event_handler(KeyEventHandler handler, void* context);

#endif  // RAVELO_PLATFORM_KEYS_H_
