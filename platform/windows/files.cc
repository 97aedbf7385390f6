// Files on Windows. The new version of a "wb" file is written to a file
// beside the target that is marked for deletion right after its creation,
// so that a run that ends in any way before close_file (Ctrl+C, a crash,
// the process killed) leaves nothing of it behind: the system deletes it
// when its handle closes. close_file takes the mark away, closes it and
// moves it over the target in one step (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH); a control event
// waits for that (signals.h). The mark is the file's delete disposition,
// not FILE_FLAG_DELETE_ON_CLOSE: that flag can be taken back only with
// FileDispositionInfoEx (Windows 10 1709 and later; Wine 8 refuses it),
// and the file would go at the close all the same.
#include "platform/files.h"
#include "platform/files_os.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "platform/windows/windows_io.h"

namespace {

// errno for the system's error, so that callers tell a missing file from
// one they may not read as on POSIX.
void set_errno_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      errno = EACCES;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      errno = ENAMETOOLONG;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      errno = EMFILE;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
      break;
  }
}

// Puts name in UTF-16 into wide (kWideNameMax units); false with errno set
// when it is too long or no UTF-8.
bool wide_name(const char* name, wchar_t* wide) {
  if (utf8_to_wide(name, wide, kWideNameMax)) return true;
  errno = std::strlen(name) >= kWideNameMax ? ENAMETOOLONG : EINVAL;
  return false;
}

// Marks the file behind handle for deletion when its last handle closes,
// or takes the mark away again.
bool set_delete_on_close(HANDLE handle, bool on) {
  FILE_DISPOSITION_INFO disposition;
  disposition.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Six random characters for a temporary name; a name that exists already
// is tried again.
void random_suffix(wchar_t* out) {
  static uint64_t counter = 0;
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t mix = (static_cast<uint64_t>(now.QuadPart) + ++counter) * 0x9E3779B97F4A7C15u ^
                 static_cast<uint64_t>(GetCurrentProcessId()) << 20 ^ GetTickCount64();
  for (int i = 0; i < 6; ++i) {
    out[i] = static_cast<wchar_t>(kTempNameChars[mix % (sizeof kTempNameChars - 1)]);
    mix = mix / (sizeof kTempNameChars - 1) ^ mix << 29;
  }
  out[6] = L'\0';
}

// The new version's file: "<target>.XXXXXX" in the target's directory, so
// that moving it over the target stays on one volume. attributes are the
// ones it takes over from the target (FILE_ATTRIBUTE_HIDDEN), or 0.
HANDLE create_new_version(FileStream* s, DWORD attributes) {
  const size_t length = wcslen(s->target);
  if (length + 8 > kWideNameMax) return INVALID_HANDLE_VALUE;
  for (int tries = 0; tries < kNameTries; ++tries) {
    std::memcpy(s->temp, s->target, length * sizeof(wchar_t));
    s->temp[length] = L'.';
    random_suffix(s->temp + length + 1);
    // DELETE access, so that the deletion mark can be set and taken away.
    HANDLE handle = CreateFileW(s->temp, GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      if (set_delete_on_close(handle, true)) return handle;
      CloseHandle(handle);
      DeleteFileW(s->temp);
      break;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  s->temp[0] = L'\0';
  return INVALID_HANDLE_VALUE;
}

// "wb" fails on an existing file that the user may not write (read-only,
// or writing refused to this user): a read-only index is kept, not
// replaced through the directory. A hidden one stays hidden: *kept
// receives FILE_ATTRIBUTE_HIDDEN for the new version then, else 0.
bool may_replace(const wchar_t* target, DWORD* kept) {
  *kept = 0;
  const DWORD attributes = GetFileAttributesW(target);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND;
  }
  if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
  *kept = attributes & FILE_ATTRIBUTE_HIDDEN;
  HANDLE handle = CreateFileW(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  // Only regular files are replaced; a device is no index.
  const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  return disk;
}

FileStream* open_for_writing(const wchar_t* target) {
  DWORD kept = 0;
  if (!may_replace(target, &kept)) {
    errno = EACCES;
    return nullptr;
  }
  FileStream* s = free_stream(true);
  if (s == nullptr) return nullptr;
  signals_start();
  release_stream(s);
  std::memcpy(s->target, target, (wcslen(target) + 1) * sizeof(wchar_t));
  s->writing = true;
  // A control event waits while the file is created and marked, so that
  // Ctrl+C never finds it unmarked.
  signals_block();
  s->handle = create_new_version(s, kept);
  const DWORD error = GetLastError();
  signals_unblock();
  if (s->handle == INVALID_HANDLE_VALUE) {
    set_errno_from(error);
    release_stream(s);
    return nullptr;
  }
  s->in_use = true;
  return s;
}

// The size a stream gives for a file: sizes beyond 32 bits as 0xFFFFFFFF.
uint32_t size_of(uint64_t size) { return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size); }

// Whether handle is a regular file (not a directory, device, pipe or
// console), with its size.
bool regular_size(HANDLE handle, uint32_t* size, bool* directory = nullptr) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (directory != nullptr) *directory = true;
    return false;
  }
  *size = size_of(static_cast<uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow);
  return true;
}

wchar_t upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// True when the last part of name is one of the system's device names (CON,
// CONIN$, CONOUT$, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9), in any case,
// with or without an extension and with spaces before it, in any folder:
// the system opens the device for every such name, no file of the name.
bool is_device_name(const wchar_t* name) {
  const wchar_t* part = name;
  for (const wchar_t* at = name; *at != L'\0'; ++at) {
    // A trailing ":" ("CON:") belongs to the device's name.
    if (*at < 0x80 && ends_folder(static_cast<char>(*at)) && at[1] != L'\0') part = at + 1;
  }
  size_t length = 0;
  while (part[length] != L'\0' && part[length] != L'.' && part[length] != L':') ++length;
  while (length > 0 && part[length - 1] == L' ') --length;
  static const wchar_t* const kDevices[] = {L"CON", L"CONIN$", L"CONOUT$", L"PRN", L"AUX", L"NUL"};
  for (const wchar_t* device : kDevices) {
    size_t i = 0;
    while (i < length && device[i] != L'\0' && upper(part[i]) == device[i]) ++i;
    if (i == length && device[i] == L'\0') return true;
  }
  if (length != 4 || part[3] < L'1' || part[3] > L'9') return false;
  const wchar_t a = upper(part[0]), b = upper(part[1]), c = upper(part[2]);
  return (a == L'C' && b == L'O' && c == L'M') || (a == L'L' && b == L'P' && c == L'T');
}

FileStream* open_for_reading(const wchar_t* name) {
  FileStream* s = free_stream(false);
  if (s == nullptr) return nullptr;
  // Every sharing mode, so that a file an editor holds open is read all
  // the same; a pipe without a server fails at once instead of waiting.
  HANDLE handle = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A device that does not open (CON without a console, LPT1 without the
    // port) is still a device: a stream that is no regular file, whose
    // reads fail, so that the name is refused as NUL's is.
    if (!is_device_name(name)) {
      set_errno_from(error);
      return nullptr;
    }
  }
  release_stream(s);
  s->regular = regular_size(handle, &s->size, &s->directory);
  s->handle = handle;
  s->in_use = true;
  return s;
}

}  // namespace

void release_stream_os(FileStream* s) {
  s->handle = INVALID_HANDLE_VALUE;
  s->target[0] = L'\0';
  s->temp[0] = L'\0';
}

// A new version that was never completed goes with its handle.
void abandon_stream(FileStream* s) { CloseHandle(s->handle); }

// Names go to the system in UTF-16.
FileStream* open_stream_for_reading(const char* name) {
  wchar_t wide[kWideNameMax];
  return wide_name(name, wide) ? open_for_reading(wide) : nullptr;
}

FileStream* open_stream_for_writing(const char* name) {
  wchar_t wide[kWideNameMax];
  return wide_name(name, wide) ? open_for_writing(wide) : nullptr;
}

bool find_file(const char* name, uint32_t* size) {
  wchar_t wide[kWideNameMax];
  if (!utf8_to_wide(name, wide, kWideNameMax)) return false;
  HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool found = regular_size(handle, size);
  CloseHandle(handle);
  return found;
}

bool is_sole_name_of_file(const char* name) {
  wchar_t wide[kWideNameMax];
  if (!utf8_to_wide(name, wide, kWideNameMax)) return false;
  // The name itself is opened, not what a reparse point there leads to.
  HANDLE handle = CreateFileW(wide, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool sole = GetFileInformationByHandle(handle, &info) != 0 &&
                    (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                              FILE_ATTRIBUTE_DEVICE)) == 0 &&
                    info.nNumberOfLinks == 1;
  CloseHandle(handle);
  return sole;
}

bool same_file(const char* a, const char* b) {
  FileIdentity ia, ib;
  return name_identity(a, &ia) && name_identity(b, &ib) && same_identity(ia, ib);
}

bool stream_names_file(FileStream* stream, const char* name) {
  FileIdentity opened, named;
  return handle_identity(stream->handle, &opened) && name_identity(name, &named) && same_identity(opened, named);
}

uint16_t stream_read_block(void* buffer, uint16_t count, FileStream* stream) {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(stream->handle, at + done, count - done, &n, nullptr) || n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

uint16_t stream_write_block(const void* buffer, uint16_t count, FileStream* stream) {
  const uint8_t* at = static_cast<const uint8_t*>(buffer);
  uint16_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(stream->handle, at + done, count - done, &n, nullptr) || n == 0) {
      stream->failed = true;
      break;
    }
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

// A pipe whose writer went away has ended.
bool stream_read_up_to(FileStream* stream, uint8_t* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  const HANDLE handle = stream->handle;
  while (*done < count) {
    DWORD n = 0;
    if (!ReadFile(handle, buffer + *done, count - *done, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
      set_errno_from(error);
      return false;
    }
    if (n == 0) break;
    *done += n;
  }
  return true;
}


FileResult stream_close(FileStream* stream) {
  if (!stream->writing) {
    // A device that did not open has no handle to close.
    const bool closed = stream->handle == INVALID_HANDLE_VALUE || CloseHandle(stream->handle);
    FileResult result = closed ? kFileOk : kFileFailed;
    release_stream(stream);
    return result;
  }
  // From taking the deletion mark away to the move, a control event waits:
  // the new version either replaces the target or is deleted.
  signals_block();
  const bool unmarked =
      !stream->failed && FlushFileBuffers(stream->handle) && set_delete_on_close(stream->handle, false);
  bool ok = CloseHandle(stream->handle) && unmarked;
  if (ok) ok = MoveFileExW(stream->temp, stream->target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  // Still marked, the new version went with its handle; otherwise it goes now.
  if (!ok && unmarked) DeleteFileW(stream->temp);
  release_stream(stream);
  signals_unblock();
  return ok ? kFileOk : kFileFailed;
}
