// Signals on Windows: the console's control events (Ctrl+C, Ctrl+Break,
// the console window closed, log-off, shut-down) are what ends a console
// program from outside. The system delivers each on a thread of its own,
// so "blocking the signals" is holding the lock the handler takes before it
// runs the hooks. There is no stop, resume or window-change signal: the
// console reports a resize as an input event (terminal.h).
#include "platform/signals.h"
#include "platform/signals_os.h"

#include <windows.h>

namespace {

// How a process that a control event ended exits, as the system's own
// handler ends it.
constexpr UINT kControlExitStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT

// The hooks may write to a pipe nobody reads; after this long the process
// ends all the same.
constexpr DWORD kHookMilliseconds = 2000;

int g_ignore_count[NSIG];
bool g_started = false;
CRITICAL_SECTION g_lock;
volatile LONG g_ending = 0;

DWORD WINAPI end_after_a_while(void*) {
  Sleep(kHookMilliseconds);
  TerminateProcess(GetCurrentProcess(), kControlExitStatus);
  return 0;
}

BOOL WINAPI on_control_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  if (InterlockedExchange(&g_ending, 1) == 0) {
    HANDLE watchdog = CreateThread(nullptr, 0, end_after_a_while, nullptr, 0, nullptr);
    if (watchdog != nullptr) CloseHandle(watchdog);
    // The program's own changes to what a hook reads are finished first.
    EnterCriticalSection(&g_lock);
    run_signal_hooks(kSignalEnding);
  }
  // Ended here rather than by returning: the other threads stop where they
  // are, and nothing of the run-time's exit runs after the hooks.
  TerminateProcess(GetCurrentProcess(), kControlExitStatus);
  return TRUE;
}

}  // namespace

void signals_start() {
  if (g_started) return;
  g_started = true;
  InitializeCriticalSection(&g_lock);
  // A process started with Ctrl+C ignored (as a detached job is) is not
  // told of it: the system keeps the event from the handlers.
  SetConsoleCtrlHandler(on_control_event, TRUE);
}

// The console control handler is installed at start.
void install_signal_handlers() {}

// Windows raises neither SIGPIPE (a write to a closed pipe fails) nor
// SIGXFSZ, so ignoring is only counted.
SignalsResult signals_ignore(int signo) {
  if (signo <= 0 || signo >= NSIG) return kSignalsFailed;
  signals_start();
  ++g_ignore_count[signo];
  return kSignalsOk;
}

SignalsResult signals_unignore(int signo) {
  if (signo <= 0 || signo >= NSIG || g_ignore_count[signo] == 0) return kSignalsFailed;
  --g_ignore_count[signo];
  return kSignalsOk;
}

// No process here is a fork of the program.
void signals_default_in_child() {}

// The lock is the thread's own to enter again, so blocks nest.
void signals_block() {
  signals_start();
  EnterCriticalSection(&g_lock);
}

void signals_unblock() { LeaveCriticalSection(&g_lock); }
