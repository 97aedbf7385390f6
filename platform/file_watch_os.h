// Between the watch's shared part (file_watch.cc: the names, the stamps,
// the settling and the polling) and the system's own (posix/ and
// windows/file_watch.cc: the stamp of a name and the notifications).
#ifndef RAVELO_PLATFORM_FILE_WATCH_OS_H_
#define RAVELO_PLATFORM_FILE_WATCH_OS_H_

#include <cstdint>

#include "platform/file_watch.h"

// Opens the system's notifications for changes to the names (which stay
// in place until notify_close): a descriptor, or -1 where there are none
// or they cannot be had for these names (then the watch polls).
int notify_open(const char* const* names, int count);

enum NotifyTaken : uint8_t {
  kNotifyQuiet = 0,    // nothing waited that concerns the names
  kNotifyChanged = 1,  // one of the names was written, made, renamed or removed
  kNotifyLost = 2,     // the notifications no longer tell everything (a folder gone)
};

// Reads every notification that waits on fd, without blocking.
NotifyTaken notify_take(int fd);

void notify_close(int fd);

#endif  // RAVELO_PLATFORM_FILE_WATCH_OS_H_
