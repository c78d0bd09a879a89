// The standard tooltip control: it watches its tools' windows itself, shows after the delay on the
// clock, hides on leaving, presses and removal, keeps a pending tip across tools being re-made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "gdiplus/layered.h"
#include "mfc/afxcmn.h"
#include "win32/desktop.h"

namespace {

// A plain window that counts the moves it receives (the tooltip must pass them on).
class Watched : public CWnd {
 public:
  int moves = 0;
  void OnMouseMove(UINT, CPoint) { ++moves; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Watched, CWnd)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

class ToolTipCtrl : public testing::Test {
 protected:
  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    ASSERT_TRUE(owner.CreateEx(0, u"owner", WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300}, nullptr));
    ASSERT_TRUE(tip.Create(&owner));
  }
  void TearDown() override {
    tip.DestroyWindow();
    owner.DestroyWindow();
    Pump();
  }
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) AfxTranslateAndDispatch(&m);
  }
  // Moves the pointer to a client point of the owner.
  void MoveTo(int x, int y) {
    wwin::InjectMouseMove(100 + x, 100 + y);
    Pump();
  }
  static void Wait(int ms) {
    for (int i = 0; i < ms; i += 10) {
      sysclock::AdvanceMs(10);
      Pump();
    }
  }

  Watched owner;
  CToolTipCtrl tip;
};

TEST_F(ToolTipCtrl, ShowsTheToolUnderTheRestingPointerAfterTheDelayBelowIt) {
  const RECT first{10, 10, 110, 30};
  const RECT second{10, 40, 110, 60};
  ASSERT_TRUE(tip.AddTool(&owner, u"Front left speaker", &first, 1));
  ASSERT_TRUE(tip.AddTool(&owner, u"Centre", &second, 2));
  EXPECT_FALSE(tip.AddTool(nullptr, u"none", &first, 3));
  EXPECT_EQ(tip.GetToolCount(), 2);
  MoveTo(20, 20);
  Wait(490);
  EXPECT_FALSE(tip.IsShown());
  Wait(10);
  ASSERT_TRUE(tip.IsShown());
  EXPECT_EQ(tip.ShownText(), u"Front left speaker");
  EXPECT_GT(owner.moves, 0);  // the window still gets its messages
  RECT r;
  tip.GetWindowRect(&r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 140);
  wwin::WindowPicture picture;
  ASSERT_TRUE(wwin::PictureOf(tip.m_hWnd, &picture));
  EXPECT_EQ(picture.pixels[0] & 0xFFFFFF, 0u);  // the black frame
  const COLORREF back = GetSysColor(COLOR_INFOBK);  // 0x00BBGGRR
  EXPECT_EQ(picture.pixels[static_cast<size_t>(picture.width) + 2],
            0xFF000000u | (GetRValue(back) << 16) | (GetGValue(back) << 8) | GetBValue(back));

  MoveTo(30, 50);  // another tool under the tip (which lets the pointer through): shown after its delay
  EXPECT_FALSE(tip.IsShown());
  Wait(500);
  EXPECT_EQ(tip.ShownText(), u"Centre");
  MoveTo(200, 150);  // off every tool
  EXPECT_FALSE(tip.IsShown());
  Wait(600);
  EXPECT_FALSE(tip.IsShown());
}

TEST_F(ToolTipCtrl, PressesHideUntilThePointerWasElsewhereAndRemovalHidesTheShownTool) {
  const RECT area{10, 10, 110, 30};
  tip.AddTool(&owner, u"Bass", &area, 1);
  MoveTo(20, 20);
  Wait(500);
  ASSERT_TRUE(tip.IsShown());
  wwin::InjectMouseButton(wwin::Button::Left, true, 120, 120);
  wwin::InjectMouseButton(wwin::Button::Left, false, 120, 120);
  Pump();
  EXPECT_FALSE(tip.IsShown());
  MoveTo(22, 21);
  Wait(600);
  EXPECT_FALSE(tip.IsShown());  // the same tool, the pointer never left it
  MoveTo(200, 150);
  MoveTo(20, 20);
  Wait(500);
  ASSERT_TRUE(tip.IsShown());
  tip.DelTool(&owner, 1);
  EXPECT_FALSE(tip.IsShown());
  EXPECT_EQ(tip.GetToolCount(), 0);
  tip.AddTool(&owner, u"Bass", &area, 1);
  tip.Activate(FALSE);
  MoveTo(200, 150);
  MoveTo(20, 20);
  Wait(600);
  EXPECT_FALSE(tip.IsShown());
}

TEST_F(ToolTipCtrl, PendingTipSurvivesItsToolsBeingMadeAgainAndEndsWithItsWindow) {
  const RECT area{10, 10, 110, 30};
  tip.AddTool(&owner, u"Long item text", &area, 1);
  MoveTo(20, 20);
  Wait(200);
  tip.DelTool(&owner, 1);  // a repaint makes the tools again while the delay runs
  tip.AddTool(&owner, u"Long item text", &area, 1);
  Wait(300);
  EXPECT_TRUE(tip.IsShown());
  EXPECT_EQ(tip.ShownText(), u"Long item text");
  owner.DestroyWindow();
  EXPECT_EQ(tip.GetToolCount(), 0);
}

}  // namespace
