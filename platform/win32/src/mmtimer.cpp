// Multimedia timers: callbacks on one timer thread, due on the shared clock.

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "win32/sync.h"

namespace {

using winternal::Guard;
using winternal::TheDesktop;

constexpr UINT kMaxDelayMs = 1'000'000;

struct MmTimer {
  std::int64_t period;  // ticks; 0 for a one-shot timer
  std::int64_t due;
  LPTIMECALLBACK callback;
  DWORD_PTR user;
};

// Lock held for all of it.
struct MmState {
  std::map<UINT, MmTimer> timers;
  UINT nextId = 1;
  UINT running = 0;  // the timer whose callback runs now
  bool threadStarted = false;
};

MmState& State() {
  static auto* state = new MmState();
  return *state;
}

thread_local bool t_onTimerThread = false;

// Lock held. The earliest timer that is due at `now`, or the end.
std::map<UINT, MmTimer>::iterator DueTimer(std::int64_t now) {
  auto& timers = State().timers;
  auto best = timers.end();
  for (auto it = timers.begin(); it != timers.end(); ++it)
    if (it->second.due <= now && (best == timers.end() || it->second.due < best->second.due)) best = it;
  return best;
}

std::int64_t EarliestDue() {
  std::int64_t earliest = -1;
  for (const auto& [id, t] : State().timers)
    if (earliest < 0 || t.due < earliest) earliest = t.due;
  return earliest;
}

void RunTimerThread() {
  t_onTimerThread = true;
  Guard guard(TheDesktop().lock);
  MmState& s = State();
  for (;;) {
    const std::int64_t now = sysclock::Now();
    auto it = DueTimer(now);
    if (it == s.timers.end()) {
      // Asleep until the earliest timer is due in real time; on the manual clock, and with no timer,
      // until woken: a new timer, the manual clock moving and a change of mode wake every waiter.
      const std::int64_t earliest = EarliestDue();
      if (earliest >= 0 && sysclock::GetMode() == sysclock::Mode::Real)
        TheDesktop().changed.wait_for(guard, std::chrono::nanoseconds((earliest - now) * 100));
      else
        TheDesktop().changed.wait(guard);
      continue;
    }
    const UINT id = it->first;
    const MmTimer timer = it->second;
    if (timer.period == 0) {
      s.timers.erase(it);
    } else {
      it->second.due += timer.period;
      if (it->second.due <= now) it->second.due = now + timer.period;  // missed periods are not made up
    }
    s.running = id;
    guard.unlock();
    timer.callback(id, 0, timer.user, 0, 0);
    guard.lock();
    s.running = 0;
    TheDesktop().changed.notify_all();
  }
}

}  // namespace

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delay == 0 || delay > kMaxDelayMs || callback == nullptr || (flags & ~TIME_PERIODIC) != 0) return 0;
  Guard guard(TheDesktop().lock);
  MmState& s = State();
  if (!s.threadStarted) {
    std::thread(RunTimerThread).detach();
    s.threadStarted = true;
  }
  const std::int64_t ticks = static_cast<std::int64_t>(delay) * sysclock::kTicksPerMs;
  const UINT id = s.nextId++;
  s.timers[id] = {(flags & TIME_PERIODIC) ? ticks : 0, sysclock::Now() + ticks, callback, user};
  TheDesktop().changed.notify_all();
  return id;
}

UINT timeKillEvent(UINT id) {
  Guard guard(TheDesktop().lock);
  MmState& s = State();
  if (s.timers.erase(id) == 0 && s.running != id) return MMSYSERR_INVALPARAM;
  if (!t_onTimerThread) TheDesktop().changed.wait(guard, [&s, id] { return s.running != id; });
  return TIMERR_NOERROR;
}

UINT timeBeginPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
UINT timeEndPeriod(UINT period) { return period == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }

namespace winternal {

void ServeMultimediaTimers(std::int64_t now) {
  if (t_onTimerThread) return;
  Guard guard(TheDesktop().lock);
  MmState& s = State();
  TheDesktop().changed.wait(guard, [&s, now] { return s.running == 0 && DueTimer(now) == s.timers.end(); });
}

long LiveMultimediaTimers() {
  Guard guard(TheDesktop().lock);
  return static_cast<long>(State().timers.size());
}

void ResetMultimediaTimers() {
  Guard guard(TheDesktop().lock);
  State().timers.clear();
  TheDesktop().changed.wait(guard, [] { return State().running == 0; });
}

}  // namespace winternal
