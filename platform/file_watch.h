// Following a few files for changes, however they are saved: written in
// place, a new file renamed over the old one, deleted and made again, or
// written in several steps.
//
// Where the system tells of changes (Linux: inotify on each file's folder,
// so that a file renamed over the name is seen too) the watch waits on a
// descriptor and costs nothing while nothing changes. Elsewhere, where the
// notifications cannot be had (no inotify, too many watches, a name that
// is a symbolic link, a folder that went away) or where polling is asked
// for, each file's stamp (identity, size and modification time) is looked
// at every kWatchPollMs.
//
// A change is reported once the files have been still for kWatchSettleMs:
// a save in two writes, or a rename that leaves the name missing for a
// moment, is reported once, when it is over.
//
// Use:
//   file_watch_start(names, 2, kWatchNotify);
//   loop: wait for a key, file_watch_descriptor() or file_watch_timeout_ms(now);
//         if (file_watch_settled(monotonic_ms())) read the files again;
//         a file that changed while it was read: file_watch_still_changing(now).
#ifndef RAVELO_PLATFORM_FILE_WATCH_H_
#define RAVELO_PLATFORM_FILE_WATCH_H_

#include <cstdint>

enum FileWatchMode : uint8_t {
  kWatchNotify = 0,  // the system's notifications where there are any, else polling
  kWatchPoll = 1,    // polling alone (network folders, tests)
};

constexpr int kMaxWatchedFiles = 2;
constexpr int32_t kWatchPollMs = 100;
constexpr int32_t kWatchSettleMs = 50;

// What a file looks like from outside: which file it is, its size and when
// it was last written. Two stamps differ when any of it differs.
struct FileStamp {
  uint64_t device;
  uint64_t inode;
  uint64_t size;
  int64_t modified_ns;
  bool exists;
};
// The stamp of the file a name leads to (links followed); exists false and
// the rest zero when it leads to nothing.
void file_stamp(const char* name, FileStamp* stamp);
bool same_stamp(const FileStamp& a, const FileStamp& b);

// Starts following count names (at most kMaxWatchedFiles, each shorter
// than kWatchNameMax), which need not exist. A later call follows the new
// names instead. False when there are too many or too long names; then
// nothing is followed.
constexpr int kWatchNameMax = 4096;
bool file_watch_start(const char* const* names, int count, FileWatchMode mode);

// True while the system's notifications are used; false when polling.
bool file_watch_notified();

// The descriptor that becomes readable when a notification waits (for a
// wait with poll(2) or the key reader's wake descriptor); -1 when polling.
int file_watch_descriptor();

// How long a wait may last before file_watch_settled must be asked again:
// -1 for no limit (notifications and nothing pending), else the time to
// the next poll or to the end of the settling.
int32_t file_watch_timeout_ms(int64_t now_ms);

// Takes the notifications that wait (never blocks) or polls the stamps,
// and gives true once, when the files changed and have been still for
// kWatchSettleMs since. now_ms is the monotonic clock (monotonic_ms).
bool file_watch_settled(int64_t now_ms);

// The reader saw a file change while it read it: the settling starts
// again, and another change will be reported.
void file_watch_still_changing(int64_t now_ms);

// Stops following and gives the descriptor back.
void file_watch_stop();

#endif  // RAVELO_PLATFORM_FILE_WATCH_H_
