// Ending the program: every way out runs the same clean-up hooks.
#ifndef RAVELO_PLATFORM_PROGRAM_H_
#define RAVELO_PLATFORM_PROGRAM_H_

#include <cstdint>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
// that nothing the program opens later becomes its standard input, output
// or error by accident: console text would go into that file, and a read
// of standard input would wait on it. A closed standard input then reads
// as the end of input. Called first in each program's main, before anything
// else is opened; ends the program with status 1 when /dev/null cannot be
// opened. Whether standard output was closed is kept (see
// standard_output_was_closed).
void open_standard_descriptors();

// True when descriptor 1 was closed when the program started, and
// open_standard_descriptors gave it /dev/null (NUL on Windows). Output that
// is the program's product would vanish there without a word, so the
// writers of it (print_to_standard_output, flush_standard_output) count it
// as output that cannot be written, with errno EBADF, as a write on the
// closed descriptor fails. Other writes (ravelo's console) go to the null
// device as before. ravelo-check, which opens files only to read them,
// leaves closed descriptors closed (use_binary_standard_streams), and the
// system refuses its writes there with the same EBADF: only a run that
// writes to standard output fails.
bool standard_output_was_closed();

// Gives main its arguments as UTF-8 text. On Windows the run-time passes
// them in the legacy code page, which loses any character outside it, so
// they are taken again from the wide command line; elsewhere they are left
// as they are. Called in main before the arguments are read.
void use_utf8_arguments(int* argc, char*** argv);

// Makes standard input, output and error pass bytes unchanged, for a
// program that leaves closed descriptors closed (open_standard_descriptors
// does this too). On Windows the run-time's text mode would write "\n" as
// "\r\n" and end a read at a byte 0x1A; on POSIX nothing changes.
void use_binary_standard_streams();

// True when fd is a terminal that shows colours given as escape sequences:
// on POSIX a terminal; on Windows a console whose virtual-terminal
// processing is on, or could be turned on (it then stays on until the
// program ends, when the console gets its mode back).
bool shows_escape_colors(int fd);

// Runs the registered clean-up hooks (last registered first), flushes and
// closes what is open, and ends the process with the low 8 bits of status.
// It is every program's one way out: each main ends by passing its status
// here, and nothing leaves through exit() or std::atexit, which would skip
// the hooks or run beside them.
[[noreturn]] void exit_program(int status);

// Registers a clean-up hook that exit_program runs. Modules that hold
// something that must be given back (open streams, temporary files, the
// terminal's modes) register one hook each. Hooks must be idempotent.
// Gives kExitHookAdded, or kExitHookTableFull when the fixed table of hooks
// is full.
using ExitHook = void (*)();
enum ExitHookResult : uint8_t { kExitHookAdded = 0, kExitHookTableFull = 1 };
ExitHookResult at_program_exit(ExitHook hook);

// Formats like printf and writes the text to standard output, whole and at
// once, bypassing any buffering. Returns false when it could not be
// written in full, or (errno EBADF) when standard output was closed at the
// start.
bool print_to_standard_output(const char* format, ...) __attribute__((format(printf, 1, 2)));

// For a program whose run writes its product to standard output through
// stdout (ravelo-view's): flushes it and returns true when everything written reached standard
// output; false when a write or the flush failed (errno as the failing
// call left it), or, with errno EBADF, when standard output was closed at
// the start.
bool flush_standard_output();

// Runs the hooks without ending the process (for the paths that end by
// re-raising a signal). Each hook runs at most once.
void run_exit_hooks();

#endif  // RAVELO_PLATFORM_PROGRAM_H_
