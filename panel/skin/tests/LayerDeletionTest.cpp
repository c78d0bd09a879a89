// Deleting layers under a live window: a container emptied (or dropped whole) while one of its
// controls holds the focus, the capture, the hover or a shown tooltip leaves nothing of the window
// pointing at the freed controls, and the next key, move and click reach only live layers. Deleting
// a control that holds none of them leaves the focus and capture where they are.

#include <functional>

#include "ControlFixture.h"
#include "skin/SkinButton.h"
#include "skin/SkinPanel.h"
#include "skin/SkinToolTip.h"

namespace {

class LayerDeletion : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    outer = Button(nullptr, u"Outer", 220, 40);
    window->dialog->m_bDraggable = FALSE;  // a click where a dropped panel was lands on the background
    Show();
  }
  CxSkinButton* Button(IxSkinObject* owner, const char16_t* name, int left, int top) {
    return window->Add<CxSkinButton>(owner, 1, {[=](CxSkinButton& b) { b.SetName(name); }, [=](CxSkinButton& b) { b.SetLeft(left); },
                                                [=](CxSkinButton& b) { b.SetTop(top); },
                                                [&](CxSkinButton& b) { b.SetNormalSkin(Skin(testskin::kButtonNormalFile)); },
                                                [=](CxSkinButton& b) { b.SetTooltip(name); }});
  }
  // A panel at (20, 20) holding one button, "Inner", at (10, 10) inside it.
  void BuildPanel() {
    panel = window->Add<CxSkinPanel>(nullptr, 1, {[](CxSkinPanel& p) { p.SetLeft(20); }, [](CxSkinPanel& p) { p.SetTop(20); },
                                                  [](CxSkinPanel& p) { p.SetWidth(180); }, [](CxSkinPanel& p) { p.SetHeight(150); }});
    inner = Button(panel, u"Inner", 10, 10);
    innerAt = window->ScreenPoint(inner);
  }
  bool ToolOf(const CLayerWnd* layer) {
    for (const auto& tool : window->dialog->GetToolTip()->Tools())
      if (tool->layer == layer) return true;
    return false;
  }

  CxSkinButton* outer = nullptr;
  CxSkinPanel* panel = nullptr;
  CxSkinButton* inner = nullptr;
  POINT innerAt{};
};

TEST_F(LayerDeletion, EmptiedContainerLeavesNoFocusCaptureHoverOrTipOnItsControls) {
  struct Hold {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Hold> holds = {
      {"focus", [this] { input.Click(innerAt); }},
      {"capture",
       [this] {
         input.Move(innerAt);
         input.Press();
       }},
      {"hover", [this] { input.Move(innerAt); }},
      {"tooltip",
       [this] {
         input.Move(innerAt);
         uitest::Advance(510);
       }},
  };
  struct Empty {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Empty> empties = {
      {"children destroyed", [this] { panel->DestroyChildren(); }},
      // How a device panel is dropped: detached, emptied, its hover states cleared, deleted.
      {"panel dropped",
       [this] {
         window->dialog->RemoveChild(panel);
         panel->DestroyChildren();
         panel->OnMouseMove(0, POINT{0, 0});
         delete panel;
         panel = nullptr;
       }},
  };
  CxSkinDialog* dialog = window->dialog;
  CxSkinToolTip* tip = dialog->GetToolTip();
  for (const Empty& empty : empties) {
    for (const Hold& hold : holds) {
      SCOPED_TRACE(std::string(hold.name) + ", " + empty.name);
      BuildPanel();
      hold.make();
      const CLayerWnd* gone = inner;
      ASSERT_TRUE(dialog->GetFocusLayer() == gone || dialog->GetCaptureLayer() == gone || dialog->HoverLayer() == gone ||
                  tip->IsShown());
      Calls();
      empty.run();
      EXPECT_NE(dialog->GetFocusLayer(), gone);
      EXPECT_NE(dialog->GetCaptureLayer(), gone);
      EXPECT_NE(dialog->HoverLayer(), gone);
      EXPECT_FALSE(ToolOf(gone));
      EXPECT_EQ(tip->CurrentTool(), nullptr);
      EXPECT_FALSE(tip->IsShown());
      input.Key('A');
      input.Release();  // ends the press of the capture case; a plain release elsewhere
      input.Move(POINT{innerAt.x + 2, innerAt.y + 1});
      uitest::Advance(510);
      input.Click(innerAt);
      EXPECT_TRUE(Calls().empty());
      input.Click(window->ScreenPoint(outer));  // the rest of the window works on
      EXPECT_EQ(Calls(), std::vector<std::string>{"OnClick Outer"});
      if (panel != nullptr) delete panel;
      panel = nullptr;
    }
  }
}

TEST_F(LayerDeletion, DeletingAControlKeepsTheFocusAndCaptureItDoesNotHold) {
  BuildPanel();
  input.Move(window->ScreenPoint(outer));
  input.Press();  // a drag on Outer: it holds the focus and the capture
  ASSERT_EQ(window->dialog->GetCaptureLayer(), outer);
  panel->DestroyChildren();  // a handler rebuilding another panel meanwhile
  inner = Button(panel, u"Inner", 10, 10);
  EXPECT_EQ(window->dialog->GetFocusLayer(), outer);
  EXPECT_EQ(window->dialog->GetCaptureLayer(), outer);
  input.Release();
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnClick Outer"});
  EXPECT_EQ(window->dialog->GetFocusLayer(), outer);

  // A control whose descendant holds them clears them: the panel deleted alone while Inner has both.
  input.Move(innerAt);
  input.Press();
  ASSERT_EQ(window->dialog->GetCaptureLayer(), inner);
  delete panel;  // Inner stays alive, detached
  EXPECT_EQ(window->dialog->GetFocusLayer(), nullptr);
  EXPECT_EQ(window->dialog->GetCaptureLayer(), nullptr);
  input.Release();
  EXPECT_TRUE(Calls().empty());
  delete inner;
}

}  // namespace
