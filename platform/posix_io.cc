/*
 * Loops over write(2) until a buffer is out, and reads a clock; neither keeps state.
 */
#include "platform/posix_io.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

bool write_all(int fd, const void* bytes, size_t count) {
  const char* at = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = ::write(fd, at, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Earlier bytes may already be out; the caller cannot tell how many.
      return false;
    }
    at += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

int64_t monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Rounds down: 2 s and 1999999 ns give 2001.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
