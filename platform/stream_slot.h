// What a stream of every system's file layer holds, before its own part
// (posix/ and windows/file_stream.h): the slot's state and what "rb" found
// of the opened file.
#ifndef RAVELO_PLATFORM_STREAM_SLOT_H_
#define RAVELO_PLATFORM_STREAM_SLOT_H_

#include <cstdint>

struct StreamSlot {
  bool in_use;
  bool writing;
  bool failed;     // a write went wrong: the new version must not replace the old
  bool regular;    // "rb": the opened file is a regular file of size bytes
  bool directory;  // "rb": the opened file is a directory
  uint32_t size;
};

#endif  // RAVELO_PLATFORM_STREAM_SLOT_H_
