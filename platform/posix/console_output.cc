#include "platform/console_output.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#ifdef RAVELO_LINUX_FACILITIES
#include <sys/sysmacros.h>
#endif
#include <unistd.h>

#include <cerrno>

namespace {
bool g_discards = false;
}  // namespace

// One fstat tells most outputs apart; only a character device may be a
// terminal. On Linux the memory devices (major 1: /dev/null is 1,3,
// /dev/zero...) are none, without asking; elsewhere /dev/null is told by
// its device number and any other character device is asked.
bool standard_output_is_terminal() {
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
#ifdef RAVELO_LINUX_FACILITIES
  if (major(st.st_rdev) == 1) {
    g_discards = minor(st.st_rdev) == 3;
    return false;
  }
#else
  struct stat null;
  if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && null.st_rdev == st.st_rdev) {
    g_discards = true;
    return false;
  }
#endif
  return isatty(STDOUT_FILENO) == 1;
}

bool standard_output_discards() { return g_discards; }

// Writes what fits at once, without ever waiting: a full pipe takes
// nothing more. Pieces of at most PIPE_BUF bytes, which a pipe takes whole
// or not at all.
size_t write_standard_output_at_signal(const char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) break;
    const size_t left = count - done;
    const size_t piece = left < PIPE_BUF ? left : PIPE_BUF;
    const ssize_t n = write(STDOUT_FILENO, bytes + done, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}
