#pragma once
// The one clock behind the performance counter, system time, delays, waits and (later) timers.
// Tests run it by hand; tools run it in real time.

#include "kernel/ntdef.h"

// 100 ns units since the clock started.
LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency);

namespace kclock {

constexpr LONGLONG kPerformanceFrequency = 10'000'000;  // counts per second (100 ns)

enum class Mode {
  Real,    // follows the host's monotonic clock
  Manual,  // moves only when Advance is called; timed waits sleep until then
};

void SetMode(Mode mode);
Mode GetMode();
// Current time in 100 ns units.
LONGLONG Now();
// Manual mode: moves the clock forward and wakes waiters and timers whose time has come.
void Advance(LONGLONG hundredNs);
void AdvanceMs(LONGLONG ms);

// Layers with time-driven work (timers) register to run when the clock moves in manual mode.
using TickHook = void (*)(LONGLONG now);
void SetTickHook(TickHook hook);

}  // namespace kclock
