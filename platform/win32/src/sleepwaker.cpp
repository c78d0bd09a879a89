#include "win32/sleepwaker.h"

#include "clock/clock.h"
#include "desktop_internal.h"

namespace wwin {

using winternal::Guard;
using winternal::TheDesktop;

// The thread sleeps on the desktop's condition until the owner registers a timed wait (which wakes
// it), then moves the clock a millisecond at a time while that wait lasts: no turn is taken while the
// owner waits for anything else.
SleepWaker::SleepWaker()
    : owner_(GetCurrentThreadId()), thread_([this] {
        Guard guard(TheDesktop().lock);
        for (;;) {
          TheDesktop().changed.wait(guard, [this] { return stop_ || winternal::TimedWaitsOf(owner_) > 0; });
          if (stop_) return;
          guard.unlock();
          // An advance returns after the waits that came due have ended, so none is passed over.
          sysclock::AdvanceMs(1);
          guard.lock();
        }
      }) {}

SleepWaker::~SleepWaker() {
  {
    Guard guard(TheDesktop().lock);
    stop_ = true;
  }
  TheDesktop().changed.notify_all();
  thread_.join();
}

}  // namespace wwin
