// Between the signals module's shared part (signals.cc: the hook table)
// and the system's own (posix/ and windows/signals.cc).
#ifndef RAVELO_PLATFORM_SIGNALS_OS_H_
#define RAVELO_PLATFORM_SIGNALS_OS_H_

#include <cstdint>

// Runs the hooks registered for event, last registered first. Called by
// the system's handler; async-signal-safe.
void run_signal_hooks(uint8_t event);

// Called with every hook registered: installs the handlers, the first
// time, on POSIX; on Windows the console control handler is in from the
// start.
void install_signal_handlers();

#endif  // RAVELO_PLATFORM_SIGNALS_OS_H_
