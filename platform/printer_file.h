// The printer's file destination (RAVELO_PRINTER), the system's own part
// of the printer (posix/ and windows/printer_file.cc).
#ifndef RAVELO_PLATFORM_PRINTER_FILE_H_
#define RAVELO_PLATFORM_PRINTER_FILE_H_

#include <cstddef>

struct PrinterFile;

// The value of RAVELO_PRINTER in UTF-8, as every name is inside the
// programs (Windows reads it in UTF-16, not in the ANSI code page), or null
// when it is not set. The text stays until the next call.
const char* printer_file_variable();

// Opens the file or device at path for writing (created when missing),
// without emptying it and without waiting; null when it cannot be opened.
PrinterFile* printer_file_open(const char* path);

// Writes count bytes; a regular file is emptied before its first bytes.
// False when the file refused them.
bool printer_file_send(PrinterFile* file, const char* bytes, size_t count);

// Closes and frees the file; one this run created and never wrote is
// removed. False when the close failed.
bool printer_file_close(PrinterFile* file);

// True when name leads to the opened file (links and other paths too).
bool printer_file_is(const PrinterFile* file, const char* name);

// True when the opened file is the regular file standard output is.
bool printer_file_is_standard_output(const PrinterFile* file);

#endif  // RAVELO_PLATFORM_PRINTER_FILE_H_
