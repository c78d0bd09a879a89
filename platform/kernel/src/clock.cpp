#include "kernel/clock.h"

#include <atomic>
#include <chrono>

#include "kernel/dispatcher.h"

namespace {


std::atomic<kclock::Mode> g_mode{kclock::Mode::Real};
std::atomic<LONGLONG> g_manualNow{0};
std::atomic<LONGLONG> g_realOffset{0};
std::atomic<kclock::TickHook> g_tickHook{nullptr};

LONGLONG RealNow() {
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

}  // namespace

namespace kclock {

void SetMode(Mode mode) {
  // Continue from the current reading so time never runs backwards across a switch.
  const LONGLONG now = Now();
  if (mode == Mode::Manual) g_manualNow = now;
  else g_realOffset = now - RealNow();
  g_mode = mode;
  KiWakeWaiters();
}

Mode GetMode() { return g_mode.load(); }

LONGLONG Now() {
  return g_mode.load() == Mode::Manual ? g_manualNow.load() : RealNow() + g_realOffset.load();
}

void Advance(LONGLONG hundredNs) {
  if (hundredNs < 0) return;
  if (g_mode.load() == Mode::Manual) g_manualNow += hundredNs;
  else g_realOffset += hundredNs;
  if (TickHook hook = g_tickHook.load()) hook(Now());
  KiWakeWaiters();
}

void AdvanceMs(LONGLONG ms) { Advance(ms * 10'000); }

void SetTickHook(TickHook hook) { g_tickHook = hook; }

}  // namespace kclock

LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency) {
  if (frequency != nullptr) frequency->QuadPart = kclock::kPerformanceFrequency;
  LARGE_INTEGER now;
  now.QuadPart = kclock::Now();
  return now;
}
