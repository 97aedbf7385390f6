// Files and memory blocks.
//
// Streams are binary and untranslated. Two modes exist:
//   "rb"  reads an existing file;
//   "wb"  writes a new version of a file. It fails on an existing file
//         that the user may not write. The bytes go to a new file in the
//         same directory: an unnamed one where the file system has them
//         (Linux O_TMPFILE), else one under a temporary name beside the
//         target ("<name>.XXXXXX"). close_file gives the unnamed file a
//         temporary name and renames it over the target, only when
//         everything was written; a link in the target's place is replaced,
//         not written through. The new version takes the permission bits
//         (mode & 0777) of the regular file it replaces, or 0666 less the
//         umask. A symbolic link at the target's name counts as no file,
//         for the mode and for the check that the user may write it: the
//         link is replaced, and the file it leads to lends nothing.
//         A stream that is never closed takes its new version away with
//         it, so the previous version of the target stays as it was: the
//         program ends on a fatal error, or by any signal whose default
//         action ends the process (the signals module runs the removal of
//         a named temporary file), or by SIGKILL, which leaves a named
//         temporary file behind but nothing of an unnamed one. Names are
//         taken relative to the target's directory, so any target shorter
//         than PATH_MAX works.
//         Opening one makes the process ignore SIGXFSZ from then on, so
//         that a write past the file size limit fails like one to a full
//         disk.
#ifndef RAVELO_PLATFORM_FILES_H_
#define RAVELO_PLATFORM_FILES_H_

#include <cstdint>

struct FileStream;

// What file_write_status and close_file give (and the printer's
// flush_file), for files and printer streams alike.
enum FileResult : uint8_t { kFileOk = 0, kFileFailed = 1 };

// Looks a regular file up by name. Directories, devices, sockets and
// missing names are not found. Returns true with *size set (sizes beyond
// 32 bits are given as 0xFFFFFFFF), or false.
bool find_file(const char* name, uint32_t* size);

// True when both names lead to one existing file (the same name, a link to
// it, or another path to it).
bool same_file(const char* a, const char* b);

// True when name is a regular file by that name itself, not a symbolic
// link (or other reparse point) to one, and no other hard link leads to
// it: a new version written in its place ("wb") then leaves no other name
// with the old one.
bool is_sole_name_of_file(const char* name);

// Opens a stream in mode "rb" or "wb" (see above). Returns null when the
// file cannot be opened or created, or every stream is in use. "rb" never
// waits in the open (a FIFO without a writer, a device), and opens any
// type of file; stream_file_size tells whether it is a regular one.
FileStream* open_file(const char* name, const char* mode);

// For a stream opened "rb" on a regular file: true with *size set from the
// opened file (sizes beyond 32 bits as 0xFFFFFFFF). False for any other
// file type or stream.
bool stream_file_size(FileStream* stream, uint32_t* size);

// For a stream opened "rb": true when name leads to the file it reads
// (the same name, a link to it, another path to it).
bool stream_is_file(FileStream* stream, const char* name);

// Reads up to count bytes; returns the number read (fewer at the end of the
// file or on a read error).
uint16_t read_block(void* buffer, uint16_t count, FileStream* stream);

// Writes count bytes; returns the number written (fewer only on an error,
// such as a full disk).
uint16_t write_block(const void* buffer, uint16_t count, FileStream* stream);

// Streams write straight through, so nothing is held back to flush; gives
// kFileOk when every write so far succeeded, kFileFailed otherwise.
FileResult file_write_status(FileStream* stream);

// What read_whole_file and read_whole_stream give.
enum ReadResult : uint8_t {
  kReadOk = 0,          // the whole file is in the buffer
  kReadNotOpened = 1,   // it cannot be opened (errno tells why: missing, no permission...)
  kReadNotRegular = 2,  // not a regular file, where only one is taken (nothing was read)
  kReadTooLarge = 3,    // more than capacity bytes: the buffer holds the first capacity
  kReadFailed = 4,      // a read went wrong (errno tells why)
};

// Which files a whole-file read takes.
enum ReadFrom : uint8_t {
  kRegularFileOnly = 0,  // a directory, FIFO, device or socket is kReadNotRegular
  kAnyFile = 1,          // anything but a directory; one that is not regular is read as a stream
};

// Reads a whole file into the caller's buffer of capacity bytes, never
// more: *size receives the number of bytes in the buffer. A regular file's
// length is the size the opened file reports: one larger than capacity is
// kReadTooLarge after reading only capacity bytes (a sparse file of any
// size costs nothing), and one that shrank is read to its new end. Any
// other file, taken with kAnyFile, is read up to capacity bytes and one
// byte more is tried: a byte there is kReadTooLarge. The open never waits
// (a FIFO without a writer, a device). A directory is kReadNotRegular with
// errno EISDIR, whatever from says; any other file refused is
// kReadNotRegular with errno EINVAL.
ReadResult read_whole_file(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                           ReadFrom from);

// The same on a stream opened "rb", which stays open.
ReadResult read_whole_stream(FileStream* stream, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                             ReadFrom from);

// Closes the stream. For "wb" the new version replaces the target now, and
// only if every write succeeded; otherwise the temporary file is removed and
// the target is untouched. Gives kFileOk, or kFileFailed on any failure.
FileResult close_file(FileStream* stream);

// A block of count bytes, or null when count is 0 or memory is exhausted.
void* allocate_block(uint32_t count);
void release_block(void* block);

#endif  // RAVELO_PLATFORM_FILES_H_
