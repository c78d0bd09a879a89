#pragma once
// The shown panels of a window under test settled as the main window settles them
// (framework/ShownValues.h): every settle the program asks for after its writes is posted to a hidden
// window of the thread that made this object, so the thread's next pump of its queue settles them, and
// the writes a gesture held back are settled at the window's change check, every kChangeCheckMs of the
// clock once the gesture has ended. Made before the program writes (a settle asked for before it was
// made is answered at its first pump), dropped before the device-access object goes.
//
// The thread that made it only.

#include "win32/types.h"

class CSettleByMessage {
 public:
  // The main window's change-check period.
  static constexpr UINT kChangeCheckMs = 500;

  CSettleByMessage();
  ~CSettleByMessage();
  CSettleByMessage(const CSettleByMessage&) = delete;
  CSettleByMessage& operator=(const CSettleByMessage&) = delete;

 private:
  HWND m_Window;
};
