// What both systems' watches share: the names, the settling, and the
// polling of the stamps where there are no notifications.
#include "platform/file_watch.h"

#include <cstring>

#include "platform/file_watch_os.h"

namespace {

char g_names[kMaxWatchedFiles][kWatchNameMax];
const char* g_name_list[kMaxWatchedFiles];
int g_count = 0;
int g_fd = -1;  // the notifications' descriptor; -1: polling
FileStamp g_stamps[kMaxWatchedFiles];
bool g_pending = false;   // a change seen and not reported yet
int64_t g_changed_at = 0;  // when the latest change was seen
int64_t g_polled_at = 0;   // when the stamps were last looked at

// Takes the stamps again; true when one differs from the one before.
bool stamps_changed() {
  bool changed = false;
  for (int i = 0; i < g_count; ++i) {
    FileStamp now;
    file_stamp(g_name_list[i], &now);
    if (!same_stamp(now, g_stamps[i])) changed = true;
    g_stamps[i] = now;
  }
  return changed;
}

void note_change(int64_t now_ms) {
  g_pending = true;
  g_changed_at = now_ms;
}

}  // namespace

bool same_stamp(const FileStamp& a, const FileStamp& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns;
}

bool file_watch_start(const char* const* names, int count, FileWatchMode mode) {
  file_watch_stop();
  if (count < 0 || count > kMaxWatchedFiles) return false;
  for (int i = 0; i < count; ++i) {
    if (std::strlen(names[i]) >= sizeof g_names[i]) return false;
  }
  for (int i = 0; i < count; ++i) {
    std::strcpy(g_names[i], names[i]);
    g_name_list[i] = g_names[i];
  }
  g_count = count;
  g_pending = false;
  g_polled_at = 0;
  stamps_changed();
  g_fd = mode == kWatchNotify ? notify_open(g_name_list, count) : -1;
  return true;
}

bool file_watch_notified() { return g_fd >= 0; }

int file_watch_descriptor() { return g_fd; }

int32_t file_watch_timeout_ms(int64_t now_ms) {
  int64_t due;
  if (g_pending) {
    due = g_changed_at + kWatchSettleMs;
  } else if (g_fd >= 0 || g_count == 0) {
    return -1;
  } else {
    due = g_polled_at + kWatchPollMs;
  }
  return due > now_ms ? static_cast<int32_t>(due - now_ms) : 0;
}

bool file_watch_settled(int64_t now_ms) {
  if (g_fd >= 0) {
    const NotifyTaken taken = notify_take(g_fd);
    if (taken == kNotifyLost) {
      // From here on the stamps tell: taken now, as the last change is.
      notify_close(g_fd);
      g_fd = -1;
      stamps_changed();
      g_polled_at = now_ms;
    }
    if (taken != kNotifyQuiet) note_change(now_ms);
  } else if (g_count > 0 &&
             (now_ms - g_polled_at >= kWatchPollMs || (g_pending && now_ms - g_changed_at >= kWatchSettleMs))) {
    g_polled_at = now_ms;
    if (stamps_changed()) note_change(now_ms);
  }
  if (!g_pending || now_ms - g_changed_at < kWatchSettleMs) return false;
  g_pending = false;
  return true;
}

void file_watch_still_changing(int64_t now_ms) {
  if (g_fd < 0) stamps_changed();
  note_change(now_ms);
}

void file_watch_stop() {
  if (g_fd >= 0) notify_close(g_fd);
  g_fd = -1;
  g_count = 0;
  g_pending = false;
}
