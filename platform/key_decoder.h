// Decoding the bytes a terminal sends into PC keys (scan code, character
// code), as the PC keyboard gives them.
//
// The decoder is a pure state machine: it is fed one byte at a time and
// keeps an unfinished prefix (a lone ESC, an escape sequence not yet ended,
// a UTF-8 character not yet complete) until the next bytes finish it. Keys
// therefore never depend on how the input was split into reads: feeding a
// byte string whole or in pieces split anywhere gives the same keys.
//
// Whether an ESC is the Escape key or the start of a sequence is decided by
// time, not by the bytes: when no byte has arrived for the escape deadline
// (see key_escape_delay_ms), the caller calls key_decoder_flush, which ends
// the pending prefix.
//
// What the bytes give:
//   CR or LF                      Return      (28, 13)
//   TAB                           Tab         (15, 9)
//   ESC [ Z                       Shift+Tab   (15, 0)
//   DEL or BS                     Backspace   (14, 8)
//   ESC, then the deadline        Escape      (1, 27)
//   ESC ESC                       Escape, and the second ESC starts anew
//   ESC [ A/B/C/D, ESC O A/B/C/D  Up 72, Down 80, Right 77, Left 75, char 0
//                                 (also with modifiers: ESC [ 1 ; 5 C)
//   Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, keypad centre 76,
//   F1-F10 59-68, F11 133, F12 134: char 0, in their CSI, SS3, Linux
//   console and rxvt forms; modifiers do not change the scan code.
//   Keypad in application mode (ESC O p..y, n, M, k, m, j, o): the PC
//   keypad with NumLock on, e.g. ESC O t = (75, '4'), ESC O v = (77, '6'),
//   ESC O x = (72, '8'), ESC O r = (80, '2'), ESC O M = (28, 13).
//   Printable ASCII               its US-layout scan code and the character
//                                 (shifted forms share the key's scan code)
//   Ctrl+A..Ctrl+Z (0x01-0x1A)    the letter's scan code and the control
//                                 character (except BS, TAB, LF, CR above)
//   ESC + printable character     Alt+key: the key's scan code, char 0
//                                 (Alt+1..0, -, = give 120-131 as on a PC)
//   ESC + any other byte          Escape, then that byte decoded anew
//   A UTF-8 character whose       scan code 0 and the code page 437
//   glyph code page 437 has at    character (e acute 0x82, the pound sign
//   0x80 to 0xFF, on a UTF-8      0x9C, a double line 0xCD), as the PC
//   terminal (key_decoder_use_    gives a character that has no key of its
//   utf8)                         own on the US layout; consumed whole
//
// Keys that have no PC equivalent give one "unknown" key (0, 0), so that
// every keystroke gives exactly one key and none is ever mistaken for
// Escape:
//   - a complete escape sequence that is not known (consumed whole);
//   - a UTF-8 character of two to four bytes (consumed whole) that code
//     page 437 lacks, or has only below 0x80 (the glyphs of the control
//     characters and DEL: a typed smiley face must not be Ctrl+A, a left
//     arrow not Escape), or an overlong form of one;
//   - on a terminal that is not UTF-8, every byte above 127, read as on a
//     UTF-8 one (a lead byte and its continuation bytes are one key): such
//     a terminal's characters are in a set the decoder does not know (a
//     Latin-1 e acute is 0xE9, code page 437's 0x82), so they give no
//     character rather than a wrong one;
//   - any byte that cannot start or continue a UTF-8 character;
//   - an unfinished prefix longer than a lone ESC that the deadline or a
//     byte that cannot continue it cuts short (e.g. ESC [ 1 then nothing,
//     or a UTF-8 lead byte then ASCII): the prefix is consumed whole as one
//     unknown key, and the cutting byte is decoded anew.
// Consequently, while a prefix is pending, at least one key is certain to
// come from it.
#ifndef RAVELO_PLATFORM_KEY_DECODER_H_
#define RAVELO_PLATFORM_KEY_DECODER_H_

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

// Longest prefix kept; longer escape sequences are still consumed whole up
// to their final byte, and give the unknown key.
inline constexpr size_t kKeyDecoderMaxPending = 16;

// The escape deadline when ESCDELAY is not set (milliseconds).
inline constexpr int32_t kDefaultEscapeDelayMs = 50;

struct KeyDecoder {
  uint8_t pending[kKeyDecoderMaxPending];
  uint8_t pending_length;  // bytes kept in pending
  uint8_t state;           // internal: what the pending prefix is
  uint8_t utf8_needed;     // internal: continuation bytes still expected
  bool overflowed;         // internal: a sequence longer than pending
  bool utf8;               // the terminal sends UTF-8 (key_decoder_use_utf8)
};

// Puts the decoder in its initial state: nothing pending, the terminal not
// UTF-8. A zero-filled KeyDecoder is also in that state.
void key_decoder_reset(KeyDecoder* decoder);

// Says whether the terminal sends its characters in UTF-8 (as the locale
// says: locale_uses_utf8), so that those code page 437 has give their
// keys. Keeps what is pending.
void key_decoder_use_utf8(KeyDecoder* decoder, bool utf8);

// The deadline passed (or the input ended) with no further byte: ends the
// pending prefix. Writes its key to *key and returns 1, or returns 0 when
// nothing was pending. A lone ESC gives Escape; anything longer the unknown
// key (0, 0).
size_t key_decoder_flush(KeyDecoder* decoder, KeyCode* key);

// True while a prefix waits for more bytes or for the deadline.
bool key_decoder_pending(const KeyDecoder* decoder);

// Feeds count bytes and writes the keys completed to keys (room for
// capacity keys; count + 1 always suffices: only a prefix pending before
// the first byte adds one). Returns the number written; keys beyond
// capacity are dropped, so pass enough room. Does not flush.
size_t key_decoder_feed(KeyDecoder* decoder, const uint8_t* bytes,
                        size_t count, KeyCode* keys, size_t capacity);

// The escape deadline in milliseconds: the ESCDELAY environment variable
// when it holds a whole number from 0 to 10000, else 50.
int32_t key_escape_delay_ms();

#endif  // RAVELO_PLATFORM_KEY_DECODER_H_
