/*
 * Loops over write(2), reads the monotonic clock, and formats text into a stack buffer or, when
 * that is too small, a heap block freed once send returns.
 */
#include "platform/io_helpers.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool write_all(int fd, const void* bytes, size_t count, size_t* written) {
  const char* at = static_cast<const char*>(bytes);
  size_t done = 0;
  bool ok = true;
  while (done < count) {
    ssize_t n = ::write(fd, at + done, count - done);
    // The signal came before any byte was written, so the same range is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return ok;
}

int64_t monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void format_text(TextSink send, void* context, const char* format, va_list args) {
  char local[512];
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs a copy taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  // n leaves out the ending zero: 511 characters fit in local, 512 take a block.
  if (n >= 0 && static_cast<size_t>(n) < sizeof local) {
    send(context, local, static_cast<size_t>(n));
  } else if (n >= 0) {
    char* large = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (large != nullptr) {
      std::vsnprintf(large, static_cast<size_t>(n) + 1, format, again);
      send(context, large, static_cast<size_t>(n));
      std::free(large);
    }
  }
  va_end(again);
}
