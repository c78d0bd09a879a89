// The auto-repeat button: the delay and rate timers and the clicks they post.

#include "skin/SkinRepeatButton.h"

// Repeats a button's click while a press is held over it. The press records the button's screen
// rectangle and starts the timer; timer ticks check the cursor against that rectangle and, after
// the first one, post a message that the message handler turns into a click. Release, mouse-out
// and destruction stop the timer.
void RepeatButtonTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* button = reinterpret_cast<CxSkinRepeatButton*>(user);
  if (button == nullptr) return;
  CRepeatTimer::Tick tick(button->m_repeat, id);
  if (!tick) return;
  POINT cursor;
  ::GetCursorPos(&cursor);
  if (!::PtInRect(&button->m_rcScreen, cursor)) {
    tick.Stop();  // moving off the button ends the repeat
    return;
  }
  if (tick.Phase() == kRepeatWaiting) {
    tick.Switch(CxSkinRepeatButton::kSlowestRepeatMs - KeyboardSpeedSetting() * CxSkinRepeatButton::kRepeatStepMs);
    return;  // no click on the tick that starts the repeat
  }
  tick.Post();
}

IMPLEMENT_DYNAMIC(CxSkinRepeatButton, CxSkinButton)

CxSkinRepeatButton::CxSkinRepeatButton() : m_repeat(&RepeatButtonTick, reinterpret_cast<DWORD_PTR>(this)) {}

CxSkinRepeatButton::~CxSkinRepeatButton() { StopRepeat(); }

BOOL CxSkinRepeatButton::IsCursorInside() {
  RECT r;
  GetClientRect(&r);
  RectToScreen(&r);
  POINT cursor;
  ::GetCursorPos(&cursor);
  return ::PtInRect(&r, cursor);
}

void CxSkinRepeatButton::OnLButtonDown(UINT flags, POINT point) {
  StopRepeat();
  if (CWnd* owner = GetOwnerWnd()) {
    // The tick reads this rectangle, so it is filled in before the timer starts.
    GetClientRect(&m_rcScreen);
    RectToScreen(&m_rcScreen);
    // Adding 1 keeps a wait of one delay step even at a keyboard setting of 0.
    m_repeat.Start((KeyboardDelaySetting() + 1) * kDelayStepMs, owner->m_hWnd, kRepeatClickMessage,
                   reinterpret_cast<WPARAM>(static_cast<CLayerWnd*>(this)));
  }
  CxSkinButton::OnLButtonDown(flags, point);
}

void CxSkinRepeatButton::OnLButtonUp(UINT flags, POINT point) {
  if (m_repeat.Repeated()) m_bClickArmed = FALSE;  // the repeat reported the clicks
  StopRepeat();
  CxSkinButton::OnLButtonUp(flags, point);
}

void CxSkinRepeatButton::OnMouseOut(UINT flags, POINT point) {
  StopRepeat();
  CxSkinButton::OnMouseOut(flags, point);
}

LRESULT CxSkinRepeatButton::OnPostedMessage(UINT message, LPARAM lParam, int) {
  // A message from a run already stopped may still be queued; IsCurrent filters it out.
  if (message == kRepeatClickMessage && m_repeat.IsCurrent(lParam)) ReportClick();
  return 0;
}
