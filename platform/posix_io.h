// Small POSIX helpers that the platform layer shares.
#ifndef RAVELO_PLATFORM_POSIX_IO_H_
#define RAVELO_PLATFORM_POSIX_IO_H_

#include <cstddef>
#include <cstdint>

// Writes all count bytes to fd, retrying short and interrupted writes.
// Calls nothing but write(2), so signal handlers may use it. Returns false
// when a write fails.
bool write_all(int fd, const void* bytes, size_t count);

// Milliseconds of the monotonic clock, for deadlines.
int64_t monotonic_ms();

#endif  // RAVELO_PLATFORM_POSIX_IO_H_
