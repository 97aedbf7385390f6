// Ending the program: every way out runs the same clean-up hooks.
#ifndef RAVELO_PLATFORM_PROGRAM_H_
#define RAVELO_PLATFORM_PROGRAM_H_

// Runs the registered clean-up hooks (last registered first), flushes and
// closes what is open, and ends the process with the low 8 bits of status.
[[noreturn]] void exit_program(int status);

// Registers a clean-up hook that exit_program runs. Modules that hold
// something that must be given back (open streams, temporary files, the
// terminal's modes) register one hook each. Hooks must be idempotent.
// Returns 0, or 1 when the fixed table of hooks is full.
using ExitHook = void (*)();
int at_program_exit(ExitHook hook);

// Runs the hooks without ending the process (for the paths that end by
// re-raising a signal). Each hook runs at most once.
void run_exit_hooks();

#endif  // RAVELO_PLATFORM_PROGRAM_H_
