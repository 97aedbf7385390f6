// What both systems' terminal layers share: the enter and leave strings,
// and the start of a wait.
#include "platform/terminal.h"

#include <cstring>

#include "platform/io_helpers.h"
#include "platform/signals.h"
#include "platform/terminal_os.h"

namespace {

// Raw bytes with a separate length and no terminating NUL, so a string may fill all
// kTerminalStringMax bytes.
char g_enter[kTerminalStringMax];
size_t g_enter_length = 0;
char g_leave[kTerminalStringMax];
size_t g_leave_length = 0;
int g_wake_fd = -1;

}  // namespace

TerminalResult terminal_set_strings(const char* enter, size_t enter_length, const char* leave,
                                    size_t leave_length) {
  // Both lengths are checked before either copy, so a refused call leaves the old pair intact.
  if (enter_length > kTerminalStringMax || leave_length > kTerminalStringMax) return kTerminalFailed;
  // Before raw mode is first entered no hook reads the strings, and they
  // need no blocking.
  const bool in_use = terminal_strings_in_use();
  // A hook running between a copy and its length update would write new bytes cut to the old
  // length.
  if (in_use) signals_block();
  // With length 0 the pointer may be null, which memcpy does not allow even for no bytes.
  if (enter_length > 0) std::memcpy(g_enter, enter, enter_length);
  g_enter_length = enter_length;
  if (leave_length > 0) std::memcpy(g_leave, leave, leave_length);
  g_leave_length = leave_length;
  if (in_use) signals_unblock();
  return kTerminalOk;
}

void write_enter_string(int fd) { write_all(fd, g_enter, g_enter_length); }

void write_leave_string(int fd) { write_all(fd, g_leave, g_leave_length); }

void terminal_wake_on(int fd) { g_wake_fd = fd; }

int wait_wake_descriptor() { return g_wake_fd; }

TerminalResult terminal_wait_input(uint8_t* buffer, size_t capacity, int32_t timeout_ms,
                                   TerminalWait* result) {
  // Cleared before the capacity check, so a refused call also leaves an empty result.
  result->byte_count = 0;
  result->events = 0;
  result->end_of_input = false;
  if (capacity == 0) return kTerminalFailed;
  // A fixed end time lets a wait resume without starting its timeout again; -1 stands for no
  // limit.
  const int64_t deadline = timeout_ms >= 0 ? monotonic_ms() + timeout_ms : -1;
  return wait_terminal_input(buffer, capacity, deadline, result);
}

TerminalResult terminal_wait_keys(KeyCode* keys, size_t capacity, int32_t timeout_ms, TerminalWait* result) {
  result->byte_count = 0;
  result->events = 0;
  result->end_of_input = false;
  if (capacity == 0) return kTerminalFailed;
  const int64_t deadline = timeout_ms >= 0 ? monotonic_ms() + timeout_ms : -1;
  return wait_terminal_keys(keys, capacity, deadline, result);
}

// Milliseconds until deadline: for 5000, 200 at time 4800 and 0 from 5000 on. An overdue deadline
// must not come out negative, since -1 means no limit.
int32_t time_left(int64_t deadline) {
  if (deadline < 0) return -1;
  const int64_t left = deadline - monotonic_ms();
  return left > 0 ? static_cast<int32_t>(left) : 0;
}
