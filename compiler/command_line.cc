/*
 * Works out what the arguments ask for. The argument count and an exact comparison decide the
 * request, whose value then selects the text to show. Report options go another way: examining an
 * argument can only raise a global flag, so flags add up over calls and are not cleared here.
 */
#include "compiler/command_line.h"

#include <cstring>

#include "compiler/report_flags.h"

void examine_option(const char* argument) {
  // The comparison stops at a NUL, so a short argument such as -p matches nothing and is not read
  // past its end.
  if (std::strncmp(argument, "-PS", 3) == 0 || std::strncmp(argument, "-ps", 3) == 0) {
    want_sorted_report = 1;
  } else if (std::strncmp(argument, "-PU", 3) == 0 || std::strncmp(argument, "-pu", 3) == 0) {
    want_unsorted_report = 1;
  }
}

CommandRequest command_request(int argc, const char* const* argv) {
  // A count of 0 or 1 leaves here, before argv[1] is looked at.
  if (argc != 2) return kCompileRequest;
  if (std::strcmp(argv[1], "--help") == 0) return kHelpRequest;
  if (std::strcmp(argv[1], "--version") == 0) return kVersionRequest;
  return kCompileRequest;
}

const char* request_text(CommandRequest request) {
  switch (request) {
    case kHelpRequest:
      return "Usage: ravelo HELPFILE [-pu] [-ps]\n"
             "\n"
             "Compiles the help text file HELPFILE into its index file (HELPFILE with the\n"
             "extension .hnx) and prints the Reference Index report when asked to. The\n"
             "second and third arguments are options: only their first three characters\n"
             "count, all in lower or all in upper case.\n"
             "\n"
             "Options:\n"
             "  -pu        print the report in source order (unsorted)\n"
             "  -ps        print the report sorted by menu number and menu order\n"
             "  --help     show this help and exit (as the only argument)\n"
             "  --version  show the version and exit (as the only argument)\n"
             "\n"
             "The report goes to the file or device named by RAVELO_PRINTER, else to the\n"
             "print spooler's default destination. See ravelo(1) and ravelo(5).\n";
    case kVersionRequest:
      return "ravelo " RAVELO_VERSION "\n";
    case kCompileRequest:
      break;
  }
  // A compile has no text to show, so it gets an empty string rather than null.
  return "";
}
