/*
 * Drives CLayerWnd's tree routing without a real window, through a root layer and probe layers
 * that write each call they receive into one shared string log. A test builds children under the
 * root, calls a root or layer method directly, then takes the log and compares it with the exact
 * calls, order and coordinates expected. Child rectangles are relative to their parent, and a
 * child added later lies above earlier ones, so input is expected top first and painting bottom
 * first. Taking the log empties it, so each comparison covers only what happened since the last
 * one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ProbeLayer.h"
#include "uitest/RecordingHandler.h"
#include "gdiplus/png.h"
#include "skin/ItemAnimation.h"
#include "skin/LayerWnd.h"
#include "skin/SkinObject.h"

namespace {

// A root without a window: it records what reaches it and keeps focus and capture.
class RecordingRoot : public CLayerWnd {
 public:
  // The log is borrowed and must outlive the root.
  explicit RecordingRoot(std::vector<std::string>* log) : log_(log) {
    m_pOwnerWnd = &window_;
    m_rect = RECT{0, 0, 200, 200};
  }
  // Invalidations climbing the tree end here as text. The rectangle is read without a null check,
  // so callers must pass one.
  void InvalidateRect(const RECT* rect, BOOL whole) override {
    log_->push_back("root invalidate " + std::to_string(rect->left) + "," + std::to_string(rect->top) + "," +
                    std::to_string(rect->right) + "," + std::to_string(rect->bottom) + (whole ? " whole" : ""));
  }
  void SetFocusLayer(CLayerWnd* layer) override { focus = layer; }
  CLayerWnd* GetFocusLayer() override { return focus; }
  void SetCaptureLayer(CLayerWnd* layer) override { capture = layer; }
  CLayerWnd* GetCaptureLayer() override { return capture; }
  // The hover pointer exists only in this class, so it is cleared here; focus and capture have to
  // be cleared through the setters above.
  void ForgetLayer(CLayerWnd* layer) override {
    CLayerWnd::ForgetLayer(layer);
    if (hover == layer) hover = nullptr;
  }
  CLayerWnd* focus = nullptr;
  CLayerWnd* capture = nullptr;
  CLayerWnd* hover = nullptr;

 private:
  std::vector<std::string>* log_;
  CWnd window_;
};

class LayerTree : public testing::Test {
 protected:
  // The layers are emptied out while the root is still a whole RecordingRoot, so its overrides can
  // still be reached as they go.
  void TearDown() override {
    root.DestroyChildren();
  }
  // The layer is allocated here and then belongs to the tree: a test may delete it itself, and
  // whatever remains goes in TearDown.
  ProbeLayer* Add(CLayerWnd* parent, const char* name, RECT r, bool container = false) {
    auto* layer = new ProbeLayer(name, &log, container);
    layer->Create(&r, parent, 1);
    return layer;
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  // Declared before the root, which keeps its address: members are destroyed in reverse order, so
  // the log outlives the root.
  std::vector<std::string> log;
  RecordingRoot root{&log};
};

TEST_F(LayerTree, ButtonRoutingGoesToTheTopMostEnabledVisibleHitChildOnly) {
  ProbeLayer* lower = Add(&root, "lower", {0, 0, 100, 100});
  ProbeLayer* upper = Add(&root, "upper", {50, 50, 150, 150});
  ProbeLayer* panel = Add(&root, "panel", {0, 120, 100, 200}, true);
  ProbeLayer* inner = Add(panel, "inner", {10, 10, 50, 50});
  struct Case {
    const char* what;
    std::function<void()> setUp;
    POINT at;
    std::vector<std::string> expected;
  };
  // Expected points are relative to the receiver: upper starts at 50,50, so 60,60 becomes 10,10.
  // For inner, 15,135 less the panel's 0,120 gives 15,15, and less inner's 10,10 gives 5,5.
  const std::vector<Case> cases = {
      {"overlap: the later child", [] {}, {60, 60}, {"upper OnLButtonDown 10,10"}},
      {"only the lower one there", [] {}, {20, 20}, {"lower OnLButtonDown 20,20"}},
      {"hidden upper lets it through", [&] { upper->SetVisible(FALSE, FALSE); }, {60, 60}, {"lower OnLButtonDown 60,60"}},
      {"disabled upper takes nothing and stops nothing",
       [&] { upper->Enable(FALSE); }, {60, 60}, {"lower OnLButtonDown 60,60"}},
      {"through a container, relative twice", [] {}, {15, 135}, {"inner OnLButtonDown 5,5"}},
      {"a disabled parent disables its children", [&] { panel->Enable(FALSE); }, {15, 135}, {}},
      {"nothing there", [] {}, {190, 10}, {}},
  };
  for (const Case& c : cases) {
    // Undoes what the previous case switched off. The second argument is FALSE so that no repaint
    // request gets into the log ahead of the button call.
    upper->SetVisible(TRUE, FALSE);
    upper->Enable(TRUE);
    panel->Enable(TRUE);
    c.setUp();
    root.OnLButtonDown(0, c.at);
    EXPECT_EQ(Take(), c.expected) << c.what;
  }
  // The last case changed no flags, so upper is visible and enabled again and takes these messages
  // too.
  root.OnRButtonUp(0, {60, 60});
  root.OnLButtonDblClk(0, {60, 60});
  root.OnLButtonUp(0, {60, 60});
  EXPECT_EQ(Take(), (std::vector<std::string>{"upper OnRButtonUp 10,10", "upper OnLButtonDblClk 10,10",
                                              "upper OnLButtonUp 10,10"}));
  (void)lower;
  (void)inner;
}

TEST_F(LayerTree, MovesHoverEveryHitControlAndSendOutToHoveredOnesLeft) {
  Add(&root, "a", {0, 0, 50, 50});
  Add(&root, "b", {40, 0, 90, 50});
  ProbeLayer* panel = Add(&root, "panel", {0, 100, 100, 200}, true);
  Add(panel, "c", {0, 0, 20, 20});
  root.OnMouseMove(0, {45, 10});
  EXPECT_EQ(Take(), (std::vector<std::string>{"b OnMouseMove 5,10", "a OnMouseMove 45,10"}));
  // 80 is past a's right edge at 50 but still on b, which starts at 40: b gets 40,10, and a is
  // told once that the pointer left.
  root.OnMouseMove(0, {80, 10});
  EXPECT_EQ(Take(), (std::vector<std::string>{"b OnMouseMove 40,10", "a OnMouseOut"}));
  root.OnMouseMove(0, {5, 105});
  EXPECT_EQ(Take(), (std::vector<std::string>{"c OnMouseMove 5,5", "b OnMouseOut"}));
  root.OnMouseLeave();  // the panel is a container: its own children keep their hover
  EXPECT_EQ(Take(), std::vector<std::string>{});
  // Unlike a move, this tells every layer, even a and b, which had already been left; a parent
  // comes before its children.
  root.ClearHover(FALSE);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a OnMouseOut", "b OnMouseOut", "panel OnMouseOut", "c OnMouseOut"}));
}

TEST_F(LayerTree, WheelAsksChildrenFromTheTopUntilOneTakesIt) {
  ProbeLayer* a = Add(&root, "a", {0, 0, 10, 10});
  ProbeLayer* b = Add(&root, "b", {0, 0, 10, 10});
  ProbeLayer* c = Add(&root, "c", {0, 0, 10, 10});
  b->wheelAnswer = TRUE;
  // c is asked first and declines, b accepts, so a is never asked.
  EXPECT_TRUE(root.OnMouseWheel(0, 120, {500, 500}));  // the point is not looked at
  EXPECT_EQ(Take(), (std::vector<std::string>{"c OnMouseWheel 120", "b OnMouseWheel 120"}));
  root.Enable(FALSE);
  EXPECT_FALSE(root.OnMouseWheel(0, 120, {5, 5}));
  EXPECT_TRUE(Take().empty());
  (void)a;
  (void)c;
}

TEST_F(LayerTree, ChildFromPointFindsTheDeepestControlThroughContainers) {
  ProbeLayer* back = Add(&root, "back", {0, 0, 200, 200});
  ProbeLayer* panel = Add(&root, "panel", {50, 50, 150, 150}, true);
  ProbeLayer* inner = Add(panel, "inner", {10, 10, 30, 30});
  ProbeLayer* empty = Add(&root, "empty", {0, 0, 40, 40}, true);
  struct Case {
    POINT at;
    CLayerWnd* expected;
  };
  const std::vector<Case> cases = {
      {{65, 65}, inner},  // through the panel
      {{100, 100}, back},  // inside the panel but on none of its children: the search goes on below it
      {{10, 10}, back},    // an empty container on top does not stop it
      {{300, 300}, nullptr},
  };
  for (const Case& c : cases) {
    // ChildFromPoint takes a pointer to a non-const point, so each case works on a copy.
    POINT p = c.at;
    EXPECT_EQ(root.ChildFromPoint(&p), c.expected) << c.at.x << "," << c.at.y;
  }
  inner->Enable(FALSE);  // enabled flags are not looked at
  POINT p{65, 65};
  EXPECT_EQ(root.ChildFromPoint(&p), inner);
  EXPECT_TRUE(root.IsPointOnChild({65, 65}, FALSE));
  // With back hidden, only the panel's bare area is left under 100,100, which tells the deep
  // search from the shallow one.
  back->SetVisible(FALSE, FALSE);
  EXPECT_FALSE(root.IsPointOnChild({100, 100}, FALSE));
  EXPECT_TRUE(root.IsPointOnChild({100, 100}, TRUE));  // shallow: the panel itself
  EXPECT_TRUE(root.IsDescendant(inner));
  (void)empty;
}

TEST_F(LayerTree, PaintGoesBottomFirstSkipsWhatTheClipMissesAndSetsEachViewportOrigin) {
  Add(&root, "a", {0, 0, 50, 50});
  Add(&root, "b", {40, 40, 120, 120});
  ProbeLayer* hidden = Add(&root, "hidden", {0, 0, 10, 10});
  hidden->SetVisible(FALSE, FALSE);
  Add(&root, "far", {150, 150, 200, 200});
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, 200, 200);
  CBitmap* previous = dc.SelectObject(&bitmap);
  // The clip touches a's corner (45 to 50) and b's (from 45), but misses far, which starts at 150.
  const RECT clip{45, 45, 60, 60};
  root.Paint(&dc, &clip);
  EXPECT_EQ(Take(), (std::vector<std::string>{"a Paint at 0,0", "b Paint at 40,40"}));
  const wgdi::Picture picture = wgdi::PictureOfDc(dc.GetSafeHdc());
  EXPECT_EQ(picture.At(110, 110), 0xFF3060C0u);  // partly inside the clip: painted completely
  EXPECT_EQ(dc.GetViewportOrg().x, 0);  // restored
  root.Paint(&dc, nullptr);
  // Without a clip far is painted too, making three; hidden still is not.
  EXPECT_EQ(Take().size(), 3u);
  // The bitmap is destroyed before the DC, being declared after it, and GDI cannot delete a bitmap
  // that is still selected.
  dc.SelectObject(previous);
}

TEST_F(LayerTree, InvalidationReachesTheRootInItsCoordinatesAndCoversTheStartOfAnAnimation) {
  ProbeLayer* panel = Add(&root, "panel", {10, 20, 110, 120}, true);
  ProbeLayer* leaf = Add(panel, "leaf", {5, 5, 25, 15});
  // Each parent adds its origin: 5,5,25,15 moved by the panel's 10,20 becomes 15,25,35,35.
  leaf->Invalidate(FALSE);
  panel->Invalidate(TRUE);
  EXPECT_EQ(Take(), (std::vector<std::string>{"root invalidate 15,25,35,35", "root invalidate 10,20,110,120 whole"}));
  leaf->SetVisible(TRUE, TRUE);  // unchanged: no repaint
  EXPECT_TRUE(Take().empty());
  leaf->SetVisible(FALSE, TRUE);
  EXPECT_EQ(Take().size(), 1u);
  // While an animation with a fade runs, the area it covered when it started repaints.
  CItemAnimation running;
  panel->m_pAnimation = &running;
  panel->m_rcSaved = RECT{0, 0, 300, 300};
  panel->m_nAnimTransparency = 40;
  // The saved rectangle is already in root coordinates: shifted by the panel's origin it would
  // come out as 10,20,310,320. It also contains leaf's own area, so one request is enough.
  leaf->Invalidate(FALSE);
  // The animation is a local that dies before TearDown destroys the panel, so the pointer must not
  // stay behind.
  panel->m_pAnimation = nullptr;
  EXPECT_EQ(Take(), std::vector<std::string>{"root invalidate 0,0,300,300"});
}

TEST_F(LayerTree, DeletedLayersLeaveNoPointerBehindAndRoutingSurvivesDeletionsDuringIt) {
  ProbeLayer* a = Add(&root, "a", {0, 0, 50, 50});
  ProbeLayer* b = Add(&root, "b", {0, 0, 50, 50});
  ProbeLayer* c = Add(&root, "c", {0, 0, 50, 50});
  root.focus = a;
  root.capture = a;
  root.hover = a;
  delete a;  // without RemoveChild
  EXPECT_EQ(root.GetChildCount(), 2);
  EXPECT_EQ(root.focus, nullptr);
  EXPECT_EQ(root.capture, nullptr);
  EXPECT_EQ(root.hover, nullptr);
  // The layer is already freed, so only the pointer's value may be used to answer this.
  EXPECT_FALSE(CLayerWnd::IsLive(a));
  // The top child deletes the one below it in the middle of a move: the walk skips it.
  c->actions["OnMouseMove"] = [b] { delete b; };
  // c is on top and runs first, so b is gone before its turn and logs nothing.
  root.OnMouseMove(0, {10, 10});
  EXPECT_EQ(Take(), std::vector<std::string>{"c OnMouseMove 10,10"});
  // A child deletes the container that is routing to it.
  ProbeLayer* panel = Add(&root, "panel", {0, 100, 100, 200}, true);
  ProbeLayer* x = Add(panel, "x", {0, 0, 10, 10});
  Add(panel, "y", {0, 0, 10, 10});
  x->actions["OnMouseMove"] = [panel] {
    panel->DestroyChildren();
    delete panel;
  };
  // y is above x and hears the move first; x then destroys the panel. The root must still finish
  // its own walk, since c, hovered by the previous move, is owed its OnMouseOut. The point has to
  // stay off c, whose action would delete b again.
  root.OnMouseMove(0, {5, 105});
  EXPECT_EQ(Take(), (std::vector<std::string>{"y OnMouseMove 5,5", "x OnMouseMove 5,5", "c OnMouseOut"}));
  root.DestroyChildren();
  root.DestroyChildren();  // twice is fine
  EXPECT_EQ(root.GetChildCount(), 0);
}

}  // namespace
