// The standard streams and the arguments on POSIX.
#include "platform/program.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
bool g_standard_output_closed = false;
}  // namespace

void open_standard_descriptors() {
  // One poll looks at all three: a closed descriptor comes back POLLNVAL.
  struct pollfd fds[3] = {{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  const bool polled = poll(fds, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    const bool closed = polled ? (fds[fd].revents & POLLNVAL) != 0 : fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    if (!closed) continue;
    if (fd == STDOUT_FILENO) g_standard_output_closed = true;
    // The lower descriptors are open by now, so open gives this one.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) std::_Exit(1);
  }
}

bool standard_output_was_closed() { return g_standard_output_closed; }

// The arguments are the bytes the caller passed, whatever their encoding.
void use_utf8_arguments(int*, char***) {}

// POSIX streams have no text mode.
void use_binary_standard_streams() {}

bool shows_escape_colors(int fd) { return isatty(fd) == 1; }
