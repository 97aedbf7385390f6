// The whole-file reader and memory blocks, on the system's file layer.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>

#include "platform/files_os.h"

ReadResult read_whole_stream(FileStream* stream, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                             ReadFrom from) {
  *size = 0;
  StreamType type;
  uint32_t file_size;
  if (!stream_read_type(stream, &type, &file_size)) {
    errno = EBADF;
    return kReadFailed;
  }
  if (type == kStreamDirectory) {
    errno = EISDIR;
    return kReadNotRegular;
  }
  const bool regular = type == kStreamRegular;
  if (!regular && from == kRegularFileOnly) {
    errno = EINVAL;
    return kReadNotRegular;
  }
  // A regular file is taken at the size it reports, so a large one is never
  // read past the buffer's end.
  const bool larger = regular && file_size > capacity;
  const uint32_t wanted = regular && !larger ? file_size : capacity;
  if (!stream_read_up_to(stream, buffer, wanted, size)) return kReadFailed;
  if (regular) return larger ? kReadTooLarge : kReadOk;
  if (*size < capacity) return kReadOk;
  // A full buffer from a stream: one byte more tells whether it ended there.
  uint8_t probe;
  uint32_t extra = 0;
  if (!stream_read_up_to(stream, &probe, 1, &extra)) return kReadFailed;
  return extra != 0 ? kReadTooLarge : kReadOk;
}

ReadResult read_whole_file(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                           ReadFrom from) {
  *size = 0;
  FileStream* stream = open_file(name, "rb");
  if (stream == nullptr) return kReadNotOpened;
  const ReadResult result = read_whole_stream(stream, buffer, capacity, size, from);
  const int saved = errno;
  close_file(stream);
  errno = saved;
  return result;
}

void* allocate_block(uint32_t count) {
  if (count == 0) return nullptr;
  return std::malloc(count);
}

void release_block(void* block) { std::free(block); }
