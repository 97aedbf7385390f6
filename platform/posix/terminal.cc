#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/io_helpers.h"
#include "platform/program.h"
#include "platform/signals.h"
#include "platform/terminal_os.h"

namespace {

int g_in_fd = -1;
int g_out_fd = -1;
bool g_opened = false;
bool g_hooks_added = false;
bool g_in_is_tty = false;
int g_pipe[2] = {-1, -1};
// The descriptor terminal_open_controlling opened (known to be a terminal).
int g_controlling_fd = -1;

// The modes found when raw mode was entered; set again by every restore.
struct termios g_saved;
// Raw mode is in force (cleared by every restore, the signal paths too).
volatile sig_atomic_t g_raw_held = 0;
// The program asked for raw mode and has not given it back itself: after a
// stop, raw mode is entered again.
volatile sig_atomic_t g_raw_wanted = 0;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;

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
  write_leave_string(g_out_fd);
  while (tcsetattr(g_in_fd, TCSANOW, &g_saved) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// After a stop (and on SIGCONT): the waiting read enters raw mode again.
void on_resume() {
  g_continued = 1;
  wake_up();
}

void on_resize() {
  g_resized = 1;
  wake_up();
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
  write_enter_string(g_out_fd);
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
    signals_block();
    if (g_raw_wanted && g_in_is_tty) {
      g_raw_held = 0;  // the modes may have been changed while stopped
      apply_raw();
    }
    signals_unblock();
    events |= kTerminalResumed;
  }
  return events;
}

// The self-pipe, non-blocking and closed on exec: in one call on Linux,
// elsewhere set on each end after it is made.
bool make_pipe() {
#ifdef RAVELO_LINUX_FACILITIES
  return pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
#else
  if (pipe(g_pipe) != 0) return false;
  for (int fd : g_pipe) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      close(g_pipe[0]);
      close(g_pipe[1]);
      g_pipe[0] = g_pipe[1] = -1;
      return false;
    }
  }
  return true;
#endif
}

}  // namespace

TerminalResult terminal_open(int in_fd, int out_fd) {
  if (g_opened) return in_fd == g_in_fd ? kTerminalOk : kTerminalFailed;
  // A descriptor of the caller's must be open; the controlling terminal's,
  // opened here, is.
  if (in_fd < 0 || (in_fd != g_controlling_fd && fcntl(in_fd, F_GETFD) < 0)) return kTerminalFailed;
  if (!make_pipe()) return kTerminalFailed;
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_in_is_tty = in_fd == g_controlling_fd || isatty(in_fd) == 1;
  at_program_exit(terminal_restore);
  g_opened = true;
  return kTerminalOk;
}

int terminal_open_controlling() {
  int fd;
  while ((fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (fd >= 0 && isatty(fd) != 1) {
    close(fd);
    return -1;
  }
  if (fd >= 0) g_controlling_fd = fd;
  return fd;
}

bool terminal_input_is_tty() { return g_opened && g_in_is_tty; }

bool terminal_in_foreground() {
  if (!g_opened || !g_in_is_tty) return false;
  pid_t foreground = tcgetpgrp(g_in_fd);
  return foreground < 0 || foreground == getpgrp();  // not our controlling terminal: no jobs
}

// The hooks read the strings only while raw mode is held or wanted back.
bool terminal_strings_in_use() { return g_raw_held || g_raw_wanted; }

TerminalResult terminal_enter_raw() {
  if (!g_opened || !g_in_is_tty) return kTerminalFailed;
  if (g_raw_held) return kTerminalOk;
  // The terminal is given back before the process ends by a signal or
  // stops, and a stop or a new size is told to the waiting read. Only a
  // terminal in raw mode needs it: a program that never enters it (ravelo
  // without the printer prompt) installs no handlers for the terminal.
  if (!g_hooks_added) {
    signals_add_hook(restore_modes, kSignalEnding | kSignalStopping);
    signals_add_hook(on_resume, kSignalResumed);
    signals_add_hook(on_resize, kSignalResized);
    g_hooks_added = true;
  }
  signals_block();
  TerminalResult result = kTerminalFailed;
  if (tcgetattr(g_in_fd, &g_saved) == 0 && apply_raw()) result = kTerminalOk;
  signals_unblock();
  return result;
}

void terminal_restore() {
  // A terminal never set raw has nothing to give back.
  if (!g_opened || (!g_raw_held && !g_raw_wanted)) return;
  signals_block();
  g_raw_wanted = 0;
  restore_modes();
  signals_unblock();
}

bool terminal_raw_held() { return g_raw_held != 0; }

TerminalResult terminal_size(uint16_t* columns, uint16_t* rows) {
  struct winsize size;
  std::memset(&size, 0, sizeof size);
  if ((g_out_fd < 0 || ioctl(g_out_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) &&
      (g_in_fd < 0 || ioctl(g_in_fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)) {
    return kTerminalFailed;
  }
  *columns = size.ws_col;
  *rows = size.ws_row;
  return kTerminalOk;
}

TerminalResult wait_terminal_input(uint8_t* buffer, size_t capacity, int64_t deadline, TerminalWait* result) {
  if (!g_opened) return kTerminalFailed;
  for (;;) {
    result->events = take_events();
    if (result->events != 0) return kTerminalOk;
    const int wait = time_left(deadline);
    struct pollfd fds[3];
    fds[0].fd = g_in_fd;
    fds[0].events = POLLIN;
    fds[0].revents = 0;
    fds[1].fd = g_pipe[0];
    fds[1].events = POLLIN;
    fds[1].revents = 0;
    fds[2].fd = wait_wake_descriptor();
    fds[2].events = POLLIN;
    fds[2].revents = 0;
    int ready = poll(fds, fds[2].fd >= 0 ? 3 : 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      result->end_of_input = true;
      return kTerminalOk;
    }
    if (ready == 0) return kTerminalOk;  // the time ran out
    if (fds[1].revents != 0) continue;
    if (fds[2].revents != 0) {
      result->events = kTerminalWoken;
      return kTerminalOk;
    }
    if (fds[0].revents & POLLNVAL) {
      result->end_of_input = true;
      return kTerminalOk;
    }
    if (fds[0].revents == 0) continue;
    ssize_t n = read(g_in_fd, buffer, capacity);
    if (n > 0) {
      result->byte_count = static_cast<size_t>(n);
      return kTerminalOk;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    result->end_of_input = true;  // end of file, hang-up or a read error
    return kTerminalOk;
  }
}

// A terminal gives bytes, which the key decoder makes keys of.
bool terminal_reads_key_events() { return false; }

TerminalResult wait_terminal_keys(KeyCode*, size_t, int64_t, TerminalWait*) { return kTerminalFailed; }
