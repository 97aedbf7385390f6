// What the Windows implementations of the platform layer share: names
// converted between the programs' UTF-8 and the system's UTF-16, and files
// told apart by volume serial number and file index.
#ifndef RAVELO_PLATFORM_WINDOWS_WINDOWS_IO_H_
#define RAVELO_PLATFORM_WINDOWS_WINDOWS_IO_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Longest name, in UTF-16 units with its terminating NUL, that the layer
// takes (the system's limit for names without the "\\?\" prefix is lower).
inline constexpr size_t kWideNameMax = 4096;

// Converts a NUL-terminated UTF-8 name into out (room units). False when it
// is not valid UTF-8 or does not fit.
bool utf8_to_wide(const char* utf8, wchar_t* out, size_t room);

// Converts a NUL-terminated UTF-16 text into a new block of UTF-8 (to free
// with std::free); null when memory is exhausted.
char* wide_to_utf8(const wchar_t* wide);

// Which file a handle leads to. Only files on a volume have one: devices
// (NUL, CON, LPT1), pipes and consoles have none.
struct FileIdentity {
  uint32_t volume;       // the volume's serial number (its low 32 bits)
  uint64_t index;        // the file's index on it (ReFS's 128-bit ids: the low half)
  uint64_t index_high;   // and the high half, 0 elsewhere
};

// The identity of the file behind handle; false when it has none.
bool handle_identity(HANDLE handle, FileIdentity* identity);

// The identity of the file a name leads to (a directory included); false
// when the name leads to nothing or to a device.
bool name_identity(const char* name, FileIdentity* identity);

inline bool same_identity(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index && a.index_high == b.index_high;
}

// The system handle behind a C run-time descriptor (0, 1, 2 and those the
// run-time opened), or INVALID_HANDLE_VALUE.
HANDLE handle_of(int fd);

// True when handle is a console (input or screen buffer). isatty cannot
// tell: it is true for every character device, NUL included.
bool is_console(HANDLE handle);

#endif  // RAVELO_PLATFORM_WINDOWS_WINDOWS_IO_H_
