#include "platform/console_output.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace {
bool g_never_waits = false;
}  // namespace

// One fstat tells most outputs apart; only a character device that is not
// a memory device (major 1: /dev/null, /dev/zero...) may be a terminal.
bool standard_output_is_terminal() {
  struct stat st;
  if (fstat(STDOUT_FILENO, &st) != 0) return false;
  const bool memory_device = S_ISCHR(st.st_mode) && major(st.st_rdev) == 1;
  g_never_waits = S_ISREG(st.st_mode) || memory_device;
  if (!S_ISCHR(st.st_mode) || memory_device) return false;
  return isatty(STDOUT_FILENO) == 1;
}

bool standard_output_never_waits() { return g_never_waits; }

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
