// Small helpers that both systems' platform code shares, on what the C
// library gives each (write(2), clock_gettime, vsnprintf): writing all of
// a buffer, the monotonic clock, and formatting.
#ifndef RAVELO_PLATFORM_IO_HELPERS_H_
#define RAVELO_PLATFORM_IO_HELPERS_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// Writes all count bytes to fd, retrying short and interrupted writes.
// Calls nothing but write(2), so signal handlers may use it. Returns false
// when a write fails (or writes nothing); *written, when given, receives
// the number of bytes written either way.
bool write_all(int fd, const void* bytes, size_t count, size_t* written = nullptr);

// Milliseconds of the monotonic clock, for deadlines.
int64_t monotonic_ms();

// Formats like vprintf and hands the whole text, however long, to send in
// one call: a short text from a buffer on the stack, a longer one from a
// block of its own. Nothing is sent when the format fails or no block can
// be had.
using TextSink = void (*)(void* context, const char* text, size_t count);
void format_text(TextSink send, void* context, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

#endif  // RAVELO_PLATFORM_IO_HELPERS_H_
