#include "platform/windows/windows_io.h"

#include <io.h>

#include <cstdlib>
#include <cstring>

bool utf8_to_wide(const char* utf8, wchar_t* out, size_t room) {
  if (room == 0 || room > INT32_MAX) return false;
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, out, static_cast<int>(room));
  return n > 0;
}

char* wide_to_utf8(const wchar_t* wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return nullptr;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
  if (text == nullptr) return nullptr;
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, n, nullptr, nullptr);
  return text;
}

bool handle_identity(HANDLE handle, FileIdentity* identity) {
  if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
  // The file id asks for no access right, so it is known for a handle opened
  // for writing only (as a redirected standard output may be); a volume
  // without it (FAT) gives the older index.
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
    identity->volume = static_cast<uint32_t>(id.VolumeSerialNumber);
    uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId.Identifier);
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    identity->index = halves[0];
    identity->index_high = halves[1];
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  identity->index_high = 0;
  return true;
}

bool name_identity(const char* name, FileIdentity* identity) {
  wchar_t wide[kWideNameMax];
  if (!utf8_to_wide(name, wide, kWideNameMax)) return false;
  // No access is asked for, only the file's attributes; every kind of
  // sharing is allowed, so that a file open elsewhere is found all the same.
  HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool found = handle_identity(handle, identity);
  CloseHandle(handle);
  return found;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool is_console(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}
