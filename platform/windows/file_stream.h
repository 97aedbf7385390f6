// A stream of the Windows file layer (windows/files.cc).
#ifndef RAVELO_PLATFORM_WINDOWS_FILE_STREAM_H_
#define RAVELO_PLATFORM_WINDOWS_FILE_STREAM_H_

#include <windows.h>

#include "platform/stream_slot.h"
#include "platform/windows/windows_io.h"

struct FileStream : StreamSlot {
  HANDLE handle;
  wchar_t target[kWideNameMax];  // "wb": the file the new version replaces
  wchar_t temp[kWideNameMax];    // "wb": the new version's own name
};

#endif  // RAVELO_PLATFORM_WINDOWS_FILE_STREAM_H_
