#pragma once
// The kernel's view of the shared clock (platform/clock): the performance counter, system time,
// delays, waits and timers all read it. Tests run it by hand; tools run it in real time.

#include "clock/clock.h"
#include "kernel/ntdef.h"

// 100 ns units since the clock started.
LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency);

namespace kclock {

constexpr LONGLONG kPerformanceFrequency = sysclock::kTicksPerSecond;  // counts per second (100 ns)

using Mode = sysclock::Mode;  // Real: the host's monotonic clock; Manual: moves only by Advance

using sysclock::GetMode;
using sysclock::SetMode;
// Current time in 100 ns units.
using sysclock::Now;
// Manual mode: moves the clock forward and wakes waiters and timers whose time has come.
using sysclock::Advance;
using sysclock::AdvanceMs;

// The kernel's timers run when the clock moves (before the kernel's waiters are woken).
using TickHook = void (*)(LONGLONG now);
void SetTickHook(TickHook hook);

}  // namespace kclock
