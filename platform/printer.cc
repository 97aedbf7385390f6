// The printer stream, its translation and its destinations, for both
// systems: the file destination and the spooler client are the system's
// (printer_file.h, spooler_client.h).
#include "platform/printer.h"

#include <signal.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/io_helpers.h"
#include "platform/printer_file.h"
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
  PrinterFile* file;  // kFile: the file or device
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

// A file or a device: the file is the system's file destination's.
PrinterStream* open_file_printer(const char* path) {
  PrinterFile* file = printer_file_open(path);
  if (file == nullptr) return nullptr;
  PrinterStream* stream = new_stream(Destination::kFile);
  if (stream == nullptr) {
    printer_file_close(file);
    return nullptr;
  }
  stream->file = file;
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
      ok = printer_file_send(stream->file, stream->buffer, count);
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
  const char* path = printer_file_variable();
  PrinterStream* stream = nullptr;
  if (path != nullptr && path[0] != '\0') {
    stream = open_file_printer(path);
  } else {
    stream = open_spooler(title);
  }
  // While a printer is open, SIGPIPE is ignored: a reader of a FIFO or a
  // connection that goes away part-way must fail the write, so that the run
  // reports the incomplete report and keeps its console output, rather than
  // end the program. close_file gives the disposition from before back once
  // the last printer is closed. (Windows has no SIGPIPE: the write fails.)
#ifdef SIGPIPE
  if (stream != nullptr) signals_ignore(SIGPIPE);
#endif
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
      if (!printer_file_close(stream->file)) result = kFileFailed;
      break;
    case Destination::kMemory:
      std::free(stream->memory.data);
      break;
    case Destination::kSpooler:
      if (!spooler_close(stream->spooler)) result = kFileFailed;
      break;
  }
#ifdef SIGPIPE
  if (stream->destination != Destination::kMemory) signals_unignore(SIGPIPE);
#endif
  std::free(stream);
  return result;
}

bool printer_is_file(PrinterStream* stream, const char* name) {
  return stream != nullptr && stream->destination == Destination::kFile && printer_file_is(stream->file, name);
}

bool printer_is_standard_output(PrinterStream* stream) {
  return stream != nullptr && stream->destination == Destination::kFile &&
         printer_file_is_standard_output(stream->file);
}

bool printer_has_spooler_support() { return spooler_supported(); }
