#include "platform/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/posix_io.h"

namespace {

constexpr int kMaxHooks = 8;
ExitHook g_hooks[kMaxHooks];
int g_hook_count = 0;

}  // namespace

void open_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open gives this one.
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) std::_Exit(1);
  }
}

// The arguments are the bytes the caller passed, whatever their encoding.
void use_utf8_arguments(int*, char***) {}

// POSIX streams have no text mode.
void use_binary_standard_streams() {}

bool shows_escape_colors(int fd) { return isatty(fd) == 1; }

ExitHookResult at_program_exit(ExitHook hook) {
  if (g_hook_count == kMaxHooks) return kExitHookTableFull;
  g_hooks[g_hook_count++] = hook;
  return kExitHookAdded;
}

void run_exit_hooks() {
  // Taking each hook off the table before it runs means a hook that ends
  // the program again (or a signal during clean-up) never runs it twice.
  while (g_hook_count > 0) {
    ExitHook hook = g_hooks[--g_hook_count];
    hook();
  }
}

void exit_program(int status) {
  run_exit_hooks();
  std::fflush(nullptr);
  std::_Exit(status & 0xFF);
}

bool print_to_standard_output(const char* format, ...) {
  bool written = false;
  va_list args;
  va_start(args, format);
  format_text([](void* context, const char* text, size_t count) {
                *static_cast<bool*>(context) = write_all(STDOUT_FILENO, text, count);
              },
              &written, format, args);
  va_end(args);
  return written;
}
