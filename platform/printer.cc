#include "platform/printer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_io.h"
#include "platform/program.h"
#include "platform/signals.h"

#ifdef RAVELO_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace {

enum class Destination : uint8_t { kFile, kMemory, kSpooler };

constexpr size_t kBufferSize = 1024;
constexpr size_t kTitleSize = 256;

}  // namespace

struct PrinterStream {
  Destination destination;
  bool failed;  // the destination refused bytes; later bytes are dropped
  int fd;       // kFile
  char* memory;        // kMemory: what was written, grown as needed
  size_t memory_size;
  size_t memory_room;
#ifdef RAVELO_HAVE_CUPS
  http_t* http;  // kSpooler: our own connection, with short time-outs
  cups_dest_t* dest;
  int job_id;  // 0 until the first bytes go out
#endif
  char title[kTitleSize];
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
  if (!g_hook_registered && at_program_exit(close_open_streams) == 0) g_hook_registered = true;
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

#ifdef RAVELO_HAVE_CUPS

// The spooler library, loaded on first use. Its headers give the types; the
// calls go through these pointers, so ravelo itself does not link it.
struct CupsLibrary {
  bool loaded;
  decltype(&httpConnect2) http_connect2;
  decltype(&httpClose) http_close;
  decltype(&httpSetTimeout) http_set_timeout;
  decltype(&cupsServer) cups_server;
  decltype(&ippPort) ipp_port;
  decltype(&cupsEncryption) cups_encryption;
  decltype(&cupsGetNamedDest) cups_get_named_dest;
  decltype(&cupsFreeDests) cups_free_dests;
  decltype(&cupsCreateJob) cups_create_job;
  decltype(&cupsStartDocument) cups_start_document;
  decltype(&cupsWriteRequestData) cups_write_request_data;
  decltype(&cupsFinishDocument) cups_finish_document;
  decltype(&cupsCancelJob2) cups_cancel_job2;
};

CupsLibrary g_cups;

template <typename Function>
bool find_symbol(void* library, const char* name, Function* function) {
  void* address = dlsym(library, name);
  if (address == nullptr) return false;
  *function = reinterpret_cast<Function>(address);
  return true;
}

const CupsLibrary* load_cups() {
  static bool tried = false;
  if (tried) return g_cups.loaded ? &g_cups : nullptr;
  tried = true;
  void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  CupsLibrary& c = g_cups;
  c.loaded = find_symbol(library, "httpConnect2", &c.http_connect2) &&
             find_symbol(library, "httpClose", &c.http_close) &&
             find_symbol(library, "httpSetTimeout", &c.http_set_timeout) &&
             find_symbol(library, "cupsServer", &c.cups_server) &&
             find_symbol(library, "ippPort", &c.ipp_port) &&
             find_symbol(library, "cupsEncryption", &c.cups_encryption) &&
             find_symbol(library, "cupsGetNamedDest", &c.cups_get_named_dest) &&
             find_symbol(library, "cupsFreeDests", &c.cups_free_dests) &&
             find_symbol(library, "cupsCreateJob", &c.cups_create_job) &&
             find_symbol(library, "cupsStartDocument", &c.cups_start_document) &&
             find_symbol(library, "cupsWriteRequestData", &c.cups_write_request_data) &&
             find_symbol(library, "cupsFinishDocument", &c.cups_finish_document) &&
             find_symbol(library, "cupsCancelJob2", &c.cups_cancel_job2);
  return c.loaded ? &g_cups : nullptr;
}

// How long one exchange with the spooler may stay silent.
constexpr int kConnectMilliseconds = 2000;
constexpr double kRequestSeconds = 2.0;

// Called when a request has waited kRequestSeconds: 0 gives it up.
int give_up_waiting(http_t*, void*) { return 0; }

PrinterStream* open_spooler(const char* title) {
  const CupsLibrary* cups = load_cups();
  if (cups == nullptr) return nullptr;
  // The library's own default connection would wait about a minute on a
  // server that accepts and never answers; our connection gives up soon.
  http_t* http = cups->http_connect2(cups->cups_server(), cups->ipp_port(), nullptr, AF_UNSPEC,
                                     cups->cups_encryption(), 1, kConnectMilliseconds, nullptr);
  if (http == nullptr) return nullptr;
  cups->http_set_timeout(http, kRequestSeconds, give_up_waiting, nullptr);
  cups_dest_t* dest = cups->cups_get_named_dest(http, nullptr, nullptr);
  if (dest == nullptr) {
    cups->http_close(http);
    return nullptr;
  }
  PrinterStream* stream = new_stream(Destination::kSpooler);
  if (stream == nullptr) {
    cups->cups_free_dests(1, dest);
    cups->http_close(http);
    return nullptr;
  }
  stream->http = http;
  stream->dest = dest;
  std::snprintf(stream->title, sizeof stream->title, "%s", title != nullptr ? title : "");
  return stream;
}

// Creates the job and starts its one document when the first bytes go out.
bool start_job(PrinterStream* stream) {
  const CupsLibrary* cups = &g_cups;
  stream->job_id = cups->cups_create_job(stream->http, stream->dest->name, stream->title,
                                         stream->dest->num_options, stream->dest->options);
  if (stream->job_id <= 0) {
    stream->job_id = 0;
    return false;
  }
  if (cups->cups_start_document(stream->http, stream->dest->name, stream->job_id, stream->title,
                                CUPS_FORMAT_TEXT, 1) != HTTP_STATUS_CONTINUE) {
    cups->cups_cancel_job2(stream->http, stream->dest->name, stream->job_id, 1);
    stream->job_id = 0;
    return false;
  }
  return true;
}

bool send_to_spooler(PrinterStream* stream, const char* bytes, size_t count) {
  if (stream->job_id == 0 && !start_job(stream)) return false;
  return g_cups.cups_write_request_data(stream->http, bytes, count) == HTTP_STATUS_CONTINUE;
}

int close_spooler(PrinterStream* stream) {
  const CupsLibrary* cups = &g_cups;
  int result = stream->failed ? 1 : 0;
  if (stream->job_id != 0) {
    if (cups->cups_finish_document(stream->http, stream->dest->name) > IPP_STATUS_OK_EVENTS_COMPLETE) {
      // A job whose document did not arrive whole must not wait in the queue.
      cups->cups_cancel_job2(stream->http, stream->dest->name, stream->job_id, 1);
      result = 1;
    }
  }
  cups->cups_free_dests(1, stream->dest);
  cups->http_close(stream->http);
  return result;
}

#endif  // RAVELO_HAVE_CUPS

bool append_memory(PrinterStream* stream, const char* bytes, size_t count) {
  if (stream->memory_size + count > stream->memory_room) {
    size_t room = stream->memory_room != 0 ? stream->memory_room : kBufferSize;
    while (room < stream->memory_size + count) room *= 2;
    char* grown = static_cast<char*>(std::realloc(stream->memory, room));
    if (grown == nullptr) return false;
    stream->memory = grown;
    stream->memory_room = room;
  }
  std::memcpy(stream->memory + stream->memory_size, bytes, count);
  stream->memory_size += count;
  return true;
}

void send_buffer(PrinterStream* stream) {
  size_t count = stream->used;
  stream->used = 0;
  if (count == 0 || stream->failed) return;
  bool ok = true;
  switch (stream->destination) {
    case Destination::kFile:
      ok = write_all(stream->fd, stream->buffer, count);
      break;
    case Destination::kMemory:
      ok = append_memory(stream, stream->buffer, count);
      break;
    case Destination::kSpooler:
#ifdef RAVELO_HAVE_CUPS
      ok = send_to_spooler(stream, stream->buffer, count);
#endif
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
  if (path != nullptr && path[0] != '\0') {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    // A report file that reaches the file size limit must fail its write,
    // not end the program by SIGXFSZ in the middle of a page.
    signals_ignore(SIGXFSZ);
    PrinterStream* stream = new_stream(Destination::kFile);
    if (stream == nullptr) {
      ::close(fd);
      return nullptr;
    }
    stream->fd = fd;
    std::snprintf(stream->title, sizeof stream->title, "%s", title != nullptr ? title : "");
    return stream;
  }
#ifdef RAVELO_HAVE_CUPS
  return open_spooler(title);
#else
  return nullptr;
#endif
}

PrinterStream* open_memory_printer() { return new_stream(Destination::kMemory); }

const char* memory_printer_bytes(PrinterStream* stream, size_t* size) {
  if (stream == nullptr || stream->destination != Destination::kMemory) {
    *size = 0;
    return nullptr;
  }
  // Bytes still in the buffer are part of what was written.
  send_buffer(stream);
  *size = stream->memory_size;
  return stream->memory;
}

void printer_print(PrinterStream* stream, const char* format, ...) {
  char local[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof local) {
    put_text(stream, local, static_cast<size_t>(n));
    return;
  }
  // Longer than the local buffer: format again into one that fits.
  char* large = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
  if (large == nullptr) return;
  va_start(args, format);
  std::vsnprintf(large, static_cast<size_t>(n) + 1, format, args);
  va_end(args);
  put_text(stream, large, static_cast<size_t>(n));
  std::free(large);
}

int flush_file(PrinterStream* stream) {
  send_buffer(stream);
  return stream->failed ? 1 : 0;
}

int close_file(PrinterStream* stream) {
  int result = flush_file(stream);
  forget_stream(stream);
  switch (stream->destination) {
    case Destination::kFile:
      if (::close(stream->fd) != 0) result = 1;
      break;
    case Destination::kMemory:
      std::free(stream->memory);
      break;
    case Destination::kSpooler:
#ifdef RAVELO_HAVE_CUPS
      if (close_spooler(stream) != 0) result = 1;
#endif
      break;
  }
  std::free(stream);
  return result;
}

bool printer_has_spooler_support() {
#ifdef RAVELO_HAVE_CUPS
  return true;
#else
  return false;
#endif
}
