// The tooltip on the manual clock: the delay, the auto-hide, the follow-up, hiding on keys and
// clicks, the two-part text, placing and measuring; shown in the desktop composite.

#include "ControlFixture.h"
#include "gdiplus/gdi.h"
#include "skin/SkinButton.h"
#include "skin/SkinToolTip.h"

namespace {

// Holds three buttons in a row on one dialog, plus that dialog's tooltip. The tests move the
// pointer with input, let time pass with uitest::Advance and then ask the tip what it shows, so
// each wait is exact and no test sleeps.
class ToolTipTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    play = Button(u"Play", 40, u"Play the test sound");
    stop = Button(u"Stop", 140, u"Stop");
    mode = Button(u"Mode", 220, u"Music\rMovie");
    Show();
    tip = window->dialog->GetToolTip();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use tip without
    // checking it again.
    ASSERT_NE(tip, nullptr);
  }
  // The lambdas capture the name and tooltip as bare pointers, so pass string literals or text
  // that outlives the call. The tool that SetTooltip makes goes by id 1, which is what the tests
  // pass to RemoveTool.
  CxSkinButton* Button(const char16_t* name, int left, const char16_t* tooltip) {
    return window->Add<CxSkinButton>(nullptr, 1, {[=](CxSkinButton& b) { b.SetName(name); }, [=](CxSkinButton& b) { b.SetLeft(left); },
                                                  [](CxSkinButton& b) { b.SetTop(40); },
                                                  [&](CxSkinButton& b) { b.SetNormalSkin(Skin(testskin::kButtonNormalFile)); },
                                                  [=](CxSkinButton& b) { b.SetTooltip(tooltip); }});
  }
  RECT TipRect() {
    RECT r;
    tip->GetWindowRect(&r);
    return r;
  }
  // A screen point below the row of buttons, over no tool; moving here means leaving the current
  // tool.
  POINT Background() { return window->ScreenPoint(window->dialog, POINT{160, 150}); }

  CxSkinButton* play = nullptr;
  CxSkinButton* stop = nullptr;
  CxSkinButton* mode = nullptr;
  CxSkinToolTip* tip = nullptr;
};

TEST_F(ToolTipTest, ShowsAfterHalfASecondBelowThePointerAndHidesAfterFiveSeconds) {
  EXPECT_EQ(tip->Tools().size(), 3u);
  const POINT at = window->ScreenPoint(play);
  input.Move(at);
  // 490 ms and then 20 ms more put the two checks at 490 and 510, on either side of the 500 ms
  // delay.
  uitest::Advance(490);
  EXPECT_FALSE(tip->IsShown());
  uitest::Advance(20);
  ASSERT_TRUE(tip->IsShown());
  EXPECT_EQ(tip->ShownText(), u"Play the test sound");
  const RECT r = TipRect();
  EXPECT_EQ(r.left, at.x);
  EXPECT_EQ(r.top, at.y + 20);

  // In the desktop composite: the system's tooltip colour inside a black frame, over the dialog.
  RECT area = window->ScreenRect();
  // The tip may reach past the window's edge, so the captured area is widened to hold both;
  // pixel() then turns screen coordinates into offsets from the area's corner.
  UnionRect(&area, &area, &r);
  const wgdi::Picture desktop = uitest::CaptureDesktop(area);
  const auto pixel = [&](int x, int y) { return uitest::Straight(desktop.At(x - area.left, y - area.top)); };
  const COLORREF info = GetSysColor(COLOR_INFOBK);
  EXPECT_EQ(pixel(r.left, r.top + 5), 0xFF000000u);
  // One pixel in from the corner is already past the frame. A COLORREF keeps red in its lowest
  // byte while the picture has it above green and blue, so the channels are swapped: 0x00E1FFFF
  // becomes 0xFFFFFFE1.
  EXPECT_EQ(pixel(r.left + 1, r.top + 1), 0xFF000000u | (GetRValue(info) << 16) | (GetGValue(info) << 8) | GetBValue(info));

  // The tip came up at 500 ms and is due to go at 5500; the checks fall at 5480 and 5520.
  uitest::Advance(4970);  // 5480 ms since the move
  EXPECT_TRUE(tip->IsShown());
  uitest::Advance(40);
  EXPECT_FALSE(tip->IsShown()) << "hidden when it has been shown 5 s";
  uitest::Advance(2000);
  input.Move(POINT{at.x + 3, at.y});  // the same tool: it stays hidden
  uitest::Advance(1000);
  EXPECT_FALSE(tip->IsShown());
  input.Move(window->ScreenPoint(stop));  // the follow-up: another tool
  uitest::Advance(510);
  EXPECT_TRUE(tip->IsShown());
  EXPECT_EQ(tip->ShownText(), u"Stop");
}

TEST_F(ToolTipTest, LeavingBeforeTheDelayShowsNothing) {
  input.Move(window->ScreenPoint(play));
  uitest::Advance(300);
  input.Move(Background());
  uitest::Advance(1000);
  EXPECT_FALSE(tip->IsShown());
  EXPECT_EQ(tip->CurrentTool(), nullptr);
}

TEST_F(ToolTipTest, KeyHidesTheTipUntilThePointerVisitsAnotherTool) {
  input.Move(window->ScreenPoint(play));
  uitest::Advance(510);
  ASSERT_TRUE(tip->IsShown());
  input.Key(VK_SHIFT);
  EXPECT_FALSE(tip->IsShown());
  // Two pixels along is still the same button, so this move must not start the delay again.
  input.Move(POINT{window->ScreenPoint(play).x + 2, window->ScreenPoint(play).y});
  uitest::Advance(1000);
  EXPECT_FALSE(tip->IsShown());
  // No time passes over the other button: entering it is enough to let the first one show its tip
  // again.
  input.Move(window->ScreenPoint(stop));
  input.Move(window->ScreenPoint(play));
  uitest::Advance(510);
  EXPECT_TRUE(tip->IsShown());
  input.Press(wwin::Button::Right);  // any other press hides it too
  input.Release(wwin::Button::Right);
  EXPECT_FALSE(tip->IsShown());
}

TEST_F(ToolTipTest, DisabledControlsAndSwitchedOffTipsShowNothing) {
  stop->Enable(FALSE, FALSE);
  input.Move(window->ScreenPoint(stop));
  uitest::Advance(1000);
  EXPECT_FALSE(tip->IsShown());
  window->dialog->EnableToolTips(FALSE);
  input.Move(window->ScreenPoint(play));
  uitest::Advance(1000);
  EXPECT_FALSE(tip->IsShown());
}

// A control that says why it is disabled shows that tip only while it is, its own only while it is not.
TEST_F(ToolTipTest, ADisabledControlShowsOnlyTheTipThatSaysWhy) {
  stop->SetDisabledTip(u"Nothing plays");
  const auto tipAfterAMove = [&](CxSkinCtrl* control) {
    input.Move(Background());
    // Six seconds outlast the delay and the 5 s of showing together, so a tip from the previous
    // call cannot be mistaken for a new one.
    uitest::Advance(6000);
    input.Move(window->ScreenPoint(control));
    uitest::Advance(510);
    return tip->IsShown() ? tip->ShownText() : u"(none)";
  };
  EXPECT_EQ(tipAfterAMove(stop), u"Stop");
  stop->Enable(FALSE, FALSE);
  EXPECT_EQ(tipAfterAMove(stop), u"Nothing plays");
  stop->Enable(TRUE, FALSE);
  EXPECT_EQ(tipAfterAMove(stop), u"Stop");
  stop->SetDisabledTip(u"");
  stop->Enable(FALSE, FALSE);
  EXPECT_EQ(tipAfterAMove(stop), u"(none)");
}

TEST_F(ToolTipTest, TwoPartTextSwitchesOnAClickOnTheTip) {
  input.Move(window->ScreenPoint(mode));
  uitest::Advance(510);
  ASSERT_TRUE(tip->IsShown());
  // The text "Music\rMovie" is split at the \r: the first part shows with two spaces after it, the
  // second with two before it.
  EXPECT_EQ(tip->ShownText(), u"Music  ");
  const RECT r = TipRect();
  input.Click(POINT{r.left + 5, r.top + 5});
  EXPECT_EQ(tip->ShownText(), u"  Movie");
  EXPECT_TRUE(tip->IsShown());
  // The rectangle was read before the first click, so this also relies on the tip still covering
  // that point after its text changed.
  input.Click(POINT{r.left + 5, r.top + 5});
  EXPECT_EQ(tip->ShownText(), u"Music  ");
  input.Move(Background());  // off the tool: a two-part tip stays
  EXPECT_TRUE(tip->IsShown());
}

TEST_F(ToolTipTest, RemovingTheShownToolHidesTheTipAtOnce) {
  input.Move(window->ScreenPoint(play));
  uitest::Advance(510);
  ASSERT_TRUE(tip->IsShown());
  tip->RemoveTool(play, 1);
  EXPECT_FALSE(tip->IsShown());
  EXPECT_EQ(tip->CurrentTool(), nullptr);
  // A wait longer than the delay shows that no pending timer brings the removed tool's tip back.
  uitest::Advance(1000);
  EXPECT_FALSE(tip->IsShown());
}

TEST_F(ToolTipTest, TipStaysOnTheScreen) {
  RECT r;
  // 1900 + 100 would end at 2000, so the tip is pushed left to end at 1920. The top stays at the
  // given 500: the 20 pixels below the pointer are not added here.
  tip->PositionTip(POINT{1900, 500}, nullptr, SIZE{100, 20}, &r);
  EXPECT_EQ(r.right, 1920);
  EXPECT_EQ(r.top, 500);
  // Here x is raised from -30 to 0, and since 1070 + 20 would pass 1080, the bottom is moved up to
  // 1055.
  tip->PositionTip(POINT{-30, 1070}, nullptr, SIZE{100, 20}, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 1080 - 25);
}

TEST_F(ToolTipTest, WidthFollowsTheWidestLineUpToAnEmptyOne) {
  const SIZE longer = tip->MeasureTip(u"longer line", 0);
  const SIZE two = tip->MeasureTip(u"ab\nlonger line", 0);
  EXPECT_EQ(two.cx, longer.cx);
  EXPECT_GT(two.cy, longer.cy);
  // Measuring the width stops at the empty line, so the longer line after it does not count.
  EXPECT_EQ(tip->MeasureTip(u"ab\n\nlonger line", 0).cx, tip->MeasureTip(u"ab", 0).cx);
  // The second argument sets a width for short text; the result is 5 more than the 120 passed.
  EXPECT_EQ(tip->MeasureTip(u"ab", 120).cx, 125);
}

TEST_F(ToolTipTest, ToolsMayHaveTheirOwnRectangles) {
  const RECT left{0, 0, 30, 24};
  const RECT right{30, 0, 60, 24};
  tip->AddTool(stop, u"left half", &left, 11);
  tip->AddTool(stop, u"right half", &right, 12);
  // The button's own tool goes, leaving only the two halves, which share the control and are told
  // apart by ids 11 and 12.
  tip->RemoveTool(stop, 1);
  // The points are relative to the button: x 45 lies in the right half (30 to 60), x 10 below in
  // the left (0 to 30).
  input.Move(window->ScreenPoint(stop, POINT{45, 12}));
  uitest::Advance(510);
  EXPECT_EQ(tip->ShownText(), u"right half");
  input.Move(window->ScreenPoint(stop, POINT{10, 12}));
  uitest::Advance(510);
  EXPECT_EQ(tip->ShownText(), u"left half");
}

}  // namespace

// A dialog that answers the tooltip's request for a tool's text.
class AnsweringDialog : public CxSkinDialog {
 public:
  AnsweringDialog() : CxSkinDialog(IDD_SKIN_DIALOG) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_NOTIFY) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
      // The header comes first in the structure, so the code can be read before the message is
      // known to be a text request. The answer is a literal, so its pointer stays valid after the
      // return.
      if (info->hdr.code == TTN_GETDISPINFOW && info->hdr.idFrom == 5) info->lpszText = u"Asked for";
      return 0;
    }
    return CxSkinDialog::WindowProc(message, wParam, lParam);
  }
};

TEST(ToolTipCallback, TextIsAskedFromTheOwnerWhenTheToolSaysSo) {
  // This test does not use the fixture, so it switches to the manual clock itself before anything
  // starts a timer.
  sysclock::SetMode(sysclock::Mode::Manual);
  auto* dialog = new AnsweringDialog();
  ASSERT_TRUE(dialog->CDialog::Create(IDD_SKIN_DIALOG));
  dialog->m_nWidth = 100;
  dialog->m_nHeight = 60;
  dialog->Create();
  auto* control = new CxSkinButton();
  const RECT r{10, 10, 60, 40};
  control->CLayerWnd::Create(&r, dialog, 5);
  // LPSTR_TEXTCALLBACKW is a marker value, not a readable string: it makes the tip ask the owner
  // for the text. The id 5 must match the one AnsweringDialog checks.
  dialog->GetToolTip()->AddTool(control, LPSTR_TEXTCALLBACKW, nullptr, 5);
  dialog->CWnd::ShowWindow(SW_SHOW);
  dialog->CLayerWnd::Invalidate(TRUE);
  // Client point (30, 20) lies inside the control's rectangle; input takes screen coordinates,
  // hence the conversion.
  POINT at{30, 20};
  dialog->CWnd::ClientToScreen(&at);
  uitest::Input input;
  input.Move(at);
  uitest::Advance(510);
  EXPECT_EQ(dialog->GetToolTip()->ShownText(), u"Asked for");
  // The window goes first, while the object is still whole and its WindowProc can take the closing
  // messages.
  dialog->CDialog::DestroyWindow();
  delete dialog;
  uitest::Pump();
}
