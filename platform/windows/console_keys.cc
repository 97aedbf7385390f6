#include "platform/windows/console_keys.h"

#include <cstring>

#include "platform/key_decoder.h"

namespace {

// The bytes a terminal sends for a key that has no character.
const char* sequence_of(WORD virtual_key) {
  switch (virtual_key) {
    case VK_UP: return "\033[A";
    case VK_DOWN: return "\033[B";
    case VK_RIGHT: return "\033[C";
    case VK_LEFT: return "\033[D";
    case VK_CLEAR: return "\033[E";
    case VK_HOME: return "\033[H";
    case VK_END: return "\033[F";
    case VK_INSERT: return "\033[2~";
    case VK_DELETE: return "\033[3~";
    case VK_PRIOR: return "\033[5~";
    case VK_NEXT: return "\033[6~";
    case VK_F1: return "\033OP";
    case VK_F2: return "\033OQ";
    case VK_F3: return "\033OR";
    case VK_F4: return "\033OS";
    case VK_F5: return "\033[15~";
    // The numbers are not consecutive: xterm skips 16 here and 22 between F10 and F11.
    case VK_F6: return "\033[17~";
    case VK_F7: return "\033[18~";
    case VK_F8: return "\033[19~";
    case VK_F9: return "\033[20~";
    case VK_F10: return "\033[21~";
    case VK_F11: return "\033[23~";
    case VK_F12: return "\033[24~";
    default: return nullptr;
  }
}

}  // namespace

size_t console_key_bytes(const KEY_EVENT_RECORD& key, char out[kConsoleKeyBytesMax]) {
  const wchar_t c = key.uChar.UnicodeChar;
  // Modifiers are not looked at on this path, so Shift+Up gives the same three bytes as Up.
  if (c == 0) {
    const char* sequence = sequence_of(key.wVirtualKeyCode);
    if (sequence == nullptr) return 0;
    const size_t count = std::strlen(sequence);
    std::memcpy(out, sequence, count);
    // No terminating NUL is copied, so the caller must go by the count.
    return count;
  }
  size_t count = 0;
  // AltGr is Ctrl+Alt: its characters are plain characters.
  const DWORD alt = key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  const DWORD ctrl = key.dwControlKeyState & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  // Alt+x gives ESC and x, two bytes; AltGr+q on a German layout has Ctrl set too and gives @
  // alone.
  if (alt != 0 && ctrl == 0) out[count++] = '\033';
  const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, out + count, 4, nullptr, nullptr);
  // Returning 0 also drops an ESC already stored in out.
  if (n <= 0) return 0;
  return count + static_cast<size_t>(n);
}

bool console_key_code(const KEY_EVENT_RECORD& key, KeyCode* pc_key) {
  char bytes[kConsoleKeyBytesMax];
  const size_t count = console_key_bytes(key, bytes);
  if (count == 0) return false;
  KeyDecoder decoder;
  key_decoder_reset(&decoder);
  // The console gives each character in Unicode, whatever its code pages:
  // its UTF-8 is decoded into code page 437.
  key_decoder_use_utf8(&decoder, true);
  // One press gives one key: an escape sequence and a character are
  // complete, and what is left pending (a lone ESC) is ended at once.
  KeyCode keys[kConsoleKeyBytesMax];
  size_t n = key_decoder_feed(&decoder, reinterpret_cast<const uint8_t*>(bytes), count, keys, kConsoleKeyBytesMax);
  if (n == 0) n = key_decoder_flush(&decoder, keys);
  if (n == 0) return false;
  *pc_key = keys[0];
  return true;
}
