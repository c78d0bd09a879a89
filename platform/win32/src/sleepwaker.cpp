#include "win32/sleepwaker.h"

#include "clock/clock.h"
#include "win32/desktop.h"

namespace wwin {

SleepWaker::SleepWaker()
    : owner_(GetCurrentThreadId()), thread_([this] {
        while (!stop_.load()) {
          // An advance returns after the waits that came due have ended, so none is passed over.
          if (TimedWaitsOf(owner_) > 0) sysclock::AdvanceMs(1);
          else std::this_thread::yield();
        }
      }) {}

SleepWaker::~SleepWaker() {
  stop_ = true;
  thread_.join();
}

}  // namespace wwin
