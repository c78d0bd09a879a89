// The auto-repeat timer: start, stop and the two phases under one lock.

#include "skin/RepeatTimer.h"

#include <algorithm>
#include <utility>

namespace {

constexpr DWORD kMaxKeyboardDelay = 3;
constexpr DWORD kMaxKeyboardSpeed = 31;

// A failed query gives 0, and a larger value is cut to the maximum: a delay of 5 comes back as 3.
UINT Setting(UINT action, DWORD maximum) {
  DWORD value = 0;
  if (!::SystemParametersInfoW(action, 0, &value, 0)) return 0;
  return std::min(value, maximum);
}

}  // namespace

UINT KeyboardDelaySetting() { return Setting(SPI_GETKEYBOARDDELAY, kMaxKeyboardDelay); }
UINT KeyboardSpeedSetting() { return Setting(SPI_GETKEYBOARDSPEED, kMaxKeyboardSpeed); }

void CRepeatTimer::Start(UINT periodMs, HWND window, UINT message, WPARAM wParam) {
  // Stop comes before the guard because it takes the same lock_, and one thread must not lock a
  // std::mutex twice.
  Stop();
  std::lock_guard<std::mutex> guard(lock_);
  window_ = window;
  message_ = message;
  wParam_ = wParam;
  repeated_ = false;
  // The lock is held while the timer starts, so a Tick built by a very early callback waits until
  // id_ and phase_ are set.
  id_ = ::timeSetEvent(periodMs, 0, callback_, user_, TIME_PERIODIC);
  phase_ = id_ != 0 ? kRepeatWaiting : kRepeatIdle;
}

void CRepeatTimer::Stop() {
  UINT id;
  {
    std::lock_guard<std::mutex> guard(lock_);
    id = std::exchange(id_, 0u);
    phase_ = kRepeatIdle;
  }
  // Killed only after the lock is released: a running callback may be waiting for lock_ in a Tick,
  // and waiting for it here would block both.
  if (id != 0) ::timeKillEvent(id);
}

bool CRepeatTimer::IsCurrent(LPARAM id) const {
  std::lock_guard<std::mutex> guard(lock_);
  // Post sends the id as its LPARAM, so a message left in the queue by a stopped or replaced timer
  // no longer matches.
  return id_ != 0 && static_cast<LPARAM>(id_) == id;
}

bool CRepeatTimer::Repeated() const {
  std::lock_guard<std::mutex> guard(lock_);
  return repeated_;
}

int CRepeatTimer::Phase() const {
  std::lock_guard<std::mutex> guard(lock_);
  return phase_;
}

void CRepeatTimer::SetPhase(int phase) {
  std::lock_guard<std::mutex> guard(lock_);
  phase_ = phase;
}

UINT CRepeatTimer::Id() const {
  std::lock_guard<std::mutex> guard(lock_);
  return id_;
}

void CRepeatTimer::SetId(UINT id) {
  std::lock_guard<std::mutex> guard(lock_);
  id_ = id;
}

// Holds lock_ for its whole life, so Start and Stop on another thread wait and current_ cannot go
// stale between Switch and Post.
CRepeatTimer::Tick::Tick(CRepeatTimer& timer, UINT id)
    : timer_(timer), guard_(timer.lock_), current_(timer.id_ != 0 && timer.id_ == id) {}

void CRepeatTimer::Tick::Switch(UINT periodMs) {
  if (!current_ || timer_.phase_ != kRepeatWaiting) return;
  ::timeKillEvent(timer_.id_);  // on the timer's own thread: no wait
  timer_.id_ = ::timeSetEvent(periodMs, 0, timer_.callback_, timer_.user_, TIME_PERIODIC);
  timer_.phase_ = timer_.id_ != 0 ? kRepeatRunning : kRepeatIdle;
  timer_.repeated_ = true;
  current_ = timer_.id_ != 0;
}

void CRepeatTimer::Tick::Post() {
  if (current_) ::PostMessageW(timer_.window_, timer_.message_, timer_.wParam_, static_cast<LPARAM>(timer_.id_));
}

void CRepeatTimer::Tick::Stop() {
  if (!current_) return;
  ::timeKillEvent(std::exchange(timer_.id_, 0u));
  timer_.phase_ = kRepeatIdle;
  current_ = false;
}
