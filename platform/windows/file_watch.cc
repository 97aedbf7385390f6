// The watch on Windows: it polls. A file's stamp is read through one handle
// that asks for its attributes only and shares everything, so that a file
// an editor holds open is stamped all the same: the volume and file index,
// the size and the last write time (100 ns units, given as nanoseconds).
#include <windows.h>

#include "platform/file_watch.h"
#include "platform/file_watch_os.h"
#include "platform/windows/windows_io.h"

void file_stamp(const char* name, FileStamp* stamp) {
  *stamp = FileStamp{};
  wchar_t wide[kWideNameMax];
  if (!utf8_to_wide(name, wide, kWideNameMax)) return;
  HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info;
  FileIdentity identity;
  if (GetFileInformationByHandle(handle, &info) && handle_identity(handle, &identity)) {
    stamp->exists = true;
    stamp->device = identity.volume;
    stamp->inode = identity.index ^ identity.index_high;
    stamp->size = static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    const uint64_t written = static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                             info.ftLastWriteTime.dwLowDateTime;
    stamp->modified_ns = static_cast<int64_t>(written * 100);
  }
  CloseHandle(handle);
}

// No notifications: the shared part polls the stamps.
int notify_open(const char* const*, int) { return -1; }

NotifyTaken notify_take(int) { return kNotifyQuiet; }

void notify_close(int) {}
