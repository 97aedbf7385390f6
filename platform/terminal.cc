#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix_io.h"
#include "platform/program.h"

namespace {

int g_in_fd = -1;
int g_out_fd = -1;
bool g_opened = false;
bool g_in_is_tty = false;
int g_pipe[2] = {-1, -1};

// The modes found when raw mode was entered; set again by every restore.
struct termios g_saved;
// Raw mode is in force (cleared by every restore, the signal paths too).
volatile sig_atomic_t g_raw_held = 0;
// The program asked for raw mode and has not given it back itself: after a
// stop, raw mode is entered again.
volatile sig_atomic_t g_raw_wanted = 0;

char g_enter[kTerminalStringMax];
size_t g_enter_length = 0;
char g_leave[kTerminalStringMax];
size_t g_leave_length = 0;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;

// Signals that end the program: restore, then the signal's earlier course.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Faults and aborts: the same, keeping what the signal would have done.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
constexpr int kMaxSignal = 65;
struct sigaction g_previous[kMaxSignal];
volatile sig_atomic_t g_ending[kMaxSignal];

void wake_up() {
  char byte = 1;
  ssize_t ignored = write(g_pipe[1], &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

// Sets the saved modes again and writes the leave string. Async-signal-safe.
// A process in the background may still give the terminal back: SIGTTOU is
// held off for the call, so the restore never stops the process.
void restore_modes() {
  if (!g_raw_held) return;
  g_raw_held = 0;
  sigset_t ttou;
  sigset_t old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  write_all(g_out_fd, g_leave, g_leave_length);
  while (tcsetattr(g_in_fd, TCSANOW, &g_saved) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// Every signal this layer handles, blocked while the program's own flow
// changes the terminal's state, so that a handler never sees it half done.
void block_handled(sigset_t* old) {
  sigset_t all;
  sigemptyset(&all);
  for (int s : kEndSignals) sigaddset(&all, s);
  for (int s : kFatalSignals) sigaddset(&all, s);
  sigaddset(&all, SIGTSTP);
  sigaddset(&all, SIGCONT);
  sigaddset(&all, SIGWINCH);
  sigprocmask(SIG_BLOCK, &all, old);
}

void unblock(int signo) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signo);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
}

// Gives the signal back to the handler that was there before ours. Another
// handler that ran before this one may hand the signal back here; the second
// time it takes its default action.
void hand_back(int signo) {
  if (g_ending[signo]) {
    signal(signo, SIG_DFL);
  } else {
    g_ending[signo] = 1;
    sigaction(signo, &g_previous[signo], nullptr);
  }
}

void on_end_signal(int signo) {
  restore_modes();
  hand_back(signo);
  unblock(signo);
  raise(signo);
}

void on_fatal_signal(int signo, siginfo_t* info, void*) {
  restore_modes();
  hand_back(signo);
  // A fault raised by an instruction comes again when the handler returns,
  // and then takes its earlier course with its own details intact.
  bool from_fault = info != nullptr && info->si_code > 0 && signo != SIGABRT &&
                    signo != SIGQUIT;
  if (from_fault) return;
  unblock(signo);
  raise(signo);
}

void on_stop_signal(int);

void install_stop_handler() {
  struct sigaction ours;
  std::memset(&ours, 0, sizeof ours);
  ours.sa_handler = on_stop_signal;
  sigemptyset(&ours.sa_mask);
  sigaddset(&ours.sa_mask, SIGWINCH);
  sigaddset(&ours.sa_mask, SIGCONT);
  sigaction(SIGTSTP, &ours, nullptr);
}

// Ctrl+Z: give the terminal back and stop. On continuing, the SIGCONT
// handler's flag makes the waiting read enter raw mode again.
void on_stop_signal(int) {
  int saved_errno = errno;
  restore_modes();
  signal(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  raise(SIGTSTP);  // stops here until SIGCONT
  install_stop_handler();
  // In an orphaned process group the stop is discarded and no SIGCONT
  // follows: take the terminal again all the same, as after a resume.
  g_continued = 1;
  wake_up();
  errno = saved_errno;
}

void on_continue(int) {
  int saved_errno = errno;
  g_continued = 1;
  wake_up();
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  g_resized = 1;
  wake_up();
  errno = saved_errno;
}

bool handler_is(int signo, void (*handler)(int)) {
  struct sigaction current;
  if (sigaction(signo, nullptr, &current) != 0) return false;
  if (current.sa_flags & SA_SIGINFO) return false;
  return current.sa_handler == handler;
}

// Installs the handlers of the ending and fatal signals, keeping what was
// there as the course the signal takes afterwards. Run again each time raw
// mode is entered, since another module may have put its own handler in
// the meantime; an ignored ending signal stays ignored.
void install_ending_handlers() {
  for (int signo : kEndSignals) {
    if (handler_is(signo, on_end_signal)) continue;
    struct sigaction current;
    if (sigaction(signo, nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_handler = on_end_signal;
    sigemptyset(&ours.sa_mask);
    for (int s : kEndSignals) sigaddset(&ours.sa_mask, s);
    sigaddset(&ours.sa_mask, SIGTSTP);
    if (sigaction(signo, &ours, &g_previous[signo]) == 0) g_ending[signo] = 0;
  }
  for (int signo : kFatalSignals) {
    struct sigaction current;
    if (sigaction(signo, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == on_fatal_signal) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = on_fatal_signal;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    for (int s : kEndSignals) sigaddset(&ours.sa_mask, s);
    sigaddset(&ours.sa_mask, SIGTSTP);
    if (sigaction(signo, &ours, &g_previous[signo]) == 0) g_ending[signo] = 0;
  }
}

void install_event_handlers() {
  struct sigaction current;
  if (sigaction(SIGTSTP, nullptr, &current) == 0 &&
      ((current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_IGN)) {
    install_stop_handler();
  }
  struct sigaction ours;
  std::memset(&ours, 0, sizeof ours);
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_RESTART;
  ours.sa_handler = on_continue;
  sigaction(SIGCONT, &ours, nullptr);
  ours.sa_handler = on_resize;
  sigaction(SIGWINCH, &ours, nullptr);
}

// Raw mode from the saved modes: no line editing, no echo, bytes as typed,
// signal keys kept, output untouched.
struct termios raw_modes() {
  struct termios t = g_saved;
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | PARMRK);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

// Sets raw mode from the saved modes and writes the enter string. Called
// with the handled signals blocked.
bool apply_raw() {
  struct termios t = raw_modes();
  int rc;
  while ((rc = tcsetattr(g_in_fd, TCSANOW, &t)) != 0 && errno == EINTR) {
  }
  if (rc != 0) return false;
  g_raw_held = 1;
  g_raw_wanted = 1;
  write_all(g_out_fd, g_enter, g_enter_length);
  return true;
}

void drain_pipe() {
  char bytes[64];
  while (read(g_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Turns the flags the handlers set into events, entering raw mode again
// after a stop when the program holds it.
uint8_t take_events() {
  drain_pipe();
  uint8_t events = 0;
  if (g_resized) {
    g_resized = 0;
    events |= kTerminalResized;
  }
  if (g_continued) {
    g_continued = 0;
    sigset_t old;
    block_handled(&old);
    if (g_raw_wanted && g_in_is_tty) {
      g_raw_held = 0;  // the modes may have been changed while stopped
      apply_raw();
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    events |= kTerminalResumed;
  }
  return events;
}

bool make_pipe() {
  if (pipe(g_pipe) != 0) return false;
  for (int fd : g_pipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void restore_at_exit() { terminal_restore(); }

}  // namespace

int terminal_open(int in_fd, int out_fd) {
  if (g_opened) return 0;
  if (!make_pipe()) return -1;
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_in_is_tty = isatty(in_fd) == 1;
  install_ending_handlers();
  install_event_handlers();
  at_program_exit(terminal_restore);
  std::atexit(restore_at_exit);
  g_opened = true;
  return 0;
}

int terminal_open_controlling() {
  int fd;
  while ((fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (fd >= 0 && isatty(fd) != 1) {
    close(fd);
    return -1;
  }
  return fd;
}

bool terminal_input_is_tty() { return g_opened && g_in_is_tty; }

bool terminal_in_foreground() {
  if (!g_opened || !g_in_is_tty) return false;
  pid_t foreground = tcgetpgrp(g_in_fd);
  return foreground < 0 || foreground == getpgrp();  // not our controlling terminal: no jobs
}

int terminal_set_strings(const char* enter, size_t enter_length, const char* leave,
                         size_t leave_length) {
  if (enter_length > kTerminalStringMax || leave_length > kTerminalStringMax) return -1;
  sigset_t old;
  block_handled(&old);
  if (enter_length > 0) std::memcpy(g_enter, enter, enter_length);
  g_enter_length = enter_length;
  if (leave_length > 0) std::memcpy(g_leave, leave, leave_length);
  g_leave_length = leave_length;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return 0;
}

int terminal_enter_raw() {
  if (!g_opened || !g_in_is_tty) return -1;
  if (g_raw_held) return 0;
  install_ending_handlers();
  sigset_t old;
  block_handled(&old);
  int rc = -1;
  if (tcgetattr(g_in_fd, &g_saved) == 0 && apply_raw()) rc = 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return rc;
}

void terminal_restore() {
  if (!g_opened) return;
  sigset_t old;
  block_handled(&old);
  g_raw_wanted = 0;
  restore_modes();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool terminal_raw_held() { return g_raw_held != 0; }

int terminal_size(uint16_t* columns, uint16_t* rows) {
  struct winsize size;
  std::memset(&size, 0, sizeof size);
  if ((g_out_fd < 0 || ioctl(g_out_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) &&
      (g_in_fd < 0 || ioctl(g_in_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)) {
    return -1;
  }
  *columns = size.ws_col;
  *rows = size.ws_row;
  return 0;
}

int terminal_wait_input(uint8_t* buffer, size_t capacity, int32_t timeout_ms,
                        TerminalWait* result) {
  result->byte_count = 0;
  result->events = 0;
  result->end_of_input = false;
  if (!g_opened || capacity == 0) return -1;
  int64_t deadline = timeout_ms >= 0 ? monotonic_ms() + timeout_ms : -1;
  for (;;) {
    result->events = take_events();
    if (result->events != 0) return 0;
    int wait = -1;
    if (deadline >= 0) {
      int64_t left = deadline - monotonic_ms();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    struct pollfd fds[2];
    fds[0].fd = g_in_fd;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = g_pipe[0];
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result->end_of_input = true;
      return 0;
    }
    if (ready == 0) return 0;  // the time ran out
    if (fds[1].revents != 0) continue;
    if (fds[0].revents & POLLNVAL) {
      result->end_of_input = true;
      return 0;
    }
    if (fds[0].revents == 0) continue;
    ssize_t n = read(g_in_fd, buffer, capacity);
    if (n > 0) {
      result->byte_count = static_cast<size_t>(n);
      return 0;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    result->end_of_input = true;  // end of file, hang-up or a read error
    return 0;
  }
}
