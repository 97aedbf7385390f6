// Follows ravelo-view's screens from one arbitrary help text to another, as
// --watch does after a save: the viewer walks the first text's menus, the
// second is read in its place, and every screen of the way back must then
// be a topic of the second text (or its entry menu), the window drawn and
// walked again. Each text lies in a block of exactly its size, so that the
// sanitizers catch any read outside it.
//
// The input: two bytes of the first text's length, six bytes of keys (one
// of eight each), the first text, the second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "compiler/help_scan.h"
#include "platform/screen.h"
#include "viewer/watch_view.h"

namespace {

struct Text {
  uint8_t* bytes = nullptr;
  uint8_t table[kRecordTableSize];
  HelpBook book;
};
Text g_before, g_after;
Viewer g_viewer;

bool open_text(Text* t, const uint8_t* data, size_t size) {
  t->bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(t->bytes, data, size);
  uint16_t count = 0;
  if (size > kMaxHelpFileSize ||
      scan_help_text(t->bytes, static_cast<uint16_t>(size), t->table, &count) != kScanDone) {
    return false;
  }
  open_help_book(&t->book, t->bytes, static_cast<uint32_t>(size), t->table, count * uint32_t{kRecordSize});
  return true;
}

constexpr KeyCode kKeys[] = {{kScanDown, 0}, {kScanDown, 0}, kReturnKey,      kReturnKey,
                             {kScanUp, 0},   kEscapeKey,     {kScanPageDown, 0}, {kScanEnd, 0}};

void walk(const uint8_t* keys) {
  for (int i = 0; i < 6; ++i) {
    if (viewer_key(&g_viewer, kKeys[keys[i] % 8]) == kViewQuit) return;
    draw_viewer(g_viewer, &g_text_screen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return -1;
  size_t first = static_cast<size_t>(data[0] | data[1] << 8);
  const uint8_t* keys = data + 2;
  data += 8;
  size -= 8;
  if (first > size) first = size;
  int result = -1;
  if (open_text(&g_before, data, first) && open_text(&g_after, data + first, size - first)) {
    start_viewer(&g_viewer, &g_before.book, "Fuzz.txt", -1, 0x17, 0x03, 80, 25);
    walk(keys);
    follow_screens(&g_viewer, &g_after.book);
    if (g_viewer.book != &g_after.book || g_viewer.depth < 1 || g_viewer.depth > kMaxViewDepth) std::abort();
    for (int i = 0; i < g_viewer.depth; ++i) {
      if (g_viewer.stack[i].topic < -1 || g_viewer.stack[i].topic >= g_after.book.topic_count) std::abort();
    }
    draw_viewer(g_viewer, &g_text_screen);
    walk(keys);
    result = 0;
  }
  std::free(g_before.bytes);
  std::free(g_after.bytes);
  g_before.bytes = g_after.bytes = nullptr;
  return result;
}
