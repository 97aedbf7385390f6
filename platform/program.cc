// Ending the program, and its standard output; the standard streams'
// set-up is the system's (posix/ and windows/standard_streams.cc).
#include "platform/program.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/io_helpers.h"

namespace {

constexpr int kMaxHooks = 8;
ExitHook g_hooks[kMaxHooks];
int g_hook_count = 0;

}  // namespace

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

namespace {

// The one rule for a program's product: standard output that was closed at
// the start cannot take it, as the closed descriptor could not.
bool refuse_closed_standard_output() {
  if (!standard_output_was_closed()) return false;
  errno = EBADF;
  return true;
}

}  // namespace

bool print_to_standard_output(const char* format, ...) {
  if (refuse_closed_standard_output()) return false;
  bool written = false;
  va_list args;
  va_start(args, format);
  format_text([](void* context, const char* text, size_t count) {
                *static_cast<bool*>(context) = write_all(1, text, count);
              },
              &written, format, args);
  va_end(args);
  return written;
}

bool flush_standard_output() {
  const bool earlier_failure = std::ferror(stdout) != 0;
  if (std::fflush(stdout) != 0 || earlier_failure) return false;
  return !refuse_closed_standard_output();
}
