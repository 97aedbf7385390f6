// The printer on Windows: a file or device named by RAVELO_PRINTER (LPT1,
// PRN, a file), or the default printer of the Windows print spooler.
#include "platform/printer.h"

#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_io.h"
#include "platform/program.h"
#include "platform/windows/windows_io.h"

namespace {

enum class Destination : uint8_t { kFile, kMemory, kSpooler };

constexpr size_t kBufferSize = 1024;
constexpr size_t kTitleSize = 256;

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
  HANDLE handle;  // kFile: the file or device; kSpooler: the printer
  bool regular;  // kFile: a regular file, emptied when the first line goes out
  bool started;  // kFile: the first bytes went out; kSpooler: the job was started
  bool has_identity;  // kFile: a file on a volume, as identity tells
  FileIdentity identity;
  // kFile: the name, when this run created the file; a file created and
  // never written is deleted again at close, so a run that prints nothing
  // leaves no empty report behind. Empty when the file was there before.
  wchar_t created_name[kWideNameMax];
  ByteBlock memory;  // kMemory: what was written
  wchar_t title[kTitleSize];  // kSpooler: the job's title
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
  stream->handle = INVALID_HANDLE_VALUE;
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

// The print spooler, through winspool.drv, loaded on first use so that runs
// without a report never pay for it.
struct SpoolerLibrary {
  bool loaded;
  decltype(&GetDefaultPrinterW) get_default_printer;
  decltype(&OpenPrinterW) open_printer;
  decltype(&ClosePrinter) close_printer;
  decltype(&StartDocPrinterW) start_doc_printer;
  decltype(&StartPagePrinter) start_page_printer;
  decltype(&WritePrinter) write_printer;
  decltype(&EndPagePrinter) end_page_printer;
  decltype(&EndDocPrinter) end_doc_printer;
  decltype(&AbortPrinter) abort_printer;
};

SpoolerLibrary g_spooler;

template <typename Function>
bool find_symbol(HMODULE library, const char* name, Function* function) {
  FARPROC address = GetProcAddress(library, name);
  if (address == nullptr) return false;
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  return true;
}

const SpoolerLibrary* load_spooler() {
  static bool tried = false;
  if (tried) return g_spooler.loaded ? &g_spooler : nullptr;
  tried = true;
  HMODULE library = LoadLibraryW(L"winspool.drv");
  if (library == nullptr) return nullptr;
  SpoolerLibrary& s = g_spooler;
  s.loaded = find_symbol(library, "GetDefaultPrinterW", &s.get_default_printer) &&
             find_symbol(library, "OpenPrinterW", &s.open_printer) &&
             find_symbol(library, "ClosePrinter", &s.close_printer) &&
             find_symbol(library, "StartDocPrinterW", &s.start_doc_printer) &&
             find_symbol(library, "StartPagePrinter", &s.start_page_printer) &&
             find_symbol(library, "WritePrinter", &s.write_printer) &&
             find_symbol(library, "EndPagePrinter", &s.end_page_printer) &&
             find_symbol(library, "EndDocPrinter", &s.end_doc_printer) &&
             find_symbol(library, "AbortPrinter", &s.abort_printer);
  return s.loaded ? &g_spooler : nullptr;
}

// The default printer, opened; the job waits for the first bytes.
PrinterStream* open_spooler(const char* title) {
  const SpoolerLibrary* spooler = load_spooler();
  if (spooler == nullptr) return nullptr;
  wchar_t name[512];
  DWORD size = sizeof name / sizeof name[0];
  if (!spooler->get_default_printer(name, &size)) return nullptr;
  HANDLE printer = nullptr;
  if (!spooler->open_printer(name, &printer, nullptr) || printer == nullptr) return nullptr;
  PrinterStream* stream = new_stream(Destination::kSpooler);
  if (stream == nullptr) {
    spooler->close_printer(printer);
    return nullptr;
  }
  stream->handle = printer;
  // A title that is not UTF-8 gives the job no title rather than no job.
  if (title == nullptr || !utf8_to_wide(title, stream->title, kTitleSize)) stream->title[0] = L'\0';
  return stream;
}

// The job, one document of one page in the printer's own bytes (the RAW
// datatype: the spooler passes them on untouched), starts with its first
// bytes.
bool start_job(PrinterStream* stream) {
  DOC_INFO_1W document;
  document.pDocName = stream->title;
  document.pOutputFile = nullptr;
  document.pDatatype = const_cast<wchar_t*>(L"RAW");
  if (g_spooler.start_doc_printer(stream->handle, 1, reinterpret_cast<BYTE*>(&document)) == 0) return false;
  if (!g_spooler.start_page_printer(stream->handle)) {
    g_spooler.abort_printer(stream->handle);
    return false;
  }
  stream->started = true;
  return true;
}

bool send_to_spooler(PrinterStream* stream, const char* bytes, size_t count) {
  if (!stream->started && !start_job(stream)) return false;
  while (count > 0) {
    DWORD written = 0;
    if (!g_spooler.write_printer(stream->handle, const_cast<char*>(bytes), static_cast<DWORD>(count), &written) ||
        written == 0) {
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

FileResult close_spooler(PrinterStream* stream) {
  FileResult result = stream->failed ? kFileFailed : kFileOk;
  if (stream->started) {
    if (result != kFileOk) {
      // A job whose document did not arrive whole must not wait in the queue.
      g_spooler.abort_printer(stream->handle);
    } else if (!g_spooler.end_page_printer(stream->handle) || !g_spooler.end_doc_printer(stream->handle)) {
      result = kFileFailed;
    }
  }
  if (!g_spooler.close_printer(stream->handle)) result = kFileFailed;
  return result;
}

// A regular file keeps what it held until the report's first line goes
// out: a run that ends earlier, or never prints, leaves it as it was.
bool send_to_file(PrinterStream* stream, const char* bytes, size_t count) {
  if (!stream->started) {
    stream->started = true;
    if (stream->regular && (SetFilePointer(stream->handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                            !SetEndOfFile(stream->handle))) {
      return false;
    }
  }
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(stream->handle, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) {
      return false;
    }
    bytes += written;
    count -= written;
  }
  return true;
}

// Deletes the file this run created and never wrote, when its name still
// leads to that very file (and not to one put there since).
void remove_if_same(const PrinterStream* stream) {
  HANDLE handle = CreateFileW(stream->created_name, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  FileIdentity identity;
  LARGE_INTEGER size;
  if (handle_identity(handle, &identity) && same_identity(identity, stream->identity) &&
      GetFileSizeEx(handle, &size) && size.QuadPart == 0) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
  }
  CloseHandle(handle);
}

// Opens the file or device named for writing. Nothing is emptied yet, and
// the open never waits: a pipe without a server, a device that is not
// there (LPT1 on a machine without the port) is a printer that cannot be
// opened. The type comes from the opened handle, so the file checked is
// the file written.
PrinterStream* open_printer_file(const char* path) {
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
  PrinterStream* stream = new_stream(Destination::kFile);
  if (stream == nullptr) {
    CloseHandle(handle);
    return nullptr;
  }
  stream->handle = handle;
  stream->regular = GetFileType(handle) == FILE_TYPE_DISK;
  stream->has_identity = handle_identity(handle, &stream->identity);
  stream->created_name[0] = L'\0';
  if (created) std::memcpy(stream->created_name, name, (wcslen(name) + 1) * sizeof(wchar_t));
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
      ok = send_to_spooler(stream, stream->buffer, count);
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
  if (path != nullptr && path[0] != '\0') return open_printer_file(path);
  return open_spooler(title);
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
      if (!CloseHandle(stream->handle)) result = kFileFailed;
      if (!stream->started && stream->created_name[0] != L'\0') remove_if_same(stream);
      break;
    case Destination::kMemory:
      std::free(stream->memory.data);
      break;
    case Destination::kSpooler:
      if (close_spooler(stream) != kFileOk) result = kFileFailed;
      break;
  }
  std::free(stream);
  return result;
}

bool printer_is_file(PrinterStream* stream, const char* name) {
  if (stream == nullptr || stream->destination != Destination::kFile || !stream->has_identity) return false;
  FileIdentity identity;
  return name_identity(name, &identity) && same_identity(identity, stream->identity);
}

bool printer_is_standard_output(PrinterStream* stream) {
  if (stream == nullptr || stream->destination != Destination::kFile || !stream->has_identity) return false;
  FileIdentity identity;
  if (!handle_identity(handle_of(1), &identity)) return false;
  // A standard output that Wine made of a Unix descriptor has volume 0:
  // the same file index is then taken as the same file, since refusing a
  // printer file wrongly costs less than writing the report over the rows.
  if (identity.volume == 0) identity.volume = stream->identity.volume;
  return same_identity(identity, stream->identity);
}

bool printer_has_spooler_support() { return true; }
