#include "platform/keys.h"

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/io_helpers.h"
#include "platform/key_decoder.h"
#include "platform/terminal.h"
#include "platform/terminal_os.h"

namespace {

// Keys decoded but not read yet. Input is only read while there is room
// for every key it can give, so no key is ever dropped here.
constexpr size_t kQueueSize = 128;
constexpr size_t kReadChunk = 64;
KeyCode g_queue[kQueueSize];
size_t g_head = 0;
size_t g_count = 0;

KeyDecoder g_decoder;
int g_fd = -1;                 // where keys come from (keys_open); -1: no keys
bool g_ended = false;          // the input ended: no more bytes will come
int32_t g_escape_delay = kDefaultEscapeDelayMs;
int64_t g_last_byte_ms = 0;    // when the last input bytes were read
bool g_woken = false;          // read_key_within's wake descriptor became readable
KeyEventHandler g_event_handler = nullptr;
void* g_event_context = nullptr;

void queue_key(KeyCode key) {
  if (g_count == kQueueSize) return;  // cannot happen: reads leave room
  g_queue[(g_head + g_count) % kQueueSize] = key;
  ++g_count;
}

KeyCode unqueue_key() {
  KeyCode key = g_queue[g_head];
  g_head = (g_head + 1) % kQueueSize;
  --g_count;
  return key;
}

// The deadline passed or the input ended: the prefix the decoder holds
// gives its key.
void end_pending_prefix() {
  KeyCode key;
  if (key_decoder_flush(&g_decoder, &key) == 1) queue_key(key);
}

// Time left before a pending prefix is ended (0 when it is due).
int32_t escape_time_left() {
  int64_t left = g_last_byte_ms + g_escape_delay - monotonic_ms();
  return left > 0 ? static_cast<int32_t>(left) : 0;
}

// One wait of at most timeout_ms for input: its bytes are decoded into the
// queue, its events go to the program's handler.
void take_input(int32_t timeout_ms) {
  // n bytes give at most n keys, plus one for a prefix already pending.
  size_t room = kQueueSize - g_count;
  if (room < 2) return;
  size_t capacity = room - 1 < kReadChunk ? room - 1 : kReadChunk;
  uint8_t bytes[kReadChunk];
  TerminalWait wait;
  KeyCode keys[kReadChunk + 1];
  size_t n = 0;
  if (terminal_reads_key_events()) {
    // Whole keys (the Windows console): nothing is left pending, so no
    // deadline ever applies.
    if (terminal_wait_keys(keys, capacity, timeout_ms, &wait) != kTerminalOk) {
      g_ended = true;
      return;
    }
    n = wait.byte_count;
  } else {
    if (terminal_wait_input(bytes, capacity, timeout_ms, &wait) != kTerminalOk) {
      g_ended = true;
      return;
    }
    n = key_decoder_feed(&g_decoder, bytes, wait.byte_count, keys, sizeof keys / sizeof keys[0]);
  }
  for (size_t k = 0; k < n; ++k) queue_key(keys[k]);
  if (wait.byte_count > 0) g_last_byte_ms = monotonic_ms();
  if (wait.end_of_input) {
    g_ended = true;
    end_pending_prefix();
  }
  if (wait.events & kTerminalWoken) g_woken = true;
  const uint8_t events = wait.events & static_cast<uint8_t>(~kTerminalWoken);
  if (events != 0 && g_event_handler != nullptr) g_event_handler(g_event_context, events);
}

// Raw mode for the time of one wait or look, unless the program holds it.
struct RawForWait {
  bool entered = false;
  RawForWait() {
    if (terminal_input_is_tty() && !terminal_raw_held()) entered = terminal_enter_raw() == kTerminalOk;
  }
  ~RawForWait() {
    if (entered) terminal_restore();
  }
};

}  // namespace

KeysResult keys_open(int fd) {
  if (g_fd >= 0) return fd == g_fd ? kKeysOk : kKeysFailed;
  // Fails when fd is not open, or when the terminal layer already watches
  // another input: keys read from one descriptor while its modes are set on
  // another would be neither raw nor given back.
  if (terminal_open(fd, fd) != kTerminalOk) return kKeysFailed;
  key_decoder_reset(&g_decoder);
  // The terminal's characters are in the locale's encoding, as the screen's
  // glyphs are (display_init is given the same locale_uses_utf8).
  key_decoder_use_utf8(&g_decoder, locale_uses_utf8());
  g_escape_delay = key_escape_delay_ms();
  g_fd = fd;
  return kKeysOk;
}

KeysResult read_key_or_end(KeyCode* key) {
  console_flush();
  *key = kEscapeKey;
  if (g_count > 0) {
    *key = unqueue_key();
    return kKeysOk;
  }
  if (g_fd < 0 || g_ended) return kKeysEnded;
  RawForWait raw;
  for (;;) {
    if (g_count > 0) {
      *key = unqueue_key();
      return kKeysOk;
    }
    if (g_ended) return kKeysEnded;
    if (!key_decoder_pending(&g_decoder)) {
      take_input(-1);
      continue;
    }
    int32_t left = escape_time_left();
    if (left == 0) {
      end_pending_prefix();
    } else {
      take_input(left);
    }
  }
}

KeysResult read_key_within(KeyCode* key, int32_t timeout_ms, int wake_fd) {
  console_flush();
  *key = kEscapeKey;
  if (g_count > 0) {
    *key = unqueue_key();
    return kKeysOk;
  }
  if (g_fd < 0 || g_ended) return kKeysEnded;
  RawForWait raw;
  const int64_t deadline = timeout_ms >= 0 ? monotonic_ms() + timeout_ms : -1;
  terminal_wake_on(wake_fd);
  g_woken = false;
  KeysResult result = kKeysTimedOut;
  // The input is looked at once even when the time is up already, so that
  // a caller that asks again and again with no time left still gets keys.
  bool looked = false;
  for (;;) {
    if (g_count > 0) {
      *key = unqueue_key();
      result = kKeysOk;
      break;
    }
    if (g_ended) {
      result = kKeysEnded;
      break;
    }
    if (g_woken) break;
    int64_t left = deadline < 0 ? -1 : deadline - monotonic_ms();
    if (deadline >= 0 && left <= 0) {
      if (looked) break;
      left = 0;
    }
    looked = true;
    if (key_decoder_pending(&g_decoder)) {
      const int32_t escape = escape_time_left();
      if (escape == 0) {
        end_pending_prefix();
        continue;
      }
      if (left < 0 || escape < left) left = escape;
    }
    take_input(static_cast<int32_t>(left));
  }
  terminal_wake_on(-1);
  return result;
}

KeyCode read_key() {
  KeyCode key;
  read_key_or_end(&key);
  return key;
}

bool key_waiting() {
  if (g_count > 0) return true;
  if (g_fd < 0) return false;
  // A job in the background only looks at what it already has: touching the
  // terminal would stop it at every look.
  if (!g_ended && (!terminal_input_is_tty() || terminal_in_foreground())) {
    RawForWait raw;
    take_input(0);
  }
  if (g_count == 0 && key_decoder_pending(&g_decoder) && escape_time_left() == 0) {
    end_pending_prefix();
  }
  // A pending prefix is certain to give a key, at the latest at its deadline.
  return g_count > 0 || key_decoder_pending(&g_decoder);
}

void set_key_event_handler(KeyEventHandler handler, void* context) {
  g_event_handler = handler;
  g_event_context = context;
}
