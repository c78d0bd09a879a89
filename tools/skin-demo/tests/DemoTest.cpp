#include <gtest/gtest.h>

#include "DemoDialog.h"
#include "Session.h"
#include "clock/clock.h"
#include "gdiplus/layered.h"
#include "win32/desktop.h"

namespace {

class Demo : public testing::Test {
 protected:
  void SetUp() override { sysclock::SetMode(sysclock::Mode::Manual); }
};

TEST_F(Demo, BuiltDialogMatchesItsReferenceAtTwentyPercentTransparency) {
  CDemoDialog dialog;
  ASSERT_TRUE(dialog.Build());
  dialog.panel->SetVisible(TRUE, FALSE);
  dialog.CWnd::ShowWindow(SW_SHOW);
  dialog.CLayerWnd::Invalidate(TRUE);
  wwin::WindowPicture shown;
  ASSERT_TRUE(wwin::PictureOf(dialog.m_hWnd, &shown));
  EXPECT_EQ(shown.constantAlpha, 204);
  EXPECT_EQ(shown.width, kDemoWidth);
  EXPECT_EQ(shown.pixels[0], 0u);  // outside the rounded frame: transparent
  const wgdi::Picture picture = wgdi::CaptureWindow(dialog.m_hWnd);
  // Exact inside; the anti-aliased frame and text edges may round differently on other builds.
  std::string message;
  EXPECT_TRUE(wgdi::MatchesReference(picture, CORVANE_DEMO_REFERENCE, 8, 0.01, &message)) << message;
  dialog.CDialog::DestroyWindow();
}

TEST_F(Demo, ScriptedSessionFadesInClicksDragsAndZoomsOut) {
  const SessionResult session = RunScriptedSession();
  ASSERT_TRUE(session.built);
  EXPECT_EQ(session.clicks, std::vector<std::u16string>{u"Play"});
  ASSERT_GT(session.frames.size(), 30u);
  // The fade: a pixel of the "Play" plate grows towards its colour over the first frames.
  const wgdi::Picture& first = session.frames[1];
  const wgdi::Picture& faded = session.frames[20];
  const int x = 30 + 20 + 16 + 50;  // margin + panel + probe centre, in the capture area
  const int y = 30 + 100 + 16 + 20;
  EXPECT_LT(first.At(x, y) & 0xFF, faded.At(x, y) & 0xFF);
  // The last frame shows the empty desktop.
  const wgdi::Picture& last = session.frames.back();
  EXPECT_EQ(last.At(x, y), last.At(0, 0));
  EXPECT_EQ(wwin::LiveWindows(), 0);
}

}  // namespace
