// The terminal's enter and leave strings, kept here for both systems'
// terminal layers.
#include "platform/terminal.h"

#include <cstring>

#include "platform/io_helpers.h"
#include "platform/signals.h"
#include "platform/terminal_os.h"

namespace {

char g_enter[kTerminalStringMax];
size_t g_enter_length = 0;
char g_leave[kTerminalStringMax];
size_t g_leave_length = 0;

}  // namespace

TerminalResult terminal_set_strings(const char* enter, size_t enter_length, const char* leave,
                                    size_t leave_length) {
  if (enter_length > kTerminalStringMax || leave_length > kTerminalStringMax) return kTerminalFailed;
  // Before raw mode is first entered no hook reads the strings, and they
  // need no blocking.
  const bool in_use = terminal_strings_in_use();
  if (in_use) signals_block();
  if (enter_length > 0) std::memcpy(g_enter, enter, enter_length);
  g_enter_length = enter_length;
  if (leave_length > 0) std::memcpy(g_leave, leave, leave_length);
  g_leave_length = leave_length;
  if (in_use) signals_unblock();
  return kTerminalOk;
}

void write_enter_string(int fd) { write_all(fd, g_enter, g_enter_length); }

void write_leave_string(int fd) { write_all(fd, g_leave, g_leave_length); }
