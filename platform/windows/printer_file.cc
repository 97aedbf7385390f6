// The printer's file destination on Windows: a file or a device (LPT1, PRN,
// a printer share) opened for writing without waiting.
#include "platform/printer_file.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "platform/windows/windows_io.h"

struct PrinterFile {
  HANDLE handle;
  bool regular;       // a regular file, emptied when the first line goes out
  bool started;       // the first bytes went out
  bool has_identity;  // a file on a volume, as identity tells
  FileIdentity identity;
  // The name, when this run created the file; a file created and never
  // written is deleted again at close, so a run that prints nothing leaves
  // no empty report behind. Empty when the file was there before.
  wchar_t created_name[kWideNameMax];
};

namespace {

// Deletes the file this run created and never wrote, when its name still
// leads to that very file (and not to one put there since).
void remove_if_same(const PrinterFile* file) {
  HANDLE handle = CreateFileW(file->created_name, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FileIdentity identity;
  LARGE_INTEGER size;
  if (handle_identity(handle, &identity) && same_identity(identity, file->identity) &&
      GetFileSizeEx(handle, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(handle);
}

}  // namespace

// The variable as the system holds it, in UTF-16, so that a name outside
// the ANSI code page arrives whole; the run-time's getenv would give it in
// that code page, with "?" for what the code page lacks.
const char* printer_file_variable() {
  static char* value = nullptr;
  std::free(value);
  value = nullptr;
  const DWORD room = GetEnvironmentVariableW(L"RAVELO_PRINTER", nullptr, 0);
  if (room == 0) return nullptr;
  wchar_t* wide = static_cast<wchar_t*>(std::malloc(room * sizeof(wchar_t)));
  if (wide == nullptr) return nullptr;
  const DWORD length = GetEnvironmentVariableW(L"RAVELO_PRINTER", wide, room);
  if (length < room) value = wide_to_utf8(wide);
  std::free(wide);
  return value;
}

// Nothing is emptied yet, and the open never waits: a pipe without a
// server, a device that is not there (LPT1 on a machine without the port)
// is a printer that cannot be opened. The type comes from the opened
// handle, so the file checked is the file written.
PrinterFile* printer_file_open(const char* path) {
  wchar_t name[kWideNameMax];
  if (!utf8_to_wide(path, name, kWideNameMax)) return nullptr;
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // Created here (CREATE_NEW tells), or there before: only a file of our
  // own may be deleted again.
  bool created = true;
  HANDLE handle = CreateFileW(name, GENERIC_WRITE, kShare, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE &&
      (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
    created = false;
    handle = CreateFileW(name, GENERIC_WRITE, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  PrinterFile* file = static_cast<PrinterFile*>(std::calloc(1, sizeof(PrinterFile)));
  if (file == nullptr) {
    CloseHandle(handle);
    return nullptr;
  }
  file->handle = handle;
  file->regular = GetFileType(handle) == FILE_TYPE_DISK;
  file->has_identity = handle_identity(handle, &file->identity);
  file->created_name[0] = L'\0';
  if (created) std::memcpy(file->created_name, name, (wcslen(name) + 1) * sizeof(wchar_t));
  return file;
}

// A regular file keeps what it held until the report's first line goes
// out: a run that ends earlier, or never prints, leaves it as it was.
bool printer_file_send(PrinterFile* file, const char* bytes, size_t count) {
  if (!file->started) {
    file->started = true;
    if (file->regular && (SetFilePointer(file->handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                          !SetEndOfFile(file->handle))) {
      return false;
    }
  }
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(file->handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return false;
    bytes += written;
    count -= written;
  }
  return true;
}

bool printer_file_close(PrinterFile* file) {
  const bool ok = CloseHandle(file->handle) != 0;
  if (!file->started && file->created_name[0] != L'\0') remove_if_same(file);
  std::free(file);
  return ok;
}

bool printer_file_is(const PrinterFile* file, const char* name) {
  if (!file->has_identity) return false;
  FileIdentity identity;
  return name_identity(name, &identity) && same_identity(identity, file->identity);
}

bool printer_file_is_standard_output(const PrinterFile* file) {
  if (!file->has_identity) return false;
  FileIdentity identity;
  if (!handle_identity(handle_of(1), &identity)) return false;
  // A standard output that Wine made of a Unix descriptor has volume 0:
  // the same file index is then taken as the same file, since refusing a
  // printer file wrongly costs less than writing the report over the rows.
  if (identity.volume == 0) identity.volume = file->identity.volume;
  return same_identity(identity, file->identity);
}
