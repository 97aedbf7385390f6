// The command line: the report options, and the two requests that are no
// compile.
#ifndef RAVELO_COMPILER_COMMAND_LINE_H_
#define RAVELO_COMPILER_COMMAND_LINE_H_

#include <cstdint>

// Sets want_sorted_report for an argument beginning "-PS" or "-ps", and
// want_unsorted_report for "-PU" or "-pu"; anything else changes nothing.
void examine_option(const char* argument);

// What a command line asks for. "--help" or "--version" as the only
// argument asks for the help text or the version; every other command line
// is a compile, its first argument the help text file's name (so a file
// named --help is compiled when an option follows it).
enum CommandRequest : uint8_t { kCompileRequest = 0, kHelpRequest = 1, kVersionRequest = 2 };
CommandRequest command_request(int argc, const char* const* argv);

// The text that answers kHelpRequest (the usage and a line per option) or
// kVersionRequest, each ended with a line feed.
const char* request_text(CommandRequest request);

#endif  // RAVELO_COMPILER_COMMAND_LINE_H_
