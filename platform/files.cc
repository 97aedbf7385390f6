// The stream slots, the mode dispatch of open_file, the whole-file reader
// and memory blocks, on the system's file layer.
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files_os.h"
#include "platform/program.h"
#include "platform/signals.h"

namespace {

// Callers hold pointers into this array, and a released slot is handed out again, so a pointer
// must not be used after its stream is closed.
FileStream g_streams[kMaxStreams];
// Set only once the registration succeeded, so after a failure the next open for writing tries
// again.
bool g_exit_hook_registered = false;

// Clean-up at program end: a stream still open is closed, and a new version
// that was never completed is thrown away.
void abandon_open_streams() {
  bool any_open = false;
  for (const FileStream& s : g_streams) any_open = any_open || s.in_use;
  if (!any_open) return;
  // Signals wait until the loop is over, so that a handler cannot run while a stream is half taken
  // down. Each stream is abandoned before it is released, because releasing resets its fields.
  signals_block();
  for (FileStream& s : g_streams) {
    if (!s.in_use) continue;
    abandon_stream(&s);
    release_stream(&s);
  }
  signals_unblock();
}

}  // namespace

FileStream* stream_slot(int index) { return &g_streams[index]; }

FileStream* free_stream(bool for_writing) {
  // The hook comes before the search, so no new version can be started without its clean-up in
  // place.
  if (for_writing && !g_exit_hook_registered) {
    if (at_program_exit(abandon_open_streams) != kExitHookAdded) return nullptr;
    g_exit_hook_registered = true;
  }
  for (FileStream& s : g_streams) {
    // The slot is found but not marked: until the opener sets in_use, another call gives the same
    // one.
    if (!s.in_use) return &s;
  }
  errno = EMFILE;
  return nullptr;
}

void release_stream(FileStream* s) {
  s->in_use = false;
  s->writing = false;
  s->failed = false;
  s->regular = false;
  s->directory = false;
  s->size = 0;
  release_stream_os(s);
}

FileStream* open_file(const char* name, const char* mode) {
  if (std::strcmp(mode, "rb") == 0) return open_stream_for_reading(name);
  if (std::strcmp(mode, "wb") == 0) return open_stream_for_writing(name);
  return nullptr;
}

uint16_t read_block(void* buffer, uint16_t count, FileStream* stream) {
  // A null, closed or "wb" stream gives 0, which looks to the caller just like the end of the
  // file.
  if (stream == nullptr || !stream->in_use || stream->writing) return 0;
  return stream_read_block(buffer, count, stream);
}

uint16_t write_block(const void* buffer, uint16_t count, FileStream* stream) {
  if (stream == nullptr || !stream->in_use || !stream->writing) return 0;
  return stream_write_block(buffer, count, stream);
}

bool stream_is_file(FileStream* stream, const char* name) {
  if (stream == nullptr || !stream->in_use || stream->writing) return false;
  return stream_names_file(stream, name);
}

FileResult close_file(FileStream* stream) {
  if (stream == nullptr || !stream->in_use) return kFileFailed;
  return stream_close(stream);
}

bool stream_file_size(FileStream* stream, uint32_t* size) {
  if (stream == nullptr || !stream->in_use || stream->writing || !stream->regular) return false;
  *size = stream->size;
  return true;
}

FileResult file_write_status(FileStream* stream) {
  if (stream == nullptr || !stream->in_use) return kFileFailed;
  return stream->failed ? kFileFailed : kFileOk;
}

bool stream_read_type(FileStream* stream, StreamType* type, uint32_t* size) {
  if (stream == nullptr || !stream->in_use || stream->writing) return false;
  *type = stream->directory ? kStreamDirectory : stream->regular ? kStreamRegular : kStreamOther;
  *size = stream->size;
  return true;
}

ReadResult read_whole_stream(FileStream* stream, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                             ReadFrom from) {
  *size = 0;
  StreamType type;
  uint32_t file_size;
  if (!stream_read_type(stream, &type, &file_size)) {
    // Covers a null stream, a closed one and one opened "wb" alike; *size is already 0.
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
  // With a capacity of 8, a regular file of 5 bytes asks for 5 and one of 9 asks for 8 and is
  // reported too large. Other types have no usable size, so they ask for the full 8.
  const uint32_t wanted = regular && !larger ? file_size : capacity;
  if (!stream_read_up_to(stream, buffer, wanted, size)) return kReadFailed;
  // A file that shrank after the open is still kReadOk, with *size telling the smaller count.
  if (regular) return larger ? kReadTooLarge : kReadOk;
  if (*size < capacity) return kReadOk;
  // A full buffer from a stream: one byte more tells whether it ended there.
  uint8_t probe;
  uint32_t extra = 0;
  // For a capacity of 8, a pipe holding 8 bytes gives 0 here and is kReadOk, while one holding 9
  // gives 1 and is kReadTooLarge. The extra byte is taken from the stream and dropped, never put
  // in the buffer.
  if (!stream_read_up_to(stream, &probe, 1, &extra)) return kReadFailed;
  return extra != 0 ? kReadTooLarge : kReadOk;
}

ReadResult read_whole_file(const char* name, uint8_t* buffer, uint32_t capacity, uint32_t* size,
                           ReadFrom from) {
  *size = 0;
  FileStream* stream = open_file(name, "rb");
  if (stream == nullptr) return kReadNotOpened;
  const ReadResult result = read_whole_stream(stream, buffer, capacity, size, from);
  // Closing may change errno, and the caller needs the value that explains the result of the read.
  const int saved = errno;
  close_file(stream);
  errno = saved;
  return result;
}

void* allocate_block(uint32_t count) {
  // malloc(0) may return a pointer that is not null, so the zero case is settled here to be the
  // same everywhere.
  if (count == 0) return nullptr;
  return std::malloc(count);
}

// free does nothing with null, so the result of a failed allocate_block may be passed in.
void release_block(void* block) { std::free(block); }
