#pragma once
// The auto-repeat of the slider's page steps and of the repeat button: a periodic multimedia timer
// that waits for the first repeat (phase 1), is replaced by one of the repeat period on its own
// thread (phase 2) and posts a message to the window for every repeat, so that the work happens on
// the user-interface thread.
//
// The timer's id and phase live under one lock. Stopping takes the id under the lock and kills the
// timer after releasing it (timeKillEvent waits for a running tick), so a tick that waited for the
// lock finds it was stopped or replaced and does nothing; a stopped timer never ticks again. Each
// posted message carries the timer id in lParam: `IsCurrent` drops one posted by a timer that has
// been stopped since, so nothing is done after a release.

#include <mutex>

#include "win32/sync.h"
#include "win32/window.h"

constexpr int kRepeatIdle = 0;
constexpr int kRepeatWaiting = 1;
constexpr int kRepeatRunning = 2;

class CRepeatTimer {
 public:
  // `callback` gets `user` in its user value and starts with a `Tick`.
  CRepeatTimer(LPTIMECALLBACK callback, DWORD_PTR user) : callback_(callback), user_(user) {}
  // Stops the timer (waits for a running tick).
  ~CRepeatTimer() { Stop(); }
  CRepeatTimer(const CRepeatTimer&) = delete;
  CRepeatTimer& operator=(const CRepeatTimer&) = delete;

  // Stops a running timer, then starts one of `periodMs` in phase 1 whose ticks post `message` with
  // `wParam` to `window`.
  void Start(UINT periodMs, HWND window, UINT message, WPARAM wParam);
  // Kills the timer (waiting for a tick of it that runs on another thread); phase 0.
  void Stop();
  // Whether a message posted with lParam `id` comes from the timer running now.
  bool IsCurrent(LPARAM id) const;
  // Whether the timer went into phase 2 since it was started.
  bool Repeated() const;

  int Phase() const;
  void SetPhase(int phase);
  UINT Id() const;
  void SetId(UINT id);

  // Held by a timer callback for its whole run: the lock, and whether the tick is the running timer's.
  class Tick {
   public:
    Tick(CRepeatTimer& timer, UINT id);
    explicit operator bool() const { return current_; }
    int Phase() const { return timer_.phase_; }
    // Phase 1 to 2: the timer replaced by one of `periodMs` (only while still in phase 1).
    void Switch(UINT periodMs);
    // Posts the message with the running timer's id.
    void Post();
    // Kills the timer from its own tick.
    void Stop();

   private:
    CRepeatTimer& timer_;
    std::lock_guard<std::mutex> guard_;
    bool current_;
  };

 private:
  LPTIMECALLBACK callback_;
  DWORD_PTR user_;
  mutable std::mutex lock_;
  UINT id_ = 0;
  int phase_ = kRepeatIdle;
  bool repeated_ = false;
  HWND window_ = nullptr;
  UINT message_ = 0;
  WPARAM wParam_ = 0;
};

// The keyboard repeat settings, held to their ranges: delay 0..3, speed 0..31.
UINT KeyboardDelaySetting();
UINT KeyboardSpeedSetting();
