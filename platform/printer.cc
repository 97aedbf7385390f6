#include "platform/printer.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_io.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "platform/spooler_client.h"

namespace {

enum class Destination : uint8_t { kFile, kMemory, kSpooler };

constexpr size_t kBufferSize = 1024;

// A block of bytes that grows as they are appended.
struct ByteBlock {
  char* data;
  size_t size;
  size_t room;
};

// Appends count bytes, growing the block as needed, unless that would take
// it beyond limit bytes. False when it would, or memory is exhausted.
bool append_bytes(ByteBlock* block, const char* bytes, size_t count, size_t limit) {
  if (count > limit - block->size) return false;
  if (block->size + count > block->room) {
    size_t room = block->room != 0 ? block->room : kBufferSize;
    while (room < block->size + count) room *= 2;
    char* grown = static_cast<char*>(std::realloc(block->data, room));
    if (grown == nullptr) return false;
    block->data = grown;
    block->room = room;
  }
  std::memcpy(block->data + block->size, bytes, count);
  block->size += count;
  return true;
}

}  // namespace

struct PrinterStream {
  Destination destination;
  bool failed;  // the destination refused bytes; later bytes are dropped
  int fd;       // kFile
  bool regular;  // kFile: a regular file, emptied when the first line goes out
  bool started;  // kFile: the first bytes went out
  dev_t device;  // kFile: the opened file, as fstat gave it
  ino_t inode;
  // kFile: the path, when this run created the file; a file created and
  // never written is removed again at close, so a run that prints nothing
  // leaves no empty report behind. Empty when the file was there before.
  char created_path[PATH_MAX];
  ByteBlock memory;  // kMemory: what was written
  SpoolerJob* spooler;  // kSpooler: the print job
  size_t used;
  char buffer[kBufferSize];
  PrinterStream* next_open;
};

namespace {

// Every stream still open when the program ends is closed by one hook, so a
// job that was started is ended and a file gets its last bytes.
PrinterStream* g_open_streams = nullptr;
bool g_hook_registered = false;

void close_open_streams() {
  while (g_open_streams != nullptr) close_file(g_open_streams);
}

PrinterStream* new_stream(Destination destination) {
  // A plain record, zeroed; the C allocator keeps the C++ runtime's
  // exception machinery out of the program.
  PrinterStream* stream = static_cast<PrinterStream*>(std::calloc(1, sizeof(PrinterStream)));
  if (stream == nullptr) return nullptr;
  stream->destination = destination;
  stream->fd = -1;
  if (!g_hook_registered && at_program_exit(close_open_streams) == kExitHookAdded) g_hook_registered = true;
  stream->next_open = g_open_streams;
  g_open_streams = stream;
  return stream;
}

void forget_stream(PrinterStream* stream) {
  for (PrinterStream** link = &g_open_streams; *link != nullptr; link = &(*link)->next_open) {
    if (*link == stream) {
      *link = stream->next_open;
      return;
    }
  }
}

// A regular file keeps what it held until the report's first line goes
// out: a run that ends earlier, or never prints, leaves it as it was.
bool send_to_file(PrinterStream* stream, const char* bytes, size_t count) {
  if (!stream->started) {
    stream->started = true;
    if (stream->regular && ftruncate(stream->fd, 0) != 0) return false;
  }
  return write_all(stream->fd, bytes, count);
}

// Removes the file this run created and never wrote, when its path still
// leads to that very file (and not to one put there since).
void remove_if_same(const PrinterStream* stream) {
  struct stat st;
  if (lstat(stream->created_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
      st.st_dev == stream->device && st.st_ino == stream->inode) {
    unlink(stream->created_path);
  }
}

// Opens the file or device at path for writing. Nothing is emptied yet,
// and the open never waits: a FIFO that nobody reads gives ENXIO, a
// printer that cannot be opened. The type comes from the opened
// descriptor, so the file checked is the file written.
PrinterStream* open_printer_file(const char* path) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  // Created here (O_EXCL tells), or there before: only a file of our own
  // may be removed again.
  bool created = true;
  int fd = ::open(path, kFlags | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = ::open(path, kFlags);
    // A link that leads nowhere: its target is created, as before.
    if (fd < 0 && errno == ENOENT) fd = ::open(path, kFlags | O_CREAT, 0666);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  // A report file that reaches the file size limit must fail its write,
  // not end the program by SIGXFSZ in the middle of a page.
  signals_ignore(SIGXFSZ);
  PrinterStream* stream = new_stream(Destination::kFile);
  if (stream == nullptr) {
    ::close(fd);
    return nullptr;
  }
  stream->fd = fd;
  stream->regular = S_ISREG(st.st_mode);
  stream->device = st.st_dev;
  stream->inode = st.st_ino;
  stream->created_path[0] = '\0';
  if (created && std::strlen(path) < sizeof stream->created_path) {
    std::memcpy(stream->created_path, path, std::strlen(path) + 1);
  }
  return stream;
}

// The spooler's default destination: the job is the spooler client's.
PrinterStream* open_spooler(const char* title) {
  SpoolerJob* job = spooler_open(title);
  if (job == nullptr) return nullptr;
  PrinterStream* stream = new_stream(Destination::kSpooler);
  if (stream == nullptr) {
    spooler_close(job);
    return nullptr;
  }
  stream->spooler = job;
  return stream;
}

void send_buffer(PrinterStream* stream) {
  size_t count = stream->used;
  stream->used = 0;
  if (count == 0 || stream->failed) return;
  bool ok = true;
  switch (stream->destination) {
    case Destination::kFile:
      ok = send_to_file(stream, stream->buffer, count);
      break;
    case Destination::kMemory:
      ok = append_bytes(&stream->memory, stream->buffer, count, SIZE_MAX);
      break;
    case Destination::kSpooler:
      ok = spooler_send(stream->spooler, stream->buffer, count);
      break;
  }
  if (!ok) stream->failed = true;
}

// The text-stream translation: "\n" becomes "\r\n", and a line goes out at
// its end.
void put_text(PrinterStream* stream, const char* text, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (stream->used + 2 > kBufferSize) send_buffer(stream);
    if (text[i] == '\n') {
      stream->buffer[stream->used++] = '\r';
      stream->buffer[stream->used++] = '\n';
      send_buffer(stream);
    } else {
      stream->buffer[stream->used++] = text[i];
    }
  }
}

}  // namespace

PrinterStream* open_printer(const char* title) {
  const char* path = std::getenv("RAVELO_PRINTER");
  PrinterStream* stream = nullptr;
  if (path != nullptr && path[0] != '\0') {
    stream = open_printer_file(path);
  } else {
    stream = open_spooler(title);
  }
  // While a printer is open, SIGPIPE is ignored: a reader of a FIFO or a
  // connection that goes away part-way must fail the write, so that the run
  // reports the incomplete report and keeps its console output, rather than
  // end the program. close_file gives the disposition from before back once
  // the last printer is closed.
  if (stream != nullptr) signals_ignore(SIGPIPE);
  return stream;
}

PrinterStream* open_memory_printer() { return new_stream(Destination::kMemory); }

const char* memory_printer_bytes(PrinterStream* stream, size_t* size) {
  if (stream == nullptr || stream->destination != Destination::kMemory) {
    *size = 0;
    return nullptr;
  }
  // Bytes still in the buffer are part of what was written.
  send_buffer(stream);
  *size = stream->memory.size;
  return stream->memory.data;
}

void printer_print(PrinterStream* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  format_text([](void* context, const char* text, size_t count) {
                put_text(static_cast<PrinterStream*>(context), text, count);
              },
              stream, format, args);
  va_end(args);
}

FileResult flush_file(PrinterStream* stream) {
  send_buffer(stream);
  return stream->failed ? kFileFailed : kFileOk;
}

FileResult close_file(PrinterStream* stream) {
  FileResult result = flush_file(stream);
  forget_stream(stream);
  switch (stream->destination) {
    case Destination::kFile:
      if (::close(stream->fd) != 0) result = kFileFailed;
      if (!stream->started && stream->created_path[0] != '\0') remove_if_same(stream);
      break;
    case Destination::kMemory:
      std::free(stream->memory.data);
      break;
    case Destination::kSpooler:
      if (!spooler_close(stream->spooler)) result = kFileFailed;
      break;
  }
  if (stream->destination != Destination::kMemory) signals_unignore(SIGPIPE);
  std::free(stream);
  return result;
}

bool printer_is_file(PrinterStream* stream, const char* name) {
  if (stream == nullptr || stream->destination != Destination::kFile) return false;
  struct stat st;
  return stat(name, &st) == 0 && st.st_dev == stream->device && st.st_ino == stream->inode;
}

bool printer_is_standard_output(PrinterStream* stream) {
  if (stream == nullptr || stream->destination != Destination::kFile || !stream->regular) return false;
  struct stat st;
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == stream->device &&
         st.st_ino == stream->inode;
}

bool printer_has_spooler_support() { return spooler_supported(); }
