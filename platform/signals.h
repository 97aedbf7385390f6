// Signals: the one place where the programs handle them. Each signal has at
// most one handler, installed here once; other modules never install their
// own, they register hooks in a fixed table instead. On POSIX the handlers
// are installed when the first hook is registered, that is when something
// needs cleaning up: until then every signal does what it did when the
// program started, which ends, stops or ignores as the handlers would with
// no hook to run, and a program that never registers one makes no system
// call for them. (On Windows one console control handler is installed at
// start.)
//
// The signals handled:
//   - Every signal whose default action ends the process: SIGHUP, SIGINT,
//     SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
//     SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
//     SIGVTALRM, SIGPROF, SIGIO (SIGPOLL), SIGPWR, SIGSYS and the real-time
//     signals (SIGKILL cannot be caught). The handler runs the kSignalEnding
//     hooks and then ends the process by the same signal: the disposition
//     found at start is set again and the signal raised again, so the exit
//     status is 128 + n and a core is left where the default action leaves
//     one. A fault that an instruction raised (SIGSEGV, SIGBUS, SIGFPE,
//     SIGILL from the processor) is not raised again: the handler returns,
//     and the instruction faults again, its details intact.
//   - SIGTSTP: the kSignalStopping hooks run, the process stops, and when it
//     goes on (or the stop was discarded, as in an orphaned process group)
//     the kSignalResumed hooks run.
//   - SIGCONT: the kSignalResumed hooks. SIGWINCH: the kSignalResized hooks.
// A signal that was ignored when the handlers were installed (SIGHUP under
// nohup, SIGINT in a background job) stays ignored: it ends nothing, so
// there is nothing to clean up. While a handler runs, every handled signal
// is blocked, so the hooks of one signal never interrupt those of another.
//
// Hooks run inside the signal handler: they must be async-signal-safe,
// idempotent, and must not depend on what the interrupted code was doing.
// Code that changes state a hook reads does so between signals_block and
// signals_unblock. Registering is done by the program's own flow, never
// from a hook.
#ifndef RAVELO_PLATFORM_SIGNALS_H_
#define RAVELO_PLATFORM_SIGNALS_H_

#include <signal.h>

#include <cstdint>

// When a hook runs, as bits.
inline constexpr uint8_t kSignalEnding = 1;    // a signal is about to end the process
inline constexpr uint8_t kSignalStopping = 2;  // SIGTSTP: the process is about to stop
inline constexpr uint8_t kSignalResumed = 4;   // the process goes on after a stop, or SIGCONT
inline constexpr uint8_t kSignalResized = 8;   // SIGWINCH: the window size may have changed

// Most hooks the table holds.
inline constexpr int kSignalHookMax = 8;

using SignalHook = void (*)();

// What registering and ignoring give.
enum SignalsResult : uint8_t { kSignalsOk = 0, kSignalsFailed = 1 };

// Prepares the tables (on POSIX no system call). Each program calls it
// first thing; registering a hook, ignoring or blocking calls it too. Since
// no other module changes a signal's action, what the handlers find when
// they are installed is what the program was started with.
void signals_start();

// Registers hook to run on the events given (kSignalEnding and so on), and
// installs the handlers if they are not yet (on POSIX one sigaction per
// signal, which installs and reads what was there, and a second for a
// signal found ignored, which gets that back). The hooks of one event run
// last registered first. Registering a hook again adds the new events to
// it. Gives kSignalsOk, or kSignalsFailed when the table is full or no
// event is given.
SignalsResult signals_add_hook(SignalHook hook, uint8_t events);

// Ignores signo from now on, until as many signals_unignore calls as
// signals_ignore calls were made for it; then it gets back what it had (the
// handler, or what was found at start). A signal ignored at start stays
// ignored all the same. For writes that must fail with an error instead of
// ending the process: SIGXFSZ at the file size limit, SIGPIPE on a pipe
// with no reader. Gives kSignalsOk, or kSignalsFailed for a signal that
// cannot be ignored (or an unignore without its ignore).
SignalsResult signals_ignore(int signo);
SignalsResult signals_unignore(int signo);

// In a child process that is about to do one job and _exit: every signal
// handled here gets back what it had at start, since the parent's hooks
// clean up after the parent and must not run in the child.
void signals_default_in_child();

// Blocks every signal handled here until the matching signals_unblock, for
// the program's own changes to what a hook reads. Blocks nest: only the
// outermost pair changes what is blocked, and its signals_unblock gives
// back what was blocked before it (on Windows a blocked control event
// waits for the lock its handler takes).
void signals_block();
void signals_unblock();

#endif  // RAVELO_PLATFORM_SIGNALS_H_
