// ravelo: compiles a help text file into its index file.
#include <unistd.h>

#include <cstdio>

#include "compiler/command_line.h"
#include "compiler/compile_pass.h"
#include "compiler/report_flags.h"
#include "index/index_name.h"
#include "index/index_record.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/program.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  open_standard_descriptors();
  use_utf8_arguments(&argc, &argv);
  signals_start();
  // The record table is the program's own storage, as is the index name
  // where it fits a path.
  static uint8_t table[kRecordTableSize];
  if (argc < 2) {
    console_print("Ravelo... <usage> Ravelo Myhelp.txt [-pu] [-ps]");
    exit_program(1);
  }
  const CommandRequest request = command_request(argc, argv);
  if (request != kCompileRequest) {
    if (print_to_standard_output("%s", request_text(request))) exit_program(0);
    std::fputs("Ravelo... standard output cannot be written.\n", stderr);
    exit_program(1);
  }
  want_sorted_report = 0;
  want_unsorted_report = 0;
  if (argc >= 3) examine_option(argv[2]);
  if (argc >= 4) examine_option(argv[3]);
  // The keys of the printer prompt and of Escape during a report are typed
  // on standard input (at its end the prompt gives up); a run without a
  // report reads no key.
  if (want_sorted_report || want_unsorted_report) keys_open(STDIN_FILENO);

  const char* help_name = argv[1];
  static IndexName index_name;
  switch (make_index_name(help_name, &index_name)) {
    case kIndexNameReady:
      break;
    case kIndexNameReserved:
      console_print("Ravelo... you can't recompile that one!");
      exit_program(1);
    case kIndexNameNoMemory:
      console_print("Ravelo... not enough memory for the file name.");
      exit_program(1);
  }

  // Giving up at the printer prompt is a failed run for a script: neither
  // the index nor the report was made. So is a run that showed a header
  // error: its index and reports are made, but a build must stop on it.
  const CompileResult result = compile_help_file(help_name, index_name.text, table);

  release_index_name(&index_name);
  exit_program(result == kCompileDone ? 0 : 1);
}
