#pragma once
// The shown panels of a window under test settled as the main window settles them
// (framework/ShownValues.h): every settle the program asks for after its writes is posted to a hidden
// window of the thread that made this object, so the thread's next pump of its queue settles them, and
// every kChangeCheckMs of the clock the window runs the change check. Writes made before it was made
// are settled at its first pump. Dropped before the device-access object goes.
//
// The thread that made it only.

#include "win32/types.h"

class IHandler;

class CSettleByMessage {
 public:
  // The main window's change-check period.
  static constexpr UINT kChangeCheckMs = 500;

  // The change check that follows another program's change the library reported.
  static void CheckOutsideChange();
  // Whether one of the values the handler's panel shows (as its last refresh read them) reads otherwise
  // now: what that change check refreshes.
  static bool ShowsOutsideChange(IHandler& handler);

  CSettleByMessage();
  ~CSettleByMessage();
  CSettleByMessage(const CSettleByMessage&) = delete;
  CSettleByMessage& operator=(const CSettleByMessage&) = delete;

 private:
  HWND m_Window;
};
