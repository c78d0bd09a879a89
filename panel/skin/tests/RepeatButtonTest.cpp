// The auto-repeat button on the manual clock: click times per keyboard delay and speed, one click for a
// short press and none after a repeat, the pointer leaving, releases landing on the phase switch,
// clicks on the window's thread only, and destruction while repeating.

#include "ControlFixture.h"
#include "skin/SkinRepeatButton.h"

namespace {

class RepeatButtonTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    button = window->Add<CxSkinRepeatButton>(nullptr, 9, {[](CxSkinRepeatButton& b) { b.SetName(u"Up"); },
                                                          [](CxSkinRepeatButton& b) { b.SetLeft(40); },
                                                          [](CxSkinRepeatButton& b) { b.SetTop(40); },
                                                          [](CxSkinRepeatButton& b) { b.SetNormalSkin(Skin(testskin::kArrowUpNormalFile)); },
                                                          [](CxSkinRepeatButton& b) { b.SetOverSkin(Skin(testskin::kArrowUpOverFile)); },
                                                          [](CxSkinRepeatButton& b) { b.SetDownSkin(Skin(testskin::kArrowUpDownFile)); }});
    Show();
  }
  void Keyboard(DWORD delay, DWORD speed) {
    wwin::Parameters p;
    p.keyboardDelay = delay;
    p.keyboardSpeed = speed;
    wwin::SetParameters(p);
  }
  // Advances the clock by `ms` in 1 ms steps; the clicks heard, each with its time since the press.
  std::vector<std::string> Hold(int ms) {
    std::vector<std::string> out;
    for (int t = 1; t <= ms; ++t) {
      uitest::Advance(1, 1);
      for (const std::string& c : Calls()) out.push_back(std::to_string(elapsed_ + t) + " " + c);
    }
    elapsed_ += ms;
    return out;
  }
  void Press() {
    uitest::Advance(600);  // past the double-click time: a press, not a double click
    input.Move(window->ScreenPoint(button));
    input.Press();
    elapsed_ = 0;
  }
  POINT Away() { return window->ScreenPoint(window->dialog, POINT{300, 190}); }

  CxSkinRepeatButton* button = nullptr;
  int elapsed_ = 0;
};

TEST_F(RepeatButtonTest, ClicksComeAfterTheDelayThenAtTheRateAndNoneAtTheRelease) {
  struct Case {
    DWORD delay, speed;
    int hold;
    std::vector<std::string> clicks;
  };
  const std::vector<Case> cases = {
      {1, 31, 620, {"528 OnClick Up", "556 OnClick Up", "584 OnClick Up", "612 OnClick Up"}},
      {0, 31, 310, {"278 OnClick Up", "306 OnClick Up"}},
      {1, 15, 950, {"720 OnClick Up", "940 OnClick Up"}},
      {3, 0, 1850, {"1400 OnClick Up", "1800 OnClick Up"}},
      {7, 99, 1060, {"1028 OnClick Up", "1056 OnClick Up"}},  // settings out of range held to 3 and 31
  };
  for (const Case& c : cases) {
    Keyboard(c.delay, c.speed);
    Press();
    EXPECT_EQ(Hold(c.hold), c.clicks) << c.delay << " " << c.speed;
    input.Release();
    EXPECT_EQ(Calls(), std::vector<std::string>{}) << "no click at the release";
    EXPECT_EQ(button->IsRepeating(), kRepeatIdle);
    EXPECT_EQ(wwin::LiveTimers(), 0);
  }
  for (bool onUiThread : handler->onUiThread) EXPECT_TRUE(onUiThread);
}

TEST_F(RepeatButtonTest, ShortPressClicksOnceAndLeavingEndsTheRepeatForGood) {
  Press();
  Hold(300);
  input.Release();
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnClick Up"});
  Press();
  Hold(560);
  input.Move(Away());  // off the button: the next tick stops it
  EXPECT_EQ(Hold(200), std::vector<std::string>{});
  input.Move(window->ScreenPoint(button));  // back: no restart
  EXPECT_EQ(Hold(200), std::vector<std::string>{});
  input.Release();
  EXPECT_EQ(Calls(), std::vector<std::string>{});  // the repeat reported its clicks; none now
  EXPECT_EQ(wwin::LiveTimers(), 0);
}

TEST_F(RepeatButtonTest, ReleasesLandingOnThePhaseSwitchLeaveNoClickAfterTheReleaseAndNoTimer) {
  for (int holdMs : {499, 500, 501, 527, 528, 529}) {
    Press();
    Hold(holdMs);
    input.Release();
    // Before the repeat started the release is the one click; once it started nothing follows.
    EXPECT_EQ(Calls(), holdMs < 500 ? std::vector<std::string>{"OnClick Up"} : std::vector<std::string>{}) << holdMs;
    EXPECT_EQ(Hold(200), std::vector<std::string>{}) << holdMs;
    EXPECT_EQ(wwin::LiveTimers(), 0) << holdMs;
  }
}

TEST_F(RepeatButtonTest, DisabledOrDestroyedWhileRepeatingItReportsNothing) {
  Press();
  Hold(530);
  button->Enable(FALSE, FALSE);
  EXPECT_EQ(Hold(100), std::vector<std::string>{});
  input.Release();
  button->Enable(TRUE, FALSE);
  Calls();
  Press();
  Hold(540);
  window->dialog->RemoveChild(button);
  delete button;  // the timer stops first; a click already posted is dropped
  EXPECT_EQ(wwin::LiveTimers(), 0);
  EXPECT_EQ(Hold(100), std::vector<std::string>{});
  input.Release();
  // The window goes while a repeat runs: its timer stops before the handler is released.
  auto* again = window->Add<CxSkinRepeatButton>(nullptr, 9, {[](CxSkinRepeatButton& b) { b.SetName(u"Again"); },
                                                             [](CxSkinRepeatButton& b) { b.SetLeft(40); },
                                                             [](CxSkinRepeatButton& b) { b.SetTop(40); },
                                                             [](CxSkinRepeatButton& b) { b.SetNormalSkin(Skin(testskin::kArrowUpNormalFile)); }});
  button = again;
  window->dialog->CLayerWnd::Invalidate(TRUE);
  Press();
  for (int t = 0; t < 540; ++t) uitest::Advance(1, 1);
  window.reset();
  EXPECT_EQ(wwin::LiveTimers(), 0);
  uitest::Advance(200);
  input.Release();
}

}  // namespace
