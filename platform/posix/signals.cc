#include "platform/signals.h"
#include "platform/signals_os.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What the handler of a signal does.
enum SignalKind : uint8_t { kNotHandled = 0, kEnds, kStops, kEvent };

// The signals whose default action ends the process, besides the real-time
// ones (signal(7)). SIGKILL cannot be caught.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
    SIGSYS,
};

// What each signal is, and what the handlers and signals_ignore did with it.
uint8_t g_kind[NSIG];
int g_ignore_count[NSIG];
bool g_installed[NSIG];    // our handler is (or, while ignored, was) in place
bool g_found_known[NSIG];  // g_found holds what the signal had before us
struct sigaction g_found[NSIG];
bool g_prepared = false;
bool g_handlers_installed = false;  // install_signal_handlers has run (or is running)
sigset_t g_handled;

struct sigaction g_end_action;
struct sigaction g_stop_action;
struct sigaction g_event_action;

volatile sig_atomic_t g_ending = 0;

void set_action(int signo, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signo, &action, nullptr);
}

void unblock(int signo) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

// A fault of the instruction that was running comes again when the handler
// returns; a signal sent by kill or raise, or one the kernel sends for
// another reason, does not.
bool raised_by_instruction(int signo, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0) return false;
  switch (signo) {
    case SIGSEGV:
    case SIGFPE:
    case SIGILL:
      return true;
    case SIGBUS:
#ifdef BUS_MCEERR_AO
      return info->si_code != BUS_MCEERR_AO;  // a memory error found in passing
#else
      return true;
#endif
    default:
      return false;
  }
}

// Only async-signal-safe calls here: sigaction, sigprocmask, raise, _exit.
void on_ending_signal(int signo, siginfo_t* info, void*) {
  if (!g_ending) {
    g_ending = 1;
    run_signal_hooks(kSignalEnding);
  }
  sigaction(signo, &g_found[signo], nullptr);
  if (raised_by_instruction(signo, info)) return;
  unblock(signo);
  raise(signo);
  // What was found at start let the process go on: end it all the same.
  set_action(signo, SIG_DFL);
  raise(signo);
  _exit(128 + signo);
}

void on_stop_signal(int) {
  int saved_errno = errno;
  run_signal_hooks(kSignalStopping);
  set_action(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &g_stop_action, nullptr);
  // In an orphaned process group the stop is discarded and no SIGCONT
  // follows: the program goes on as after a stop all the same.
  run_signal_hooks(kSignalResumed);
  errno = saved_errno;
}

void on_event_signal(int signo) {
  int saved_errno = errno;
  run_signal_hooks(signo == SIGCONT ? kSignalResumed : kSignalResized);
  errno = saved_errno;
}

const struct sigaction& our_action(int signo) {
  switch (g_kind[signo]) {
    case kStops:
      return g_stop_action;
    case kEvent:
      return g_event_action;
    default:
      return g_end_action;
  }
}

bool is_ignored(const struct sigaction& action) {
  return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
}

bool can_be_caught(int signo) { return signo > 0 && signo < NSIG && signo != SIGKILL && signo != SIGSTOP; }

// The tables of what each signal is and the actions installed; no system
// call. Done once.
void prepare() {
  if (g_prepared) return;
  g_prepared = true;
  for (int signo : kEndingSignals) g_kind[signo] = kEnds;
#ifdef SIGRTMIN
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) g_kind[signo] = kEnds;
#endif
  g_kind[SIGTSTP] = kStops;
  g_kind[SIGCONT] = kEvent;
  g_kind[SIGWINCH] = kEvent;

  sigemptyset(&g_handled);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (g_kind[signo] != kNotHandled) sigaddset(&g_handled, signo);
  }
  std::memset(&g_end_action, 0, sizeof g_end_action);
  g_end_action.sa_sigaction = on_ending_signal;
  g_end_action.sa_flags = SA_SIGINFO;
  g_end_action.sa_mask = g_handled;
  std::memset(&g_stop_action, 0, sizeof g_stop_action);
  g_stop_action.sa_handler = on_stop_signal;
  g_stop_action.sa_flags = SA_RESTART;
  g_stop_action.sa_mask = g_handled;
  g_event_action = g_stop_action;
  g_event_action.sa_handler = on_event_signal;
}

// Installs the handler of one signal: one sigaction, which installs
// ours and gives what was there. A signal that was ignored gets that back
// at once; the caller blocks it meanwhile, so that one sent in between is
// discarded as ignored signals are. A signal that signals_ignore ignores
// now keeps that, and gets its handler when it is unignored.
void install_one(int signo) {
  if (g_kind[signo] == kNotHandled) return;
  if (g_ignore_count[signo] > 0) {
    // What it had is known from signals_ignore: the handler takes its
    // place once the signal is unignored, unless it was ignored before.
    g_installed[signo] = g_found_known[signo] && (g_kind[signo] == kEvent || !is_ignored(g_found[signo]));
    return;
  }
  struct sigaction found;
  if (sigaction(signo, &our_action(signo), &found) != 0) return;  // reserved by the C library or a tool
  g_found[signo] = found;
  g_found_known[signo] = true;
  g_installed[signo] = true;
  // Stopping and ending are what an ignored signal does not do; the
  // events are only ever noted, whatever was there.
  if (g_kind[signo] != kEvent && is_ignored(found)) {
    sigaction(signo, &found, nullptr);
    g_installed[signo] = false;
  }
}

}  // namespace

// Installs every handler, once (when the first hook is registered), with
// the handled signals blocked meanwhile.
void install_signal_handlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = true;
  prepare();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &g_handled, &old);
  for (int signo = 1; signo < NSIG; ++signo) install_one(signo);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void signals_start() { prepare(); }

SignalsResult signals_ignore(int signo) {
  if (!can_be_caught(signo)) return kSignalsFailed;
  signals_start();
  if (g_ignore_count[signo]++ > 0) return kSignalsOk;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (g_found_known[signo]) {
    sigaction(signo, &ignore, nullptr);
  } else {
    // Not yet installed: what it had comes from the same call.
    g_found_known[signo] = sigaction(signo, &ignore, &g_found[signo]) == 0;
  }
  return kSignalsOk;
}

SignalsResult signals_unignore(int signo) {
  if (!can_be_caught(signo) || g_ignore_count[signo] == 0) return kSignalsFailed;
  if (--g_ignore_count[signo] > 0) return kSignalsOk;
  if (g_installed[signo]) {
    sigaction(signo, &our_action(signo), nullptr);
  } else if (g_found_known[signo]) {
    sigaction(signo, &g_found[signo], nullptr);
  }
  return kSignalsOk;
}

void signals_default_in_child() {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (!g_found_known[signo]) continue;
    if (g_installed[signo] || g_ignore_count[signo] > 0) {
      sigaction(signo, &g_found[signo], nullptr);
    }
  }
}

namespace {

// How many signals_block calls are not yet matched, and what was blocked
// before the outermost. Only the program's own flow blocks, never a hook.
int g_block_depth = 0;
sigset_t g_before_block;

}  // namespace

void signals_block() {
  signals_start();
  if (g_block_depth++ == 0) sigprocmask(SIG_BLOCK, &g_handled, &g_before_block);
}

void signals_unblock() {
  if (g_block_depth == 0) return;
  if (--g_block_depth == 0) sigprocmask(SIG_SETMASK, &g_before_block, nullptr);
}
