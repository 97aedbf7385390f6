#include "platform/console_output.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// Writes what fits at once, without ever waiting: a full pipe takes
// nothing more. Pieces of at most PIPE_BUF bytes, which a pipe takes whole
// or not at all.
void write_standard_output_at_signal(const char* bytes, size_t count) {
  while (count > 0) {
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0) return;
    const size_t piece = count < PIPE_BUF ? count : PIPE_BUF;
    const ssize_t n = write(STDOUT_FILENO, bytes, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}
