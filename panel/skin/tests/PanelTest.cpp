// The panel container: the scroll arithmetic, paging, the wheel and its report, painting.

#include <numeric>

#include "ControlFixture.h"
#include "gdiplus/control.h"
#include "skin/SkinPanel.h"
#include "skin/SkinStatic.h"

namespace {

// Sum and spread together fix the moves but not their order: 7 in 20 steps must be seven ones and
// thirteen zeros, 41 must be nineteen twos and one three. A distance of -60 divides evenly, hence
// twenty moves of -3.
TEST(ScrollSteps, StepsAddUpToTheDistanceAndDifferByAtMostOne) {
  struct Case {
    int distance, steps;
    std::vector<int> expectedSteps;  // empty: only the sum and the spread are checked
  };
  const std::vector<Case> cases = {
      {-60, 20, std::vector<int>(20, -3)}, {1000, 1, {1000}}, {7, 20, {}}, {-7, 20, {}}, {0, 20, std::vector<int>(20, 0)},
      {41, 20, {}},
  };
  for (const Case& c : cases) {
    ScrollSteps steps(c.distance, c.steps);
    std::vector<int> moves;
    for (int i = 0; i < c.steps; ++i) moves.push_back(steps.Next());
    EXPECT_EQ(std::accumulate(moves.begin(), moves.end(), 0), c.distance) << c.distance;
    const auto [low, high] = std::minmax_element(moves.begin(), moves.end());
    EXPECT_LE(*high - *low, 1) << c.distance;
    if (!c.expectedSteps.empty()) {
      EXPECT_EQ(moves, c.expectedSteps) << c.distance;
    }
  }
}

// The panel shows 100 rows, and both children start at row 300, so they come into view only by
// scrolling. `item` follows the scroll position; `plain` is the control sample that must not move.
class PanelTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    panelHandler = new RecordingHandler(u"Panel");
    panel = window->Add<CxSkinPanel>(nullptr, 1, {[](CxSkinPanel& p) { p.SetLeft(20); }, [](CxSkinPanel& p) { p.SetTop(20); },
                                                  [](CxSkinPanel& p) { p.SetWidth(200); }, [](CxSkinPanel& p) { p.SetHeight(100); }});
    panel->m_pEventSink = panelHandler;
    item = window->Add<CxSkinStatic>(panel, 2, {[](CxSkinStatic& s) { s.SetTop(300); }, [](CxSkinStatic& s) { s.SetLeft(10); },
                                                [](CxSkinStatic& s) { s.SetWidth(50); }, [](CxSkinStatic& s) { s.SetHeight(20); },
                                                [](CxSkinStatic& s) { s.SetBackground(0xFFE0E0E0); }});
    plain = new CLayerWnd();
    const RECT r{100, 300, 150, 320};
    plain->Create(&r, panel, 3);  // not a skinned control: it stays where it is
  }
  RECT RectOf(CLayerWnd* layer) {
    RECT r;
    layer->GetRect(&r);
    return r;
  }
  // Calls the panel's handler directly with a point over the panel, so the result tells whether
  // the panel scrolled.
  BOOL Wheel(int delta) {
    const POINT at = window->ScreenPoint(panel);
    return panel->OnMouseWheel(0, static_cast<short>(delta), at);
  }

  CxSkinPanel* panel = nullptr;
  RecordingHandler* panelHandler = nullptr;
  CxSkinStatic* item = nullptr;
  CLayerWnd* plain = nullptr;
};

TEST_F(PanelTest, WheelScrollsVerticallyWithinTheSizeAndReportsIt) {
  IxSkinPanel* p = panel;
  // The scroll size is itself the greatest position, not the height of the content. From 240 a
  // page of 120 would lead to 360, which is cut to 300; going back from there gives 180. The
  // item's top is 300 less the position.
  p->SetScrollSize(300, TRUE);
  p->SetPageSize(120, TRUE);
  p->ScrollTo(240, TRUE, FALSE);
  EXPECT_EQ(RectOf(item).top, 60);
  Show();
  EXPECT_TRUE(Wheel(-WHEEL_DELTA));  // toward the user: forward
  EXPECT_EQ(p->GetScrollPos(TRUE), 300);
  EXPECT_EQ(panel->AppliedOffset(TRUE), 300);
  EXPECT_EQ(RectOf(item).top, 0);
  EXPECT_EQ(RectOf(plain).top, 300);
  EXPECT_EQ(panelHandler->calls, std::vector<std::string>{"OnScroll 1 300"});
  // At the end of the range the wheel returns FALSE and sends no second report.
  EXPECT_FALSE(Wheel(-WHEEL_DELTA));
  EXPECT_EQ(panelHandler->calls.size(), 1u);
  EXPECT_TRUE(Wheel(WHEEL_DELTA));
  EXPECT_EQ(p->GetScrollPos(TRUE), 180);
  EXPECT_EQ(RectOf(item).top, 120);
}

TEST_F(PanelTest, WheelScrollsHorizontallyWhenTheVerticalAxisCannotMove) {
  IxSkinPanel* p = panel;
  // The vertical size is left unset, so the wheel turns to the horizontal axis. The positions are
  // 60 and then 100, cut from 120; the item's left edge goes from 10 to -50.
  p->SetScrollSize(100, FALSE);
  p->SetPageSize(60, FALSE);
  Show();
  EXPECT_TRUE(Wheel(-WHEEL_DELTA));
  EXPECT_EQ(p->GetScrollPos(FALSE), 60);
  EXPECT_EQ(RectOf(item).left, -50);
  EXPECT_TRUE(Wheel(-WHEEL_DELTA));
  EXPECT_FALSE(Wheel(-WHEEL_DELTA));
  EXPECT_EQ(panelHandler->calls, (std::vector<std::string>{"OnScroll 0 60", "OnScroll 0 100"}));
  EXPECT_FALSE(panel->OnMouseWheel(0, -WHEEL_DELTA, window->ScreenPoint(window->dialog, POINT{300, 190})))
      << "outside the panel";
}

TEST_F(PanelTest, WheelReachesThePanelThroughTheWindowAndAPanelWithoutSinkStillScrolls) {
  // The sink pointers are cleared before the handlers are released, so neither the panel nor the
  // dialog keeps a pointer to a released handler.
  panel->m_pEventSink = nullptr;
  panelHandler->Release();
  window->dialog->m_pEventSink = nullptr;
  handler->Release();
  handler = nullptr;
  IxSkinPanel* p = panel;
  p->SetScrollSize(300, TRUE);
  p->SetPageSize(100, TRUE);
  Show();
  input.Wheel(window->ScreenPoint(panel), -WHEEL_DELTA);
  EXPECT_EQ(p->GetScrollPos(TRUE), 100);
}

TEST_F(PanelTest, ScrollToIsNotClampedPagingIs) {
  IxSkinPanel* p = panel;
  p->SetScrollSize(300, TRUE);
  // The position 1000 lies far beyond the size of 300 and is still applied: 300 - 1000 = -700.
  p->ScrollTo(1000, TRUE, FALSE);
  EXPECT_EQ(RectOf(item).top, -700);
  p->ScrollTo(0, TRUE, TRUE);
  EXPECT_EQ(RectOf(item).top, 300);
  p->SetPageSize(120, TRUE);
  // The third page would reach 360 and stops at 300; the fourth stays there.
  for (int expected : {120, 240, 300, 300}) {
    p->PageForward(TRUE);
    EXPECT_EQ(p->GetScrollPos(TRUE), expected);
  }
  p->PageBack(TRUE);
  EXPECT_EQ(p->GetScrollPos(TRUE), 180);
  EXPECT_EQ(RectOf(item).top, 120);
  EXPECT_TRUE(panelHandler->calls.empty()) << "only the wheel reports";
  // A negative scroll size becomes 0, while a negative page size is ignored and the 120 from above
  // remains.
  p->SetScrollSize(-5, FALSE);
  EXPECT_EQ(p->GetScrollSize(FALSE), 0);
  p->SetPageSize(-5, TRUE);
  EXPECT_EQ(p->GetPageSize(TRUE), 120);
  p->SetAnimateStyle(7);
  EXPECT_EQ(p->GetAnimateStyle(), 7);
}

TEST_F(PanelTest, PanelPaintsItsBackgroundAndChildrenAndLeavesNoObjectsBehind) {
  panel->SetBackgroundBitmap(LoadBitmapFromFile(Skin(testskin::kPanelBackgroundFile)));
  IxSkinPanel* p = panel;
  // Brings the item's top to 300 - 280 = 20, so the point (30, 30) lies on the item and (100, 60)
  // on bare background.
  p->ScrollTo(280, TRUE, FALSE);
  Show();
  EXPECT_EQ(ColourAt(panel, {100, 60}), testskin::kPanelBackground);
  EXPECT_EQ(ColourAt(panel, {30, 30}), 0xFFE0E0E0u);
  panel->SetRotateAngle(10, FALSE);  // the drawing through GDI+ too
  window->dialog->CLayerWnd::Invalidate(TRUE);
  // The counts are taken after one rotated repaint, so objects made once and kept are already
  // included; a hundred more repaints must not add to any kind.
  std::vector<long> before;
  for (int k = 0; k < static_cast<int>(wgdi::Kind::Count); ++k) before.push_back(wgdi::Live(static_cast<wgdi::Kind>(k)));
  for (int i = 0; i < 100; ++i) window->dialog->CLayerWnd::Invalidate(TRUE);
  for (int k = 0; k < static_cast<int>(wgdi::Kind::Count); ++k)
    EXPECT_EQ(wgdi::Live(static_cast<wgdi::Kind>(k)), before[static_cast<size_t>(k)]) << wgdi::KindName(static_cast<wgdi::Kind>(k));
}

TEST_F(PanelTest, ZeroSizePanelPaintsNothing) {
  auto* empty = window->Add<CxSkinPanel>(nullptr, 4, {});
  empty->SetBackgroundBitmap(LoadBitmapFromFile(Skin(testskin::kPanelBackgroundFile)));
  Show();
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  // Counted after `dc` exists, so only a DC that Paint itself left behind would change the number.
  const long dcs = wgdi::Live(wgdi::Kind::Dc);
  empty->Paint(&dc, nullptr);
  EXPECT_EQ(wgdi::Live(wgdi::Kind::Dc), dcs);
  EXPECT_EQ(ColourAt(window->dialog, {280, 170}), testskin::kDialogBackground);
}

}  // namespace
