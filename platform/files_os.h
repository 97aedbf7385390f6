// What the whole-file reader (files.cc) needs of a stream of the system's
// file layer (posix/ and windows/files.cc).
#ifndef RAVELO_PLATFORM_FILES_OS_H_
#define RAVELO_PLATFORM_FILES_OS_H_

#include <cstdint>

#include "platform/files.h"

enum StreamType : uint8_t { kStreamRegular, kStreamDirectory, kStreamOther };

// The type of the file a stream opened "rb" reads, and a regular file's
// size as the opened file reports it (beyond 32 bits 0xFFFFFFFF). False
// for any other stream.
bool stream_read_type(FileStream* stream, StreamType* type, uint32_t* size);

// Reads into buffer until count bytes are there or the file ends; false on
// a read error, with errno set. *done receives the bytes read either way.
bool stream_read_up_to(FileStream* stream, uint8_t* buffer, uint32_t count, uint32_t* done);

#endif  // RAVELO_PLATFORM_FILES_OS_H_
