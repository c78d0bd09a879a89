#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControlFixture.h"
#include "ProbeLayer.h"
#include "clock/clock.h"
#include "gdiplus/layered.h"
#include "skin/SkinDialog.h"
#include "skin/SkinStatic.h"
#include "skin/SkinToolTip.h"
#include "test_skin_colours.h"
#include "uitest/Builder.h"
#include "uitest/Pictures.h"
#include "uitest/RecordingHandler.h"
#include "win32/desktop.h"

namespace {

// Counts presents and keeps a picture of each.
class FrameRecorder : public wwin::Presenter {
 public:
  void WindowChanged(HWND window) override {
    wwin::WindowPicture p;
    if (wwin::PictureOf(window, &p) && p.layered && p.width > 0) frames.push_back(p);
  }
  std::vector<wwin::WindowPicture> frames;
};

class SkinDialog : public testing::Test {
 protected:
  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    dialog = new CxSkinDialog(IDD_SKIN_DIALOG);
    ASSERT_TRUE(dialog->CDialog::Create(IDD_SKIN_DIALOG));
    dialog->m_nWidth = 200;
    dialog->m_nHeight = 150;
    ASSERT_TRUE(dialog->Create());
    a = Probe("a", {10, 10, 60, 60});
    b = Probe("b", {100, 10, 150, 60});
    dialog->CWnd::ShowWindow(SW_SHOW);
    dialog->CLayerWnd::Invalidate(TRUE);  // the first present: a layered window shows nothing before it
    Pump();
    log.clear();
    dialog->GetWindowRect(&where);
  }
  void TearDown() override {
    wwin::SetPresenter(nullptr);
    if (dialog->m_hWnd != nullptr) dialog->CDialog::DestroyWindow();
    delete dialog;
    Pump();
  }
  ProbeLayer* Probe(const char* name, RECT r) {
    auto* p = new ProbeLayer(name, &log);
    p->Create(&r, dialog, 1);
    p->takesFocusAndCapture = true;
    return p;
  }
  void Pump() { AfxPumpPendingMessages(); }
  POINT Screen(int x, int y) const { return POINT{where.left + x, where.top + y}; }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // From inside the dialog's modal loop: the window made at 100 x 100, its focus on a new layer "a".
  void CreateWithFocusLayer() {
    dialog->m_nWidth = 100;
    dialog->m_nHeight = 100;
    dialog->Create();
    a = Probe("a", {0, 0, 50, 50});
    dialog->SetFocusLayer(a);
  }
  // The keys the layers were pressed with since the last look.
  std::vector<std::string> TakeKeysDown() {
    std::vector<std::string> keys;
    for (const std::string& line : Take())
      if (line.find("OnKeyDown") != std::string::npos) keys.push_back(line);
    return keys;
  }

  std::vector<std::string> log;
  CxSkinDialog* dialog = nullptr;
  ProbeLayer* a = nullptr;
  ProbeLayer* b = nullptr;
  RECT where{};
};

TEST_F(SkinDialog, ConstantAlphaFollowsTheTransparencyClampedToItsRange) {
  const std::vector<std::pair<int, BYTE>> cases = {{0, 255}, {20, 204}, {50, 127}, {100, 0}, {150, 0}, {-5, 255}};
  for (const auto& [percent, alpha] : cases) {
    dialog->SetTransparency(percent, TRUE);
    wwin::WindowPicture p;
    ASSERT_TRUE(wwin::PictureOf(dialog->m_hWnd, &p));
    EXPECT_EQ(p.constantAlpha, alpha) << percent;
  }
  EXPECT_EQ(dialog->GetTransparency(), -5);  // stored as given
}

TEST_F(SkinDialog, WindowIsCentredAtTheBackgroundSizeCappedAndEmptyAtZero) {
  EXPECT_EQ(where.left, 960 - 100);
  EXPECT_EQ(where.top, 540 - 75);
  const wgdi::Picture picture = wgdi::CaptureWindow(dialog->m_hWnd);
  EXPECT_EQ(picture.At(5, 5), 0xFF808080u);  // no image: grey
  EXPECT_EQ(picture.At(20, 20), 0xFF3060C0u);
  dialog->BuildBackground(100000, 3, nullptr, 0, 0);
  EXPECT_EQ(dialog->WindowSize().cx, kMaxWindowSide);
  dialog->BuildBackground(0, 0, nullptr, 0, 0);
  dialog->CLayerWnd::Invalidate(TRUE);
  RECT r;
  dialog->GetWindowRect(&r);
  EXPECT_TRUE(IsRectEmpty(&r));
  EXPECT_EQ(wgdi::CaptureWindow(dialog->m_hWnd).width, 0);
}

TEST(SkinDialogFrame, RoundedFrameIsOnePixelWideOnEverySide) {
  constexpr int kWidth = 64, kHeight = 64;  // the background image's own size: no edge is resampled
  ASSERT_TRUE(uitest::InstallTestSkins());
  uitest::SkinWindow window(kWidth, kHeight, uitest::SkinPath(testskin::kDialogBackgroundFile));
  window.dialog->m_nCornerRadius = 10;
  window.Show();
  const wgdi::Picture frame = uitest::CaptureFrame(window.dialog->m_hWnd);
  const std::uint32_t background = testskin::kDialogBackground;
  struct Side {
    const char* name;
    POINT edge, inside;  // the outermost pixel and the one next to it, half way along the side
  };
  const Side sides[] = {{"left", {0, kHeight / 2}, {1, kHeight / 2}},
                        {"right", {kWidth - 1, kHeight / 2}, {kWidth - 2, kHeight / 2}},
                        {"top", {kWidth / 2, 0}, {kWidth / 2, 1}},
                        {"bottom", {kWidth / 2, kHeight - 1}, {kWidth / 2, kHeight - 2}}};
  for (const Side& s : sides) {
    EXPECT_NE(uitest::Straight(frame.At(s.edge.x, s.edge.y)), background) << s.name;
    EXPECT_EQ(uitest::Straight(frame.At(s.inside.x, s.inside.y)), background) << s.name;
  }
}

// The title row of a window's tree: its top-most shown layers and those beside them (a title, a logo,
// the window's buttons) down to where the next row starts, or their bottom when nothing follows.
// Hidden and empty layers take no part, a layer half the window's height or taller (a backdrop) is
// no row, and a window without other layers has none.
TEST(SkinDialogTitleRow, ReachesFromTheTopMostLayersToTheNextRow) {
  struct Layer {
    RECT r;
    bool shown = true;
  };
  const Layer title{{20, 14, 220, 38}}, button{{336, 14, 362, 40}};
  const struct {
    const char* window;
    int height;
    std::vector<Layer> layers;
    int bottom;
  } cases[] = {
      {"a title and a button over a card", 210, {title, button, {{20, 54, 360, 194}}}, 54},
      {"a logo taller than the title", 300, {title, button, {{240, 12, 298, 70}}, {{20, 80, 360, 280}}}, 80},
      {"a backdrop under the title", 210, {{{0, 0, 380, 210}}, title, button}, 40},
      {"a hidden strip and an empty layer above the title", 210,
       {{{0, 0, 380, 10}, false}, {{0, 4, 380, 4}}, title, {{20, 54, 360, 194}}}, 54},
      {"a backdrop alone", 210, {{{0, 0, 380, 210}}}, 0},
      {"no layers", 210, {}, 0},
  };
  for (const auto& c : cases) {
    CLayerDialog root;
    const RECT whole{0, 0, 380, c.height};
    root.SetRect(&whole, FALSE);
    for (const Layer& l : c.layers) {
      auto* layer = new CLayerWnd();
      layer->Create(&l.r, &root, 0);
      layer->SetVisible(l.shown ? TRUE : FALSE, FALSE);
    }
    EXPECT_EQ(root.TitleRowBottom(), c.bottom) << c.window;
    root.DestroyChildren();
  }
}

TEST_F(SkinDialog, PressCapturesTheLayerAndReleaseOutsideEndsItsHover) {
  const POINT in = Screen(20, 30);
  const POINT out = Screen(90, 100);
  wwin::InjectMouseMove(in.x, in.y);
  wwin::InjectMouseButton(wwin::Button::Left, true, in.x, in.y);
  Pump();
  EXPECT_EQ(dialog->GetFocusLayer(), a);
  EXPECT_EQ(dialog->GetCaptureLayer(), a);
  EXPECT_EQ(GetCapture(), dialog->m_hWnd);
  wwin::InjectMouseMove(out.x, out.y);  // captured: the move goes to a, in its coordinates
  wwin::InjectMouseButton(wwin::Button::Left, false, out.x, out.y);
  Pump();
  EXPECT_EQ(Take(), (std::vector<std::string>{"a OnMouseMove 10,20", "a OnLButtonDown 10,20", "a OnMouseMove 80,90",
                                              "a OnLButtonUp 80,90", "a OnMouseOut"}));
  EXPECT_EQ(dialog->GetCaptureLayer(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_FALSE(dialog->m_bLeftButtonDown);
}

TEST_F(SkinDialog, PointerMovingBetweenLayersGivesOutThenHoverOnTheSameMessage) {
  struct Step {
    POINT at;
    std::vector<std::string> expected;
  };
  b->Enable(FALSE);
  ProbeLayer* c = Probe("c", {10, 80, 60, 130});
  const std::vector<Step> steps = {
      {{20, 20}, {"a OnMouseMove 10,10"}},
      {{25, 20}, {"a OnMouseMove 15,10"}},
      {{30, 90}, {"a OnMouseOut", "c OnMouseMove 20,10"}},
      {{120, 20}, {"c OnMouseOut"}},  // onto the disabled b: nothing for b
      {{125, 20}, {}},
      {{80, 70}, {}},  // background: nothing hovered any more
  };
  for (const Step& s : steps) {
    const POINT p = Screen(s.at.x, s.at.y);
    wwin::InjectMouseMove(p.x, p.y);
    Pump();
    EXPECT_EQ(Take(), s.expected) << s.at.x << "," << s.at.y;
  }
  EXPECT_EQ(dialog->HoverLayer(), nullptr);
  EXPECT_TRUE(c->IsEnabled());
}

TEST_F(SkinDialog, PressOnTheBackgroundDragsADraggableWindowOnly) {
  for (BOOL draggable : {TRUE, FALSE}) {
    dialog->m_bDraggable = draggable;
    dialog->GetWindowRect(&where);
    wwin::InjectDrag(Screen(80, 100), Screen(130, 140), 5);
    Pump();
    RECT now;
    dialog->GetWindowRect(&now);
    EXPECT_EQ(now.left - where.left, draggable ? 50 : 0);
    EXPECT_EQ(now.top - where.top, draggable ? 40 : 0);
  }
  // A frozen layer right on the root counts as background.
  a->frozen = true;
  dialog->m_bDraggable = TRUE;
  dialog->GetWindowRect(&where);
  wwin::InjectDrag(Screen(20, 20), Screen(30, 20), 2);
  Pump();
  RECT now;
  dialog->GetWindowRect(&now);
  EXPECT_EQ(now.left - where.left, 10);
  EXPECT_TRUE(Take().empty());
}

TEST_F(SkinDialog, AutoHiddenDialogHidesWhenAnotherWindowIsActivated) {
  CWnd other;
  ASSERT_TRUE(other.CreateEx(0, u"other", WS_POPUP, RECT{0, 0, 50, 50}, nullptr));
  const POINT in = Screen(20, 20);
  wwin::InjectClick(in.x, in.y);
  Pump();
  EXPECT_EQ(dialog->GetFocusLayer(), a);
  dialog->SetAutoHide(TRUE);
  other.ShowWindow(SW_SHOW);
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_EQ(dialog->GetFocusLayer(), a);  // kept for the window's next activation
  const std::vector<std::string> calls = Take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "a OnWindowActivation 0"), calls.end());
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "a OnKillFocus"), calls.end());
  other.DestroyWindow();
}

// The focus layer is the window's through a deactivation, however the window is activated again (by
// someone else, as a window manager does; by a click on the window; by the close of a window over it):
// it is told of both, keys reach it again, and the capture and hover end at the deactivation.
TEST_F(SkinDialog, TheFocusLayerStaysThroughADeactivationAndIsToldOfBoth) {
  struct Case {
    const char* name;
    std::function<void(CWnd& other)> activateAgain;
  };
  const POINT background = Screen(180, 120);
  const std::vector<Case> cases = {
      {"activated by someone else", [&](CWnd&) { wwin::InjectWindowActivation(dialog->m_hWnd); }},
      {"a click on its background", [&](CWnd&) { wwin::InjectClick(background.x, background.y); }},
      {"the window over it closed", [&](CWnd& other) { other.DestroyWindow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT in = Screen(20, 20);
    wwin::InjectMouseMove(in.x, in.y);
    wwin::InjectMouseButton(wwin::Button::Left, true, in.x, in.y);  // held: a's capture
    Pump();
    ASSERT_EQ(dialog->GetFocusLayer(), a);
    ASSERT_EQ(dialog->GetCaptureLayer(), a);
    CWnd other;
    ASSERT_TRUE(other.CreateEx(0, u"other", WS_POPUP, RECT{300, 300, 350, 350}, dialog));
    Take();
    other.ShowWindow(SW_SHOW);
    Pump();
    EXPECT_EQ(dialog->GetFocusLayer(), a);
    EXPECT_EQ(dialog->GetCaptureLayer(), nullptr);
    std::vector<std::string> calls = Take();
    calls.resize(std::min<size_t>(calls.size(), 2));  // then the hover ends
    EXPECT_EQ(calls, (std::vector<std::string>{"a OnMouseOut", "a OnWindowActivation 0"}));
    wwin::InjectMouseButton(wwin::Button::Left, false, in.x, in.y);
    c.activateAgain(other);
    Pump();
    ASSERT_EQ(::GetForegroundWindow(), dialog->m_hWnd);
    wwin::InjectKey('Q', true);
    wwin::InjectKey('Q', false);
    Pump();
    calls = Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "a OnWindowActivation 1"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "a OnKillFocus"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "a OnKeyDown 81"), calls.end());
    if (other.m_hWnd != nullptr) other.DestroyWindow();
    Pump();
    sysclock::AdvanceMs(1000);  // the next case's press is no double click
  }
}

TEST_F(SkinDialog, EnterNeverEndsTheDialogAndReachesTheFocusLayerWithOtherKeys) {
  delete dialog;
  dialog = new CxSkinDialog(IDD_SKIN_DIALOG);
  int step = 0;
  wwin::SetIdleHook([&] {
    switch (step++) {
      case 0:
        CreateWithFocusLayer();
        a->takesEnter = true;  // as a push button does
        wwin::InjectKey(VK_RETURN, true);
        wwin::InjectKey(VK_RETURN, false);
        wwin::InjectKey('Q', true);
        break;
      default: dialog->PostMessage(WM_CLOSE); break;
    }
  });
  EXPECT_EQ(dialog->DoModal(), 2);  // ended by the close, not by Enter
  wwin::SetIdleHook(nullptr);
  EXPECT_EQ(TakeKeysDown(), (std::vector<std::string>{"a OnKeyDown 13", "a OnKeyDown 81"}));
}

// A skinned window wants all keys, so the dialog manager hands it Escape as a key: the focus layer
// gets it first, then the window closes as a cancel, unless it is a window that stays on Escape (the
// main window).
class StaysOnEscape : public CxSkinDialog {
 public:
  using CxSkinDialog::CxSkinDialog;

 protected:
  void OnEscapeKey() override {}
};

TEST_F(SkinDialog, EscapeReachesTheFocusLayerThenClosesTheWindowUnlessItStays) {
  const struct {
    const char* name;
    bool stays;
  } cases[] = {{"a box, a dialog, a menu or a popup", false}, {"the main window", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delete dialog;
    dialog = c.stays ? new StaysOnEscape(IDD_SKIN_DIALOG) : new CxSkinDialog(IDD_SKIN_DIALOG);
    int step = 0;
    bool shownAfterEscape = false;
    wwin::SetIdleHook([&] {
      switch (step++) {
        case 0:
          CreateWithFocusLayer();
          wwin::InjectKey(VK_ESCAPE, true);
          wwin::InjectKey(VK_ESCAPE, false);
          break;
        case 1:
          shownAfterEscape = dialog->IsWindowVisible() != FALSE;
          dialog->PostMessage(WM_CLOSE);
          break;
        default: break;
      }
    });
    EXPECT_EQ(dialog->DoModal(), 2);  // IDCANCEL, by Escape or by the close
    wwin::SetIdleHook(nullptr);
    EXPECT_EQ(shownAfterEscape, c.stays);
    EXPECT_EQ(TakeKeysDown(), std::vector<std::string>{"a OnKeyDown 27"});
  }
}

TEST_F(SkinDialog, PostedLayerMessagesReachLiveLayersOfTheirWindowOnly) {
  a->PostOwnerMessage(2025, reinterpret_cast<WPARAM>(a), 7);
  b->PostOwnerMessage(3023, reinterpret_cast<WPARAM>(b), 8);
  dialog->PostMessage(2500, 0, 0);  // no layer: ordinary processing only
  delete b;  // while its message is queued
  Pump();
  EXPECT_EQ(Take(), std::vector<std::string>{"a OnPostedMessage 2025 7"});
  ProbeLayer stray("stray", &log);  // a live layer of no window
  dialog->PostMessage(2026, reinterpret_cast<WPARAM>(&stray), 0);
  Pump();
  EXPECT_TRUE(Take().empty());
}

TEST_F(SkinDialog, HandlersMayDestroyTheWindowOrTheirLayerFromAClick) {
  std::vector<std::string> releases;
  dialog->m_pEventSink = new RecordingHandler(u"Sink", &releases);
  a->actions["OnLButtonUp"] = [this] { dialog->CDialog::DestroyWindow(); };
  b->actions["OnLButtonDown"] = [this] { delete b; };
  const POINT pb = Screen(110, 20);
  wwin::InjectClick(pb.x, pb.y);
  Pump();
  EXPECT_EQ(dialog->GetCaptureLayer(), nullptr);
  EXPECT_EQ(dialog->GetFocusLayer(), nullptr);
  const POINT pa = Screen(20, 20);
  wwin::InjectClick(pa.x, pa.y);
  Pump();
  EXPECT_EQ(dialog->m_hWnd, nullptr);
  EXPECT_EQ(releases, std::vector<std::string>{"Sink"});
  EXPECT_EQ(dialog->GetChildCount(), 0);
  dialog->DestroyLayers();  // again: nothing left to do
}

TEST_F(SkinDialog, ALayerDeletedByTheOldFocusAsItLosesTheFocusNeverBecomesTheFocus) {
  dialog->SetFocusLayer(a);
  a->actions["OnKillFocus"] = [this] {
    delete b;
    b = nullptr;
  };
  dialog->SetFocusLayer(b);
  EXPECT_EQ(dialog->GetFocusLayer(), nullptr);
}

TEST_F(SkinDialog, InvalidationFromAnotherThreadPostsARepaintToTheWindowsThread) {
  FrameRecorder recorder;
  wwin::SetPresenter(&recorder);
  std::thread([this] { a->Invalidate(FALSE); }).join();
  EXPECT_TRUE(recorder.frames.empty());  // nothing painted on that thread
  Pump();
  EXPECT_EQ(recorder.frames.size(), 1u);
}

TEST_F(SkinDialog, FadeIsPresentedFrameByFrame) {
  FrameRecorder recorder;
  wwin::SetPresenter(&recorder);
  a->AnimateShowHide(TRUE);
  ASSERT_EQ(recorder.frames.size(), 20u);
  std::vector<int> alphas;
  for (const auto& f : recorder.frames) {
    const std::uint32_t pixel = f.pixels[20 * static_cast<size_t>(f.width) + 20];
    alphas.push_back(static_cast<int>(pixel & 0xFF));  // blue: grey 0x80 towards the probe's 0xC0
  }
  for (size_t i = 1; i < alphas.size(); ++i) EXPECT_GE(alphas[i], alphas[i - 1]) << i;
  EXPECT_EQ(alphas.back(), 0xC0);
  EXPECT_FALSE(dialog->m_bInputLocked);
}

// A drag of the window from its background, the blank background or a title's text (which counts as
// background), begins once the pointer, the button held, has moved more than the desktop's drag
// threshold from the press in either direction (the system's drag rectangle, SM_CXDRAG x SM_CYDRAG,
// centred on the press). A hand that shakes within it moves nothing; past it the window follows the
// pointer from the press point, so that its offset is always the pointer's offset from the press (the
// moves within the rectangle are not lost, a move back to the press point takes the window back).
class WindowDrag : public ControlTest {
 protected:
  void TearDown() override {
    wwin::SetParameters(wwin::Parameters{});
    ControlTest::TearDown();
  }
  // Presses at `at`, moves to each offset from there and releases where the last one left the
  // pointer, the whole gesture queued as a hand makes it; answers how far the window moved.
  POINT Drag(POINT at, const std::vector<POINT>& offsets) {
    RECT before, after;
    window->dialog->GetWindowRect(&before);
    wwin::InjectMouseMove(at.x, at.y);
    wwin::InjectMouseButton(wwin::Button::Left, true, at.x, at.y);
    POINT last = at;
    for (const POINT& offset : offsets) {
      last = POINT{at.x + offset.x, at.y + offset.y};
      wwin::InjectMouseMove(last.x, last.y);
    }
    wwin::InjectMouseButton(wwin::Button::Left, false, last.x, last.y);
    uitest::Pump();
    window->dialog->GetWindowRect(&after);
    sysclock::AdvanceMs(1000);  // the next press is no double click
    return POINT{after.left - before.left, after.top - before.top};
  }
};

TEST_F(WindowDrag, BeginsOutsideTheSystemsDragRectangleAndThenFollowsThePointerFromThePress) {
  CxSkinStatic* title = window->Add<CxSkinStatic>(
      nullptr, 1,
      {[](CxSkinStatic& s) { s.SetName(u"Title"); }, [](CxSkinStatic& s) { s.SetLeft(10); },
       [](CxSkinStatic& s) { s.SetTop(4); }, [](CxSkinStatic& s) { s.SetWidth(200); },
       [](CxSkinStatic& s) { s.SetHeight(22); }, [](CxSkinStatic& s) { s.SetText(u"Title"); }});
  ASSERT_NE(title, nullptr);
  Show();
  struct Case {
    const char* name;
    int threshold;             // the desktop's
    std::vector<POINT> moves;  // from the press point
    POINT moved;               // the window
  };
  constexpr int kStandard = 2;  // the layer's own: a 4 x 4 rectangle
  constexpr int kDesktop = 8;   // an X desktop's without a settings manager
  const Case cases[] = {
      {"1 right", kStandard, {{1, 0}}, {0, 0}},
      {"2 left and 2 up, the rectangle's edge", kStandard, {{-2, -2}}, {0, 0}},
      {"a hand that shakes", kStandard, {{1, 0}, {2, 1}, {-1, 2}, {-2, -2}, {0, 1}}, {0, 0}},
      {"3 right", kStandard, {{3, 0}}, {3, 0}},
      {"3 down", kStandard, {{0, 3}}, {0, 3}},
      {"within, then on", kStandard, {{1, 1}, {2, 2}, {3, 2}, {30, 20}}, {30, 20}},
      {"out and back to the press", kStandard, {{-6, 4}, {0, 0}}, {0, 0}},
      {"a 3-pixel hand on the desktop", kDesktop, {{3, 0}, {-3, 2}, {2, -3}}, {0, 0}},
      {"8 right and 8 up, the desktop's edge", kDesktop, {{8, 0}, {0, -8}, {-8, 8}}, {0, 0}},
      {"9 right past it", kDesktop, {{9, 0}}, {9, 0}},
      {"9 up past it", kDesktop, {{0, -9}}, {0, -9}},
      {"no threshold: any move", 0, {{1, 0}}, {1, 0}},
  };
  const struct {
    const char* name;
    POINT inside;  // of the title
  } places[] = {{"the title's text", {30, 11}}, {"the blank background", {60, 120}}};
  for (const auto& place : places) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(place.name) + ", " + c.name);
      wwin::SetDragThreshold(c.threshold);
      const POINT moved = Drag(window->ScreenPoint(title, place.inside), c.moves);
      EXPECT_EQ(moved.x, c.moved.x);
      EXPECT_EQ(moved.y, c.moved.y);
    }
  }
}

}  // namespace
