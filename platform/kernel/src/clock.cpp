#include "kernel/clock.h"

#include <atomic>

#include "internal.h"
#include "kernel/dispatcher.h"

namespace {

std::atomic<kclock::TickHook> g_timerHook{nullptr};

// After the clock moved: the timers first (they return after their DPCs ran), then every waiter
// looks at the time again.
void OnTick(std::int64_t now) {
  if (kclock::TickHook hook = g_timerHook.load()) hook(now);
  KiWakeWaiters();
}

void OnMode(sysclock::Mode) { KiWakeWaiters(); }

}  // namespace

namespace kinternal {
void AddClockHooks() {
  sysclock::AddTickHook(&OnTick);
  sysclock::AddModeHook(&OnMode);
}
}  // namespace kinternal

namespace kclock {
void SetTickHook(TickHook hook) { g_timerHook = hook; }
}  // namespace kclock

LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency) {
  if (frequency != nullptr) frequency->QuadPart = kclock::kPerformanceFrequency;
  LARGE_INTEGER now;
  now.QuadPart = kclock::Now();
  return now;
}
