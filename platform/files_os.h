// Between the file layer's shared part (files.cc: the stream slots, the
// whole-file reader, the mode dispatch of open_file) and the system's own
// (posix/ and windows/files.cc).
#ifndef RAVELO_PLATFORM_FILES_OS_H_
#define RAVELO_PLATFORM_FILES_OS_H_

#include <cstdint>

#include "platform/files.h"
#ifdef _WIN32
#include "platform/windows/file_stream.h"
#else
#include "platform/posix/file_stream.h"
#endif

// The stream slots, kept by files.cc.
inline constexpr int kMaxStreams = 4;
FileStream* stream_slot(int index);

// A free slot, or null with errno EMFILE when every one is in use. Only a
// new version needs the clean-up at program end (registered with the
// first slot asked for writing): a file opened for reading is left as it
// was whether or not it is closed.
FileStream* free_stream(bool for_writing);

// Gives the slot back, its fields as at the start (release_stream_os for
// the system's own).
void release_stream(FileStream* stream);

// What the system's layer gives: opening in each mode (null when the file
// cannot be opened or created), its own fields reset, and a stream still
// open at program end closed with any unfinished new version taken away.
FileStream* open_stream_for_reading(const char* name);
FileStream* open_stream_for_writing(const char* name);
void release_stream_os(FileStream* stream);
void abandon_stream(FileStream* stream);

// The system's side of read_block, write_block, stream_is_file and
// close_file, for a stream that files.cc found in use and in the mode the
// call needs (any mode for stream_close).
uint16_t stream_read_block(void* buffer, uint16_t count, FileStream* stream);
uint16_t stream_write_block(const void* buffer, uint16_t count, FileStream* stream);
bool stream_names_file(FileStream* stream, const char* name);
FileResult stream_close(FileStream* stream);

// A temporary name beside a target ends in six characters drawn from
// these; a name that exists already is tried again, up to kNameTries
// names in all.
inline constexpr char kTempNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
inline constexpr int kNameTries = 100;

enum StreamType : uint8_t { kStreamRegular, kStreamDirectory, kStreamOther };

// The type of the file a stream opened "rb" reads, and a regular file's
// size as the opened file reports it (beyond 32 bits 0xFFFFFFFF). False
// for any other stream.
bool stream_read_type(FileStream* stream, StreamType* type, uint32_t* size);

// Reads into buffer until count bytes are there or the file ends; false on
// a read error, with errno set. *done receives the bytes read either way.
bool stream_read_up_to(FileStream* stream, uint8_t* buffer, uint32_t count, uint32_t* done);

#endif  // RAVELO_PLATFORM_FILES_OS_H_
