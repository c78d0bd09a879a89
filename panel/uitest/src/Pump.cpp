#include "uitest/Pump.h"

#include <algorithm>

#include "clock/clock.h"
#include "mfc/afxwnd.h"

namespace uitest {

void Pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) AfxTranslateAndDispatch(&m);
}

void Advance(int ms, int step) {
  Pump();
  for (int done = 0; done < ms;) {
    const int now = std::min(step, ms - done);
    sysclock::AdvanceMs(now);
    done += now;
    Pump();
  }
}

}  // namespace uitest
