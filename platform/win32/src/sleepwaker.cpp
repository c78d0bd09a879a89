#include "win32/sleepwaker.h"

#include "clock/clock.h"
#include "desktop_internal.h"

namespace wwin {

using winternal::Guard;
using winternal::TheDesktop;

// The thread sleeps until a thread begins a timed wait (only that wakes it, not the layer's other
// changes), then moves the clock a millisecond at a time while its owner's timed wait lasts: it takes
// no turn while the owner waits for anything else or runs.
SleepWaker::SleepWaker()
    : owner_(GetCurrentThreadId()), thread_([this] {
        Guard guard(TheDesktop().lock);
        for (;;) {
          TheDesktop().timedWaitBegun.wait(guard, [this] { return stop_ || winternal::TimedWaitsOf(owner_) > 0; });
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
  TheDesktop().timedWaitBegun.notify_all();
  thread_.join();
}

}  // namespace wwin
