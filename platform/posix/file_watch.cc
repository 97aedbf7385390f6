// The watch on POSIX: a file's stamp from stat(2); on Linux, inotify on
// the folder of each name, which tells of the name being written, made,
// renamed (to or away) and removed, whichever file it leads to. Elsewhere,
// and on Linux built the portable way, the watch polls.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_watch.h"
#include "platform/file_watch_os.h"

#ifdef RAVELO_LINUX_FACILITIES
#include <sys/inotify.h>
#endif

void file_stamp(const char* name, FileStamp* stamp) {
  *stamp = FileStamp{};
  struct stat st;
  if (stat(name, &st) != 0) return;
  stamp->exists = true;
  stamp->device = static_cast<uint64_t>(st.st_dev);
  stamp->inode = static_cast<uint64_t>(st.st_ino);
  stamp->size = static_cast<uint64_t>(st.st_size);
#ifdef __APPLE__
  const struct timespec& written = st.st_mtimespec;
#else
  const struct timespec& written = st.st_mtim;
#endif
  stamp->modified_ns = static_cast<int64_t>(written.tv_sec) * 1000000000 + written.tv_nsec;
}

#ifdef RAVELO_LINUX_FACILITIES

namespace {

// Each name's watch on its folder, and its last part, which the folder's
// events name.
struct Watched {
  int folder;
  const char* base;
};
Watched g_watched[kMaxWatchedFiles];
int g_watched_count = 0;

constexpr uint32_t kFolderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

int notify_open(const char* const* names, int count) {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return -1;  // no inotify, or too many instances
  g_watched_count = 0;
  for (int i = 0; i < count; ++i) {
    // A symbolic link's own folder does not see the file it leads to
    // change: such a name is polled.
    struct stat st;
    if (lstat(names[i], &st) == 0 && S_ISLNK(st.st_mode)) {
      close(fd);
      return -1;
    }
    const char* slash = std::strrchr(names[i], '/');
    char folder[kWatchNameMax];
    if (slash == nullptr) {
      std::strcpy(folder, ".");
    } else {
      const size_t length = slash == names[i] ? 1 : static_cast<size_t>(slash - names[i]);
      std::memcpy(folder, names[i], length);
      folder[length] = '\0';
    }
    const int watch = inotify_add_watch(fd, folder, kFolderEvents);
    if (watch < 0) {  // too many watches, a folder that is gone
      close(fd);
      return -1;
    }
    g_watched[g_watched_count++] = Watched{watch, slash == nullptr ? names[i] : slash + 1};
  }
  return fd;
}

NotifyTaken notify_take(int fd) {
  NotifyTaken taken = kNotifyQuiet;
  alignas(struct inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return taken;
    if (n <= 0) return kNotifyLost;
    for (ssize_t at = 0; at < n;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        if (taken == kNotifyQuiet) taken = kNotifyChanged;
        continue;
      }
      for (int i = 0; i < g_watched_count; ++i) {
        if (event->wd != g_watched[i].folder) continue;
        // The folder itself removed, moved away or unmounted: nothing more
        // will come from this watch.
        if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return kNotifyLost;
        if (event->len > 0 && std::strcmp(event->name, g_watched[i].base) == 0) taken = kNotifyChanged;
      }
    }
  }
}

void notify_close(int fd) {
  close(fd);
  g_watched_count = 0;
}

#else

int notify_open(const char* const*, int) { return -1; }

NotifyTaken notify_take(int) { return kNotifyQuiet; }

void notify_close(int) {}

#endif
