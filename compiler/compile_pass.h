// The compile pass: loads the help text file, has the scan find and parse
// every topic header into the record table, shows the progress line and
// the header errors on the console, writes the index file and runs the
// reports.
#ifndef RAVELO_COMPILER_COMPILE_PASS_H_
#define RAVELO_COMPILER_COMPILE_PASS_H_

#include <cstdint>

#include "compiler/help_scan.h"

enum CompileResult : uint8_t {
  kCompileDone = 0,
  kCompileGaveUpAtPrinter = 1,
  kCompileDoneWithHeaderErrors = 2,
};

// Compiles help_name into index_name, using table (kRecordTableSize bytes)
// for the records. Fatal failures end the program with status 1. Gives
// kCompileDone when the index file is written and the reports have run (a
// report cancelled with Escape included), kCompileDoneWithHeaderErrors for
// the same run when it showed at least one header error, or
// kCompileGaveUpAtPrinter at once when the user gave up at the printer
// prompt: then nothing was compiled.
CompileResult compile_help_file(const char* help_name, const char* index_name, uint8_t* table);

#endif  // RAVELO_COMPILER_COMPILE_PASS_H_
