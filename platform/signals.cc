// The hook table, the same for both systems: registering a hook, and
// running the hooks of an event from the system's handler.
#include "platform/signals.h"

#include <atomic>

#include "platform/signals_os.h"

namespace {

struct HookEntry {
  SignalHook hook;
  std::atomic<uint8_t> events;
};
HookEntry g_hooks[kSignalHookMax];
std::atomic<int> g_hook_count{0};

}  // namespace

// A handler that runs meanwhile (interrupting this, or on Windows on a
// thread of its own) sees the table as before or as after: the new entry
// is complete before the count that takes it in, and a known hook's events
// change in one store. So registering needs no blocking.
SignalsResult signals_add_hook(SignalHook hook, uint8_t events) {
  if (hook == nullptr || events == 0) return kSignalsFailed;
  signals_start();
  const int count = g_hook_count.load(std::memory_order_relaxed);
  int i = 0;
  while (i < count && g_hooks[i].hook != hook) ++i;
  if (i < count) {
    g_hooks[i].events.fetch_or(events, std::memory_order_relaxed);
  } else if (count == kSignalHookMax) {
    return kSignalsFailed;
  } else {
    g_hooks[i].hook = hook;
    g_hooks[i].events.store(events, std::memory_order_relaxed);
    g_hook_count.store(count + 1, std::memory_order_release);
  }
  install_signal_handlers();
  return kSignalsOk;
}

void run_signal_hooks(uint8_t event) {
  for (int i = g_hook_count.load(std::memory_order_acquire); i > 0; --i) {
    const HookEntry& entry = g_hooks[i - 1];
    if (entry.events.load(std::memory_order_relaxed) & event) entry.hook();
  }
}
