// The printer: a text stream to a file, a device or the print spooler.
//
// Every "\n" written to the stream reaches the destination as "\r\n"; "\f"
// and "\r" pass unchanged, and all destinations get the same bytes. Output
// goes out line by line, at each "\n". A write the destination refuses is
// reported by flush_file and close_file; the bytes after it are dropped.
//
// Destination, in this order:
//  1. RAVELO_PRINTER, when set and not empty: the path of a file or a device,
//     opened for writing (created when missing) without waiting, so a FIFO
//     that nobody reads is a printer that cannot be opened. A regular file
//     is emptied only when the first line goes out: until then it keeps
//     what it held. It is a path, never a command.
//  2. Otherwise the system print spooler's default destination (which honours
//     PRINTER, LPDEST and lpoptions -d). The report becomes one plain-text
//     job titled with the given title, sent by the spooler client
//     (spooler_client.h), which loads the spooler library only then, so
//     that runs without a report never pay for it. The job is created when
//     the first bytes go out: a stream closed (or a program ended) before
//     anything was written leaves no job behind. Every exchange with the
//     spooler has a deadline of a few seconds that no answer can stretch;
//     one that passes fails the stream, and the job is withdrawn.
#ifndef RAVELO_PLATFORM_PRINTER_H_
#define RAVELO_PLATFORM_PRINTER_H_

#include <cstddef>

#include "platform/files.h"

struct PrinterStream;

// Opens the printer, or gives null when it cannot be opened: the file cannot
// be opened, or there is no default destination, or the spooler has not
// answered in full within three seconds. title names the print job. While a
// file or spooler printer is open, SIGPIPE is ignored, so that a reader
// that goes away fails the write instead of ending the program.
PrinterStream* open_printer(const char* title);

// A stream that keeps its bytes in memory, for tests and fuzzers that drive
// the report without a printer. Translated exactly like the real one.
PrinterStream* open_memory_printer();

// The bytes a memory stream holds so far (after translation); size 0 and
// null for any other stream.
const char* memory_printer_bytes(PrinterStream* stream, size_t* size);

// Formats like printf and writes the result to the stream.
void printer_print(PrinterStream* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Sends what is buffered. Gives kFileOk, or kFileFailed when the
// destination refused it.
FileResult flush_file(PrinterStream* stream);

// Flushes, ends the print job (when one was started) and frees the stream.
// Gives kFileOk, or kFileFailed when something could not be delivered.
FileResult close_file(PrinterStream* stream);

// True when the stream writes to the existing file name leads to (by
// device and inode, so links and other paths to it count too).
bool printer_is_file(PrinterStream* stream, const char* name);

// True when the stream writes to the regular file that standard output is
// (by device and inode): the console's rows and the report would overwrite
// each other there. A pipe or a terminal shared by both is no such file.
bool printer_is_standard_output(PrinterStream* stream);

// True when this build can print through the spooler.
bool printer_has_spooler_support();

#endif  // RAVELO_PLATFORM_PRINTER_H_
