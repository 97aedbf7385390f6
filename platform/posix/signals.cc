#include "platform/signals.h"

#include <unistd.h>
#ifdef __linux__
#include <sys/signalfd.h>
#endif

#include <atomic>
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

// The tables of every signal in one record, the few bytes of each signal
// first and the actions found last: a run writes the bytes of every signal
// but the found actions of only the handful it installs (the first dozen
// signals), so what it touches lies together, on the one page the record
// starts. The kinds come first, as prepare writes them before anything
// else here is read.
struct alignas(4096) SignalTables {
  uint8_t kind[NSIG];
  int ignore_count[NSIG];
  bool installed[NSIG];    // our handler is (or, while ignored, was) in place
  bool found_known[NSIG];  // found holds what the signal had before us
  bool done[NSIG];         // install_one has run for the signal
  struct sigaction found[NSIG];
};
SignalTables g_tables;
// Whether prepare is still to run. Initialised, so that it lies among the
// program's data: the test at every start reads no page of the tables
// before prepare writes them (a page read before it is written is taken in
// twice).
bool g_to_prepare = true;
bool g_installing = false;  // install has run (or is running)
sigset_t g_handled;

struct sigaction g_end_action;
struct sigaction g_stop_action;
struct sigaction g_event_action;

struct HookEntry {
  SignalHook hook;
  volatile sig_atomic_t events;
};
HookEntry g_hooks[kSignalHookMax];
volatile sig_atomic_t g_hook_count = 0;
volatile sig_atomic_t g_ending = 0;

void run_hooks(uint8_t event) {
  sig_atomic_t count = g_hook_count;
  std::atomic_signal_fence(std::memory_order_acquire);
  for (sig_atomic_t i = count; i > 0; --i) {
    const HookEntry& entry = g_hooks[i - 1];
    if (entry.events & event) entry.hook();
  }
}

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

// The signal whose handler signals_add_hook_holding is installing without
// blocking it, and whether it came meanwhile: the installer then acts on it
// as what was there would have (ending the program, or ignoring it).
volatile sig_atomic_t g_arriving = 0;
volatile sig_atomic_t g_arrived = 0;

// Only async-signal-safe calls here: sigaction, sigprocmask, raise, _exit.
void on_ending_signal(int signo, siginfo_t* info, void*) {
  if (g_arriving == signo && !raised_by_instruction(signo, info)) {
    g_arrived = 1;
    return;
  }
  if (!g_ending) {
    g_ending = 1;
    run_hooks(kSignalEnding);
  }
  sigaction(signo, &g_tables.found[signo], nullptr);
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
  run_hooks(kSignalStopping);
  set_action(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until SIGCONT
  sigaction(SIGTSTP, &g_stop_action, nullptr);
  // In an orphaned process group the stop is discarded and no SIGCONT
  // follows: the program goes on as after a stop all the same.
  run_hooks(kSignalResumed);
  errno = saved_errno;
}

void on_event_signal(int signo) {
  int saved_errno = errno;
  run_hooks(signo == SIGCONT ? kSignalResumed : kSignalResized);
  errno = saved_errno;
}

const struct sigaction& our_action(int signo) {
  switch (g_tables.kind[signo]) {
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
  if (!g_to_prepare) return;
  g_to_prepare = false;
  for (int signo : kEndingSignals) g_tables.kind[signo] = kEnds;
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) g_tables.kind[signo] = kEnds;
  g_tables.kind[SIGTSTP] = kStops;
  g_tables.kind[SIGCONT] = kEvent;
  g_tables.kind[SIGWINCH] = kEvent;

  sigemptyset(&g_handled);
  for (int signo = 1; signo < NSIG; ++signo) {
    if (g_tables.kind[signo] != kNotHandled) sigaddset(&g_handled, signo);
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

// The signals that blocking cannot hold back: a fault that an instruction
// raises is delivered blocked or not (with the default action when
// blocked), and abort() unblocks SIGABRT before it raises it.
constexpr int kUnholdableSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Installs the handler of one signal, once: one sigaction, which installs
// ours and gives what was there. A signal that was ignored gets that back
// at once; the caller blocks it meanwhile (or notes its coming, see
// g_arriving), so that one sent in between is discarded as ignored
// signals are. A signal that
// signals_ignore ignores now keeps that, and gets its handler when it is
// unignored.
void install_one(int signo) {
  if (g_tables.kind[signo] == kNotHandled || g_tables.done[signo]) return;
  g_tables.done[signo] = true;
  if (g_tables.ignore_count[signo] > 0) {
    // What it had is known from signals_ignore: the handler takes its
    // place once the signal is unignored, unless it was ignored before.
    g_tables.installed[signo] = g_tables.found_known[signo] &&
                                (g_tables.kind[signo] == kEvent || !is_ignored(g_tables.found[signo]));
    return;
  }
  struct sigaction found;
  if (sigaction(signo, &our_action(signo), &found) != 0) return;  // reserved by the C library or a tool
  g_tables.found[signo] = found;
  g_tables.found_known[signo] = true;
  g_tables.installed[signo] = true;
  // Stopping and ending are what an ignored signal does not do; the
  // events are only ever noted, whatever was there.
  if (g_tables.kind[signo] != kEvent && is_ignored(found)) {
    sigaction(signo, &found, nullptr);
    g_tables.installed[signo] = false;
  }
}

// Installs every handler not installed yet, once, with the handled signals
// blocked meanwhile.
void install() {
  if (g_installing) return;
  g_installing = true;
  prepare();
  sigset_t old;
  sigprocmask(SIG_BLOCK, &g_handled, &old);
  for (int signo = 1; signo < NSIG; ++signo) install_one(signo);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

void signals_start() { prepare(); }

namespace {

// A handler that interrupts this sees the table as before or as after: the
// new entry is complete before the count that takes it in, and a known
// hook's events change in one store. So registering needs no blocking.
SignalsResult add_to_table(SignalHook hook, uint8_t events) {
  int i = 0;
  while (i < g_hook_count && g_hooks[i].hook != hook) ++i;
  if (i < g_hook_count) {
    g_hooks[i].events = g_hooks[i].events | events;
  } else if (g_hook_count == kSignalHookMax) {
    return kSignalsFailed;
  } else {
    g_hooks[i].hook = hook;
    g_hooks[i].events = events;
    std::atomic_signal_fence(std::memory_order_release);
    g_hook_count = g_hook_count + 1;
  }
  return kSignalsOk;
}

}  // namespace

SignalsResult signals_add_hook(SignalHook hook, uint8_t events) {
  if (hook == nullptr || events == 0) return kSignalsFailed;
  signals_start();
  SignalsResult result = add_to_table(hook, events);
  // The first hook installs the handlers.
  if (result == kSignalsOk) install();
  return result;
}

namespace {

// Holds held at once (signals_add_hook_holding's and the waiting one):
// while one is in force, a second installs every handler instead, so
// that one ending first never unblocks what the other holds.
int g_holds = 0;

// The handlers of the signals that blocking cannot hold back, each
// installed unblocked: one that comes while its handler goes in is noted
// there and acted on here as what was found would have. Nothing needs
// saving yet (the caller holds nothing before its hold begins), so a
// signal held back after this may still end the program the ordinary way
// until then. Then every other handled signal is blocked, the earlier
// mask kept in *before.
void begin_hold(sigset_t* before) {
  for (int signo : kUnholdableSignals) {
    g_arrived = 0;
    g_arriving = signo;
    install_one(signo);
    g_arriving = 0;
    if (g_arrived && g_tables.installed[signo]) raise(signo);
  }
  sigset_t holdable = g_handled;
  for (int signo : kUnholdableSignals) sigdelset(&holdable, signo);
  sigprocmask(SIG_BLOCK, &holdable, before);
  ++g_holds;
}

void end_hold(const sigset_t* before, SignalHoldEnd end) {
  --g_holds;
  if (end == kHoldHookStillNeeded) install();
  sigprocmask(SIG_SETMASK, before, nullptr);
}

// The waiting hold (signals_add_hook_waiting): whether it is in force,
// the mask from before it, and the descriptor that tells a held signal
// waits (made once, kept for the next hold).
bool g_waiting = false;
sigset_t g_before_waiting;
int g_waiting_fd = -1;

bool can_hold_waiting() {
#ifdef __linux__
  if (g_waiting_fd >= 0) return true;
  sigset_t holdable = g_handled;
  for (int signo : kUnholdableSignals) sigdelset(&holdable, signo);
  g_waiting_fd = signalfd(-1, &holdable, SFD_NONBLOCK | SFD_CLOEXEC);
  return g_waiting_fd >= 0;
#else
  return false;
#endif
}

}  // namespace

SignalsResult signals_add_hook_holding(SignalHook hook, SignalHold* hold) {
  hold->held = false;
  if (hook == nullptr) return kSignalsFailed;
  signals_start();
  if (g_installing || g_holds > 0) return signals_add_hook(hook, kSignalEnding);
  if (add_to_table(hook, kSignalEnding) != kSignalsOk) return kSignalsFailed;
  begin_hold(&hold->mask.set);
  hold->held = true;
  return kSignalsOk;
}

void signals_end_hold(SignalHold* hold, SignalHoldEnd end) {
  if (!hold->held) return;
  hold->held = false;
  end_hold(&hold->mask.set, end);
}

SignalsResult signals_add_hook_waiting(SignalHook hook, uint8_t events) {
  if (hook == nullptr || events == 0) return kSignalsFailed;
  signals_start();
  if (g_waiting) return add_to_table(hook, events);
  if (g_installing || g_holds > 0 || !can_hold_waiting()) return signals_add_hook(hook, events);
  if (add_to_table(hook, events) != kSignalsOk) return kSignalsFailed;
  begin_hold(&g_before_waiting);
  g_waiting = true;
  return kSignalsOk;
}

int signals_waiting_fd() { return g_waiting ? g_waiting_fd : -1; }

void signals_take_waiting() {
  if (!g_waiting) return;
  g_waiting = false;
  end_hold(&g_before_waiting, kHoldHookStillNeeded);
}

void signals_end_waiting() {
  if (!g_waiting) return;
  g_waiting = false;
  end_hold(&g_before_waiting, kHoldHookDone);
}

SignalsResult signals_ignore(int signo) {
  if (!can_be_caught(signo)) return kSignalsFailed;
  signals_start();
  if (g_tables.ignore_count[signo]++ > 0) return kSignalsOk;
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (g_tables.found_known[signo]) {
    sigaction(signo, &ignore, nullptr);
  } else {
    // Not yet installed: what it had comes from the same call.
    g_tables.found_known[signo] = sigaction(signo, &ignore, &g_tables.found[signo]) == 0;
  }
  return kSignalsOk;
}

SignalsResult signals_unignore(int signo) {
  if (!can_be_caught(signo) || g_tables.ignore_count[signo] == 0) return kSignalsFailed;
  if (--g_tables.ignore_count[signo] > 0) return kSignalsOk;
  if (g_tables.installed[signo]) {
    sigaction(signo, &our_action(signo), nullptr);
  } else if (g_tables.found_known[signo]) {
    sigaction(signo, &g_tables.found[signo], nullptr);
  }
  return kSignalsOk;
}

void signals_default_in_child() {
  for (int signo = 1; signo < NSIG; ++signo) {
    if (!g_tables.found_known[signo]) continue;
    if (g_tables.installed[signo] || g_tables.ignore_count[signo] > 0) {
      sigaction(signo, &g_tables.found[signo], nullptr);
    }
  }
  // The waiting hold is the parent's: the child gets the mask from before.
  if (g_waiting) {
    g_waiting = false;
    --g_holds;
    sigprocmask(SIG_SETMASK, &g_before_waiting, nullptr);
  }
  if (g_waiting_fd >= 0) {
    close(g_waiting_fd);
    g_waiting_fd = -1;
  }
}

void signals_block(SignalMask* old) {
  signals_start();
  sigprocmask(SIG_BLOCK, &g_handled, &old->set);
}

void signals_unblock(const SignalMask* old) { sigprocmask(SIG_SETMASK, &old->set, nullptr); }
