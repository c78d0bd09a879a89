/*
 * Runs the calling thread's queued messages for tests: Advance moves sysclock forward in steps and
 * pumps after each, while PumpUntil polls a condition against real time.
 */
#include "uitest/Pump.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "clock/clock.h"
#include "mfc/afxwnd.h"

namespace uitest {

void Pump() {
  MSG m;
  while (!AfxModalLoopEnded() && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) AfxTranslateAndDispatch(&m);
}

// The step must be above zero, or the loop makes no progress. The last one is shortened to fit: 25
// ms by 10 goes 10, 10, 5.
void Advance(int ms, int step) {
  Pump();
  for (int done = 0; done < ms;) {
    const int now = std::min(step, ms - done);
    sysclock::AdvanceMs(now);
    done += now;
    Pump();
  }
}

// False means that ten real seconds passed first; moving sysclock does not shorten that wait.
bool PumpUntil(const std::function<bool()>& done) {
  constexpr auto kPatience = std::chrono::seconds(10);
  constexpr auto kPoll = std::chrono::milliseconds(2);
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

}  // namespace uitest
