#include "platform/key_decoder.h"

#include <cstdlib>

#include "platform/cp437.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

enum DecoderState : uint8_t {
  kIdle = 0,
  kEscape,     // ESC seen
  kCsi,        // ESC [ and parameters
  kSs3,        // ESC O and modifier digits
  kLinuxFunc,  // ESC [ [ (the Linux console's F1-F5)
  kUtf8,       // a UTF-8 lead byte and part of its continuation
};

constexpr KeyCode kUnknownKey = {0, 0};

// US-layout scan codes of the printable ASCII characters, shifted forms
// with their key's code.
constexpr uint8_t printable_scan(uint8_t c) {
  if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 'a' + 'A');
  switch (c) {
    case '1': case '!': return 2;
    case '2': case '@': return 3;
    case '3': case '#': return 4;
    case '4': case '$': return 5;
    case '5': case '%': return 6;
    case '6': case '^': return 7;
    case '7': case '&': return 8;
    case '8': case '*': return 9;
    case '9': case '(': return 10;
    case '0': case ')': return 11;
    case '-': case '_': return 12;
    case '=': case '+': return 13;
    case 'Q': return 16;
    case 'W': return 17;
    case 'E': return 18;
    case 'R': return 19;
    case 'T': return 20;
    case 'Y': return 21;
    case 'U': return 22;
    case 'I': return 23;
    case 'O': return 24;
    case 'P': return 25;
    case '[': case '{': return 26;
    case ']': case '}': return 27;
    case 'A': return 30;
    case 'S': return 31;
    case 'D': return 32;
    case 'F': return 33;
    case 'G': return 34;
    case 'H': return 35;
    case 'J': return 36;
    case 'K': return 37;
    case 'L': return 38;
    case ';': case ':': return 39;
    case '\'': case '"': return 40;
    case '`': case '~': return 41;
    case '\\': case '|': return 43;
    case 'Z': return 44;
    case 'X': return 45;
    case 'C': return 46;
    case 'V': return 47;
    case 'B': return 48;
    case 'N': return 49;
    case 'M': return 50;
    case ',': case '<': return 51;
    case '.': case '>': return 52;
    case '/': case '?': return 53;
    case ' ': return 57;
    default: return 0;
  }
}

// The key of one byte below 0x80 other than ESC.
KeyCode ascii_key(uint8_t byte) {
  switch (byte) {
    case 0x00: return {3, 0};  // Ctrl+@ (Ctrl+2 on a PC)
    case 0x08: return {kScanBackspace, 8};
    case 0x7F: return {kScanBackspace, 8};
    case 0x09: return {kScanTab, 9};
    case 0x0A: return kReturnKey;
    case 0x0D: return kReturnKey;
    case 0x1C: return {43, 0x1C};  // Ctrl+Backslash
    case 0x1D: return {27, 0x1D};  // Ctrl+]
    case 0x1E: return {7, 0x1E};   // Ctrl+^
    case 0x1F: return {12, 0x1F};  // Ctrl+_
    default: break;
  }
  if (byte < 0x20) {  // Ctrl+A to Ctrl+Z: the letter's key
    return {printable_scan(static_cast<uint8_t>('a' + byte - 1)), byte};
  }
  return {printable_scan(byte), byte};
}

// ESC followed by a printable character: the terminal's way of sending
// Alt with that key.
KeyCode alt_key(uint8_t byte) {
  if (byte >= '1' && byte <= '9') return {static_cast<uint8_t>(kScanAlt1 + byte - '1'), 0};
  if (byte == '0') return {kScanAlt1 + 9, 0};
  if (byte == '-') return {kScanAlt1 + 10, 0};
  if (byte == '=') return {kScanAlt1 + 11, 0};
  return {printable_scan(byte), 0};
}

KeyCode extended(uint8_t scan) { return {scan, 0}; }

// Keys of the numbered sequences ESC [ n ~ (and the rxvt finals ^ @ $).
KeyCode numbered_key(int32_t number) {
  switch (number) {
    case 1: case 7: return extended(kScanHome);
    case 2: return extended(kScanInsert);
    case 3: return extended(kScanDelete);
    case 4: case 8: return extended(kScanEnd);
    case 5: return extended(kScanPageUp);
    case 6: return extended(kScanPageDown);
    case 11: case 12: case 13: case 14: case 15:
      return extended(static_cast<uint8_t>(kScanF1 + number - 11));
    case 17: case 18: case 19: case 20: case 21:
      return extended(static_cast<uint8_t>(kScanF1 + 5 + number - 17));
    case 23: return extended(kScanF11);
    case 24: return extended(kScanF12);
    default: return kUnknownKey;
  }
}

// Keys common to the CSI and SS3 forms, by their final byte.
bool cursor_key(uint8_t final_byte, KeyCode* key) {
  switch (final_byte) {
    case 'A': *key = extended(kScanUp); return true;
    case 'B': *key = extended(kScanDown); return true;
    case 'C': *key = extended(kScanRight); return true;
    case 'D': *key = extended(kScanLeft); return true;
    case 'H': *key = extended(kScanHome); return true;
    case 'F': *key = extended(kScanEnd); return true;
    case 'E': *key = extended(kScanCentre); return true;
    case 'P': *key = extended(kScanF1); return true;
    case 'Q': *key = extended(kScanF1 + 1); return true;
    case 'R': *key = extended(kScanF1 + 2); return true;
    case 'S': *key = extended(kScanF1 + 3); return true;
    // rxvt: Shift (CSI) or Ctrl (SS3) with the arrows.
    case 'a': *key = extended(kScanUp); return true;
    case 'b': *key = extended(kScanDown); return true;
    case 'c': *key = extended(kScanRight); return true;
    case 'd': *key = extended(kScanLeft); return true;
    default: return false;
  }
}

// Reads the first parameter of a sequence's parameter bytes: its value
// (saturated), or -1 when it is empty. Sets *plain when the parameters are
// only digits and semicolons.
int32_t first_parameter(const uint8_t* params, size_t length, bool* plain) {
  int32_t value = -1;
  size_t i = 0;
  for (; i < length && params[i] >= '0' && params[i] <= '9'; ++i) {
    if (value < 0) value = 0;
    if (value < 100000) value = value * 10 + (params[i] - '0');
  }
  *plain = true;
  for (; i < length; ++i) {
    if (params[i] != ';' && (params[i] < '0' || params[i] > '9')) *plain = false;
  }
  return value;
}

// The key of a complete CSI sequence: ESC [ params final.
KeyCode csi_key(const uint8_t* params, size_t length, uint8_t final_byte) {
  bool plain = false;
  int32_t number = first_parameter(params, length, &plain);
  if (!plain) return kUnknownKey;  // private markers, intermediates
  switch (final_byte) {
    case '~': case '^': case '@': case '$':
      return numbered_key(number);
    case 'Z':
      return {kScanTab, 0};
    case 'a': case 'b': case 'c': case 'd':
      if (length != 0) return kUnknownKey;
      break;
    default:
      break;
  }
  KeyCode key;
  // Cursor and F1-F4 keys carry no number, or 1 before their modifier.
  if ((number == -1 || number == 1) && cursor_key(final_byte, &key)) return key;
  return kUnknownKey;
}

// The key of a complete SS3 sequence: ESC O modifiers final.
KeyCode ss3_key(uint8_t final_byte) {
  KeyCode key;
  if (cursor_key(final_byte, &key)) return key;
  // The numeric keypad in application mode: the PC keypad with NumLock on.
  switch (final_byte) {
    case 'p': return {kScanInsert, '0'};
    case 'q': return {kScanEnd, '1'};
    case 'r': return {kScanDown, '2'};
    case 's': return {kScanPageDown, '3'};
    case 't': return {kScanLeft, '4'};
    case 'u': return {kScanCentre, '5'};
    case 'v': return {kScanRight, '6'};
    case 'w': return {kScanHome, '7'};
    case 'x': return {kScanUp, '8'};
    case 'y': return {kScanPageUp, '9'};
    case 'n': return {kScanDelete, '.'};
    case 'M': return kReturnKey;
    case 'k': return {78, '+'};
    case 'm': return {74, '-'};
    case 'j': return {55, '*'};
    case 'o': return {53, '/'};
    case 'l': return {51, ','};
    case 'X': return {13, '='};
    default: return kUnknownKey;
  }
}

void append(KeyDecoder* d, uint8_t byte) {
  if (d->pending_length < kKeyDecoderMaxPending) {
    d->pending[d->pending_length++] = byte;
  } else {
    d->overflowed = true;
  }
}

void begin(KeyDecoder* d, uint8_t state, uint8_t byte) {
  d->pending_length = 0;
  d->overflowed = false;
  d->state = state;
  append(d, byte);
}

// Decodes a byte with nothing pending. Returns 1 with its key, or 0 when it
// starts a prefix.
size_t start(KeyDecoder* d, uint8_t byte, KeyCode* key) {
  if (byte == kEsc) {
    begin(d, kEscape, byte);
    return 0;
  }
  if (byte < 0x80) {
    *key = ascii_key(byte);
    return 1;
  }
  uint8_t needed = 0;
  if (byte >= 0xC2 && byte <= 0xDF) needed = 1;
  else if (byte >= 0xE0 && byte <= 0xEF) needed = 2;
  else if (byte >= 0xF0 && byte <= 0xF4) needed = 3;
  if (needed == 0) {  // cannot begin a UTF-8 character
    *key = kUnknownKey;
    return 1;
  }
  begin(d, kUtf8, byte);
  d->utf8_needed = needed;
  return 0;
}

// Forgets the pending prefix; the terminal's character set stays.
void clear_pending(KeyDecoder* d) {
  d->pending_length = 0;
  d->state = kIdle;
  d->utf8_needed = 0;
  d->overflowed = false;
}

// The key of a complete UTF-8 character (its bytes pending): its code page
// 437 character where the terminal is UTF-8 and code page 437 has it above
// ASCII, else the unknown key. Below 0x80 the character codes are control
// characters and DEL, which the programs take for keys (Return, Escape,
// Backspace), so their glyphs typed give no key.
KeyCode utf8_key(const KeyDecoder* d) {
  if (!d->utf8) return kUnknownKey;
  uint8_t character = 0;
  if (utf8_to_cp437(reinterpret_cast<const char*>(d->pending), d->pending_length, &character, 1) != 1) {
    return kUnknownKey;
  }
  if (character < 0x80) return kUnknownKey;
  return {0, character};
}

// Ends the pending prefix with key and returns 1.
size_t finish(KeyDecoder* d, KeyCode key, KeyCode* out) {
  bool overflowed = d->overflowed;
  clear_pending(d);
  *out = overflowed ? kUnknownKey : key;
  return 1;
}

// A byte that cannot continue the pending prefix: the prefix gives its key,
// and the byte is decoded anew.
size_t cut_short(KeyDecoder* d, uint8_t byte, KeyCode* keys) {
  size_t count = 0;
  bool lone_escape = d->state == kEscape;
  count += finish(d, lone_escape ? kEscapeKey : kUnknownKey, &keys[0]);
  count += start(d, byte, &keys[count]);
  return count;
}

bool is_final(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void key_decoder_reset(KeyDecoder* decoder) {
  clear_pending(decoder);
  decoder->utf8 = false;
}

void key_decoder_use_utf8(KeyDecoder* decoder, bool utf8) { decoder->utf8 = utf8; }

bool key_decoder_pending(const KeyDecoder* decoder) {
  return decoder->state != kIdle;
}

namespace {

// The most keys one byte can give: an ended prefix, then the byte's own.
constexpr size_t kMaxKeysPerByte = 2;

// Feeds one byte. Writes the keys it completes to keys[0..] and returns how
// many (0, 1 or 2).
size_t push_byte(KeyDecoder* d, uint8_t byte, KeyCode keys[kMaxKeysPerByte]) {
  switch (d->state) {
    case kIdle:
      return start(d, byte, &keys[0]);

    case kEscape:
      if (byte == '[') {
        d->state = kCsi;
        append(d, byte);
        return 0;
      }
      if (byte == 'O') {
        d->state = kSs3;
        append(d, byte);
        return 0;
      }
      if (byte >= 0x20 && byte <= 0x7E) return finish(d, alt_key(byte), &keys[0]);
      return cut_short(d, byte, keys);  // ESC ESC, ESC + control, ESC + 8-bit

    case kCsi:
      if (byte == '[' && d->pending_length == 2) {
        d->state = kLinuxFunc;
        append(d, byte);
        return 0;
      }
      // rxvt ends its shifted numbered keys with '$'.
      if (byte == '$' && d->pending_length > 2 && !d->overflowed &&
          d->pending[d->pending_length - 1] >= '0' &&
          d->pending[d->pending_length - 1] <= '9') {
        return finish(d, csi_key(d->pending + 2, d->pending_length - 2u, byte), &keys[0]);
      }
      if (byte >= 0x20 && byte <= 0x3F) {  // parameter and intermediate bytes
        append(d, byte);
        return 0;
      }
      if (is_final(byte)) {
        return finish(d, csi_key(d->pending + 2, d->pending_length - 2u, byte), &keys[0]);
      }
      return cut_short(d, byte, keys);

    case kSs3:
      if ((byte >= '0' && byte <= '9') || byte == ';') {  // old modifier forms
        append(d, byte);
        return 0;
      }
      if (is_final(byte)) return finish(d, ss3_key(byte), &keys[0]);
      return cut_short(d, byte, keys);

    case kLinuxFunc:
      if (byte >= 'A' && byte <= 'E') {
        return finish(d, extended(static_cast<uint8_t>(kScanF1 + byte - 'A')), &keys[0]);
      }
      if (is_final(byte)) return finish(d, kUnknownKey, &keys[0]);
      return cut_short(d, byte, keys);

    case kUtf8:
      if (byte >= 0x80 && byte <= 0xBF) {
        append(d, byte);
        if (--d->utf8_needed == 0) return finish(d, utf8_key(d), &keys[0]);
        return 0;
      }
      return cut_short(d, byte, keys);

    default:
      clear_pending(d);
      return start(d, byte, &keys[0]);
  }
}

}  // namespace

size_t key_decoder_flush(KeyDecoder* decoder, KeyCode* key) {
  if (decoder->state == kIdle) return 0;
  bool lone_escape = decoder->state == kEscape;
  clear_pending(decoder);
  *key = lone_escape ? kEscapeKey : kUnknownKey;
  return 1;
}

size_t key_decoder_feed(KeyDecoder* decoder, const uint8_t* bytes, size_t count,
                        KeyCode* keys, size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < count; ++i) {
    KeyCode got[kMaxKeysPerByte];
    size_t n = push_byte(decoder, bytes[i], got);
    for (size_t k = 0; k < n; ++k) {
      if (written < capacity) keys[written++] = got[k];
    }
  }
  return written;
}

int32_t key_escape_delay_ms() {
  const char* text = std::getenv("ESCDELAY");
  if (text == nullptr || *text == '\0') return kDefaultEscapeDelayMs;
  int32_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return kDefaultEscapeDelayMs;
    value = value * 10 + (*p - '0');
    if (value > 10000) return kDefaultEscapeDelayMs;
  }
  return value;
}
