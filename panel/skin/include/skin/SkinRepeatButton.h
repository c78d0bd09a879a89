#pragma once
// The auto-repeat button: a button that, while the left button is held down on it, reports clicks at
// the keyboard's repeat delay and rate. A short press reports one click at the release; a long one a
// click per repeat period and none at the release. Moving off the button ends the repeat for good.
//
// The timer runs on the multimedia timer thread and only replaces itself and posts message 2026 (the
// button in wParam); the clicks are reported on the window's thread when the message arrives, while
// the button is enabled and has a listener, and only while the repeat that posted it still runs: a
// click never follows the release. A button destroyed meanwhile gets nothing (the window drops
// messages of deleted layers); its timer is stopped first.

#include "skin/RepeatTimer.h"
#include "skin/SkinButton.h"

class IxSkinRepeatButton {
 public:
  virtual void StopRepeat() = 0;
  virtual BOOL IsCursorInside() = 0;
  virtual int IsRepeating() = 0;
  virtual void SetRepeating(int phase) = 0;
  virtual UINT GetTimerId() = 0;
  virtual void SetTimerId(UINT id) = 0;

 protected:
  ~IxSkinRepeatButton() = default;
};

constexpr UINT kRepeatClickMessage = 2026;  // wParam the button, lParam the repeat timer's id

class CxSkinRepeatButton : public CxSkinButton, public IxSkinRepeatButton {
  DECLARE_DYNAMIC(CxSkinRepeatButton)
 public:
  CxSkinRepeatButton();
  // Stops the repeat first.
  ~CxSkinRepeatButton() override;

  void OnLButtonDown(UINT flags, POINT point) override;
  void OnLButtonUp(UINT flags, POINT point) override;
  void OnMouseOut(UINT flags, POINT point) override;
  LRESULT OnPostedMessage(UINT message, LPARAM lParam, int reserved) override;
  void StopBackgroundWork() override { StopRepeat(); }

  // IxSkinRepeatButton.
  void StopRepeat() override { m_repeat.Stop(); }
  BOOL IsCursorInside() override;
  int IsRepeating() override { return m_repeat.Phase(); }
  void SetRepeating(int phase) override { m_repeat.SetPhase(phase); }
  UINT GetTimerId() override { return m_repeat.Id(); }
  void SetTimerId(UINT id) override { m_repeat.SetId(id); }

  static constexpr UINT kDelayStepMs = 250;
  static constexpr UINT kSlowestRepeatMs = 400;
  static constexpr UINT kRepeatStepMs = 12;

 private:
  friend void RepeatButtonTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR);
  CRepeatTimer m_repeat;
  RECT m_rcScreen{};  // the button on the screen while held, for the timer thread
};
