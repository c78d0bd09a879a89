#pragma once
// The one injectable clock of the stand-in layers. The kernel (performance counter, waits, timers) and
// the window layer (window and multimedia timers, tick counts, waits) both run on it. Tests move it by
// hand; tools run it in real time.

#include <cstdint>

namespace sysclock {

// 100 ns units.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerMs = 10'000;

enum class Mode {
  Real,    // follows the host's monotonic clock
  Manual,  // moves only when Advance is called; timed waits sleep until then
};

void SetMode(Mode mode);
Mode GetMode();
// Current time in 100 ns units since the clock started.
std::int64_t Now();
// Moves the clock forward (negative amounts are ignored) and then runs every tick hook, in the order
// they were added. A layer's hook returns only after what came due by then has been served (timers
// fired, timed waits ended), so its effects are visible when Advance returns.
void Advance(std::int64_t ticks);
void AdvanceMs(std::int64_t ms);

// Layers with time-driven work add one hook each (adding the same hook again does nothing).
using TickHook = void (*)(std::int64_t now);
using ModeHook = void (*)(Mode mode);
void AddTickHook(TickHook hook);
// Runs after every SetMode, so that waiters see the new mode.
void AddModeHook(ModeHook hook);

}  // namespace sysclock
