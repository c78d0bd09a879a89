#include "kernel/clock.h"

#include <atomic>
#include <chrono>

#include "kernel/dispatcher.h"

namespace {

constexpr ULONG kTimeIncrement = 156250;  // 15.625 ms in 100 ns units, the usual clock tick

// Reading the time orders nothing between threads (as a read of the system clock does not): the
// readings are relaxed, so the race check does not see a thread that looked at the clock as ordered
// after the one that moved it.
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

Mode GetMode() { return g_mode.load(std::memory_order_relaxed); }

LONGLONG Now() {
  return GetMode() == Mode::Manual ? g_manualNow.load(std::memory_order_relaxed)
                                   : RealNow() + g_realOffset.load(std::memory_order_relaxed);
}

void Advance(LONGLONG hundredNs) {
  if (hundredNs < 0) return;
  if (GetMode() == Mode::Manual) g_manualNow.fetch_add(hundredNs, std::memory_order_relaxed);
  else g_realOffset.fetch_add(hundredNs, std::memory_order_relaxed);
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

void KeQuerySystemTime(LARGE_INTEGER* time) { time->QuadPart = kclock::Now(); }

ULONGLONG KeQueryInterruptTime() { return static_cast<ULONGLONG>(kclock::Now()); }

ULONG KeQueryTimeIncrement() { return kTimeIncrement; }
