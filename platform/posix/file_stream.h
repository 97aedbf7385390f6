// A stream of the POSIX file layer (posix/files.cc).
#ifndef RAVELO_PLATFORM_POSIX_FILE_STREAM_H_
#define RAVELO_PLATFORM_POSIX_FILE_STREAM_H_

#include <limits.h>
#include <sys/types.h>

#include "platform/stream_slot.h"

struct FileStream : StreamSlot {
  dev_t device;  // "rb": the opened file's device and inode
  ino_t inode;
  bool unnamed;  // "wb": the new version has no name until close_file gives it one
  int fd;
  int dir_fd;    // "wb": the target's directory, which every name below is in
  char name[NAME_MAX + 1];  // "wb": the target's last component
  char temp[NAME_MAX + 1];  // "wb": the temporary file's name; empty while it has none
};

#endif  // RAVELO_PLATFORM_POSIX_FILE_STREAM_H_
