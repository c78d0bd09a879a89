#include "clock/clock.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kMaxHooks = 8;

// Reading the time orders nothing between threads (as a read of the system clock does not): the
// readings are relaxed, so a race check does not see a thread that looked at the clock as ordered
// after the one that moved it.
std::atomic<sysclock::Mode> g_mode{sysclock::Mode::Real};
std::atomic<std::int64_t> g_manualNow{0};
std::atomic<std::int64_t> g_realOffset{0};

// Fixed slots filled once each at a layer's start; constant-initialised, so a layer may add its hook
// from a static initialiser.
template <typename Hook>
struct HookSlots {
  std::array<std::atomic<Hook>, kMaxHooks> slots{};

  void Add(Hook hook) {
    for (auto& slot : slots) {
      Hook expected = nullptr;
      if (slot.compare_exchange_strong(expected, hook, std::memory_order_acq_rel) || expected == hook) return;
    }
    std::fprintf(stderr, "sysclock: more than %zu hooks\n", kMaxHooks);
    std::abort();
  }

  template <typename Arg>
  void Run(Arg arg) const {
    for (const auto& slot : slots) {
      const Hook hook = slot.load(std::memory_order_acquire);
      if (hook == nullptr) return;
      hook(arg);
    }
  }
};

HookSlots<sysclock::TickHook> g_tickHooks;
HookSlots<sysclock::ModeHook> g_modeHooks;

// The host clock at the first reading. Relaxed, not a function-local static: a static's guarded
// initialisation would order every later reader after the first one.
std::atomic<std::int64_t> g_hostStart{0};

std::int64_t RealNow() {
  const std::int64_t host =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  std::int64_t start = g_hostStart.load(std::memory_order_relaxed);
  if (start == 0) {
    g_hostStart.compare_exchange_strong(start, host, std::memory_order_relaxed);
    start = g_hostStart.load(std::memory_order_relaxed);
  }
  return (host - start) / 100;
}

}  // namespace

namespace sysclock {

void SetMode(Mode mode) {
  // Continue from the current reading so time never runs backwards across a switch.
  const std::int64_t now = Now();
  if (mode == Mode::Manual) g_manualNow = now;
  else g_realOffset = now - RealNow();
  g_mode = mode;
  g_modeHooks.Run(mode);
}

Mode GetMode() { return g_mode.load(std::memory_order_relaxed); }

std::int64_t Now() {
  return GetMode() == Mode::Manual ? g_manualNow.load(std::memory_order_relaxed)
                                   : RealNow() + g_realOffset.load(std::memory_order_relaxed);
}

void Advance(std::int64_t ticks) {
  if (ticks < 0) return;
  if (GetMode() == Mode::Manual) g_manualNow.fetch_add(ticks, std::memory_order_relaxed);
  else g_realOffset.fetch_add(ticks, std::memory_order_relaxed);
  g_tickHooks.Run(Now());
}

void AdvanceMs(std::int64_t ms) { Advance(ms * kTicksPerMs); }

void AddTickHook(TickHook hook) { g_tickHooks.Add(hook); }
void AddModeHook(ModeHook hook) { g_modeHooks.Add(hook); }

}  // namespace sysclock
