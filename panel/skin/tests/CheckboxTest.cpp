// The check box and the radio button: toggling, the radio group's scope, disabled controls.

#include <functional>

#include "ControlFixture.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"
#include "win32/text.h"

namespace {

class CheckTest : public ControlTest {
 protected:
  template <typename C>
  C* Make(IxSkinObject* owner, const char16_t* name, int left, int top, const std::u16string& group = u"G") {
    auto* c = window->Add<C>(owner, 1,
                             {[=](C& x) { x.SetName(name); }, [=](C& x) { x.SetLeft(left); }, [=](C& x) { x.SetTop(top); },
                              [&](C& x) { x.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile)); },
                              [&](C& x) { x.SetCheckNormalSkin(Skin(testskin::kCheckOnFile)); }});
    if constexpr (std::is_same_v<C, CxSkinRadioButton>) c->SetGroupName(group);
    return c;
  }
  CxSkinPanel* Panel(IxSkinObject* owner, int left, int top, RecordingHandler* sink) {
    auto* p = window->Add<CxSkinPanel>(owner, 1, {[=](CxSkinPanel& x) { x.SetLeft(left); }, [=](CxSkinPanel& x) { x.SetTop(top); },
                                                  [](CxSkinPanel& x) { x.SetWidth(140); }, [](CxSkinPanel& x) { x.SetHeight(70); }});
    p->m_pEventSink = sink;
    return p;
  }
  void Click(CLayerWnd* c) {
    input.Click(window->ScreenPoint(c));
    uitest::Advance(1000);  // the next click is no double click
  }
  POINT Outside() { return window->ScreenPoint(window->dialog, POINT{310, 190}); }
};

TEST_F(CheckTest, CheckBoxTogglesOnAClickInsideWhileEnabled) {
  auto* box = Make<CxSkinCheckbox>(nullptr, u"Mute", 20, 20);
  Show();
  Click(box);
  EXPECT_TRUE(box->GetCheck());
  EXPECT_EQ(CentreColour(box), testskin::kCheckOn);
  Click(box);
  EXPECT_FALSE(box->GetCheck());
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnClick Mute", "OnClick Mute"}));

  input.Move(window->ScreenPoint(box));
  input.Press();
  input.Move(Outside());
  input.Release();
  EXPECT_FALSE(box->GetCheck()) << "released outside";
  box->Enable(FALSE, FALSE);
  Click(box);
  EXPECT_FALSE(box->GetCheck()) << "disabled";

  box->Enable(TRUE, FALSE);
  uitest::Advance(1000);
  input.Move(window->ScreenPoint(box));
  input.Press();
  box->Enable(FALSE, FALSE);  // disabled between the press and the release
  input.Release();
  EXPECT_FALSE(box->GetCheck());
  EXPECT_TRUE(Calls().empty());
}

// A switch's box: its state images keep their own size at the left, two pixels in from the edge (the
// focus mark's room) and centred down the control, in both states; the text starts beside the box and
// nothing of it is drawn over the box.
TEST_F(CheckTest, ASwitchDrawsItsBoxAtTheLeftAtItsOwnSizeAndItsTextBesideIt) {
  auto* box = window->Add<CxSkinCheckbox>(
      nullptr, 1,
      {[](CxSkinCheckbox& x) { x.SetName(u"Copy"); }, [](CxSkinCheckbox& x) { x.SetLeft(20); },
       [](CxSkinCheckbox& x) { x.SetTop(20); }, [](CxSkinCheckbox& x) { x.SetWidth(160); },
       [](CxSkinCheckbox& x) { x.SetHeight(24); }, [](CxSkinCheckbox& x) { x.SetText(u"Channel copy"); },
       [](CxSkinCheckbox& x) { x.SetForeground(0xFFFFFFFF); }, [](CxSkinCheckbox& x) { x.SetTextHAlign(0); },
       [](CxSkinCheckbox& x) { x.SetImagePlacement(kImageAtLeft); },
       [&](CxSkinCheckbox& x) { x.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile)); },
       [&](CxSkinCheckbox& x) { x.SetCheckNormalSkin(Skin(testskin::kCheckOnFile)); }});
  Show();
  const RECT text = box->TextRect();
  EXPECT_EQ(text.left, kGlyphFocusRoom + 18 + kGlyphTextGap);
  EXPECT_EQ(text.right, 160 - kTextSideInset);
  RECT at;
  box->GetRectInRoot(&at);
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    box->SetCheck(checked, TRUE);
    const wgdi::Picture frame = uitest::CaptureFrame(window->dialog->m_hWnd);
    const auto colour = [&](int x, int y) { return uitest::Straight(frame.At(at.left + x, at.top + y)); };
    const std::uint32_t face = checked ? testskin::kCheckOn : testskin::kCheckOff;
    EXPECT_EQ(colour(9, 12), face);
    EXPECT_EQ(colour(9, 1), testskin::kDialogBackground) << "above the box: the box is not stretched";
    EXPECT_EQ(colour(150, 12), testskin::kDialogBackground) << "the right end shows no face";
    EXPECT_EQ(colour(1, 12), testskin::kDialogBackground) << "the focus mark's room left of the box";
    // The box is 18 x 18 from (2, 3), its fill inside a one-pixel border of its own.
    int lit = 0, overBox = 0;
    for (int y = 3; y < 21; ++y) {
      for (int x = 3; x < 19; ++x) overBox += y > 3 && y < 20 && colour(x, y) != face ? 1 : 0;
      for (int x = text.left; x < text.right; ++x) lit += colour(x, y) != testskin::kDialogBackground ? 1 : 0;
    }
    EXPECT_EQ(overBox, 0) << "the text is not drawn over the box";
    EXPECT_GT(lit, 0) << "the text beside the box";
  }
}

// A check box and a radio button that carry their words (the box at the left, the words beside it)
// are pressed by a press on the words as by one on the box: the check box toggles, the radio button is
// chosen in its group, each reports its click. Focused by Tab, the focus mark goes round the box and
// the words: along the control's edge from its left, a pixel clear of the box, and just past the
// words, never over the box.
TEST_F(CheckTest, APressOnTheWordsPressesTheBoxAndTheFocusMarkGoesRoundBoxAndWords) {
  constexpr std::uint32_t kWords = 0xFFFFFFFF;
  const auto labelled = [&]<typename C>(C*, const char16_t* name, int top, const char16_t* words) {
    C* c = window->Add<C>(nullptr, 1,
                          {[=](C& x) { x.SetName(name); }, [](C& x) { x.SetLeft(20); }, [=](C& x) { x.SetTop(top); },
                           [](C& x) { x.SetWidth(200); }, [](C& x) { x.SetHeight(24); },
                           [](C& x) { x.SetImagePlacement(kImageAtLeft); }, [](C& x) { x.SetTextHAlign(0); },
                           [](C& x) { x.SetForeground(kWords); }, [=](C& x) { x.SetText(words); },
                           [&](C& x) { x.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile)); },
                           [&](C& x) { x.SetCheckNormalSkin(Skin(testskin::kCheckOnFile)); }});
    if constexpr (std::is_same_v<C, CxSkinRadioButton>) c->SetGroupName(u"G");
    return c;
  };
  auto* copy = labelled(static_cast<CxSkinCheckbox*>(nullptr), u"Copy", 20, u"Channel copy");
  auto* front = labelled(static_cast<CxSkinRadioButton*>(nullptr), u"Front", 60, u"Front jack");
  auto* rear = labelled(static_cast<CxSkinRadioButton*>(nullptr), u"Rear", 100, u"Rear line out");
  front->SetCheck(TRUE, FALSE);
  Show();
  const auto onWords = [&](CxSkinButton* control) {
    const RECT words = control->TextBounds();
    EXPECT_GT(words.left, kGlyphFocusRoom + 18) << "the words stand beside the box";
    return window->ScreenPoint(control, POINT{(words.left + words.right) / 2, (words.top + words.bottom) / 2});
  };
  input.Click(onWords(copy));
  uitest::Advance(1000);
  EXPECT_TRUE(copy->GetCheck());
  input.Click(onWords(rear));
  uitest::Advance(1000);
  EXPECT_TRUE(rear->GetCheck());
  EXPECT_FALSE(front->GetCheck()) << "the group follows";
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OnClick Copy", "OnClick Rear"}));

  for (CxSkinCheckbox* control : std::initializer_list<CxSkinCheckbox*>{copy, rear}) {
    SCOPED_TRACE(wtext::ToUtf8(control->GetName()));
    for (int i = 0; i < 4 && window->dialog->GetFocusLayer() != control; ++i) input.Key(VK_TAB);
    ASSERT_EQ(window->dialog->GetFocusLayer(), control);
    const RECT words = control->TextBounds();
    // The dots lie where x + y is even; the right side runs a pixel past the words and one more.
    const LONG side = words.right + 1;
    EXPECT_EQ(ColourAt(control, {0, 0}), kWords) << "the mark's first dot, at the control's corner";
    EXPECT_EQ(ColourAt(control, {0, 12}), kWords) << "its left side, left of the box";
    EXPECT_EQ(ColourAt(control, {1, 12}), testskin::kDialogBackground) << "a pixel clear of the box";
    EXPECT_EQ(ColourAt(control, {kGlyphFocusRoom + 1, 12}), testskin::kCheckOn) << "the box whole";
    EXPECT_EQ(ColourAt(control, {side, 12 + side % 2}), kWords) << "its right side, past the words";
    EXPECT_EQ(ColourAt(control, {side + 2, 0}), testskin::kDialogBackground) << "nothing beyond it";
    input.Key(VK_TAB);
    EXPECT_EQ(ColourAt(control, {0, 12}), testskin::kDialogBackground) << "the focus moved on";
  }
}

TEST_F(CheckTest, RadioButtonClickRules) {
  struct Case {
    const char* name;
    bool checked;
    BOOL repeat;
    bool disableBetween;
    bool checkedAfter;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"unchecked", false, FALSE, false, true, {"OnClick R"}},
      {"checked", true, FALSE, false, true, {}},
      {"checked, repeat click", true, TRUE, false, true, {"OnClick R"}},
      {"disabled between press and release", false, FALSE, true, false, {}},
  };
  Show();
  for (const Case& c : cases) {
    auto* radio = Make<CxSkinRadioButton>(nullptr, u"R", 20, 20);
    radio->SetCheck(c.checked, FALSE);
    radio->RepeatClick = c.repeat;
    input.Move(window->ScreenPoint(radio));
    input.Press();
    if (c.disableBetween) radio->Enable(FALSE, FALSE);
    input.Release();
    EXPECT_EQ(radio->GetCheck() != FALSE, c.checkedAfter) << c.name;
    EXPECT_EQ(Calls(), c.calls) << c.name;
    input.Move(Outside());
    uitest::Advance(1000);
    window->dialog->RemoveChild(radio);
    delete radio;
  }
}

// dialog > panel A (handler) > A1, A2 and panel N (no handler) > A3; dialog > panel B (handler) > B1;
// dialog > D1. All in group "G".
TEST_F(CheckTest, RadioGroupIsTheNearestPanelWithAHandlerNestedPanelsIncluded) {
  auto* handlerA = new RecordingHandler(u"A");
  auto* panelA = Panel(nullptr, 10, 10, handlerA);
  auto* a1 = Make<CxSkinRadioButton>(panelA, u"A1", 5, 5);
  auto* a2 = Make<CxSkinRadioButton>(panelA, u"A2", 30, 5);
  auto* nested = Panel(panelA, 5, 30, nullptr);
  auto* a3 = Make<CxSkinRadioButton>(nested, u"A3", 5, 5);
  auto* panelB = Panel(nullptr, 160, 10, new RecordingHandler(u"B"));
  auto* b1 = Make<CxSkinRadioButton>(panelB, u"B1", 5, 5);
  auto* d1 = Make<CxSkinRadioButton>(nullptr, u"D1", 10, 120);
  Show();
  for (auto* r : {a2, a3, b1, d1}) r->SetCheck(TRUE, FALSE);
  Click(a1);
  EXPECT_TRUE(a1->GetCheck());
  EXPECT_FALSE(a2->GetCheck());
  EXPECT_FALSE(a3->GetCheck()) << "a nested panel without a handler belongs to A's group";
  EXPECT_TRUE(b1->GetCheck()) << "a sibling panel with its own handler is another group";
  EXPECT_TRUE(d1->GetCheck());
  EXPECT_EQ(handlerA->calls, std::vector<std::string>{"OnClick A1"});
  Click(a1);  // checked already: nothing
  EXPECT_EQ(handlerA->calls.size(), 1u);
  Click(a3);
  EXPECT_TRUE(a3->GetCheck());
  EXPECT_FALSE(a1->GetCheck());
  EXPECT_EQ(handlerA->calls.back(), "OnClick A3") << "A3 reports to the nearest handler above it";

  // The dialog's own radio button searches the whole window.
  d1->SetCheck(FALSE, FALSE);
  Click(d1);
  for (auto* r : {a1, a2, a3, b1}) EXPECT_FALSE(r->GetCheck());
  EXPECT_EQ(Calls(), std::vector<std::string>{"OnClick D1"});

  // Cleared, the same group chooses none (state and picture); another group keeps its choice.
  a3->CheckInGroup(FALSE);
  b1->SetCheck(TRUE, FALSE);
  a1->ClearGroup(TRUE);
  for (auto* r : {a1, a2, a3}) EXPECT_FALSE(r->GetCheck());
  EXPECT_TRUE(b1->GetCheck());
  EXPECT_EQ(ColourAt(a3, {4, 4}), testskin::kCheckOff);
}

TEST_F(CheckTest, WithoutAnyHandlerTheWholeWindowIsTheGroupAndEmptyNamesFormOne) {
  window->dialog->m_pEventSink = nullptr;
  handler->Release();
  auto* panel = Panel(nullptr, 10, 10, nullptr);
  auto* inner = Make<CxSkinRadioButton>(panel, u"In", 5, 5, u"");
  auto* outer = Make<CxSkinRadioButton>(nullptr, u"Out", 10, 120, u"");
  auto* other = Make<CxSkinRadioButton>(nullptr, u"Other", 60, 120, u"H");
  Show();
  other->SetCheck(TRUE, FALSE);
  inner->SetCheck(TRUE, FALSE);
  Click(outer);
  EXPECT_TRUE(outer->GetCheck());
  EXPECT_FALSE(inner->GetCheck());
  EXPECT_TRUE(other->GetCheck());
  handler = nullptr;
}

TEST_F(CheckTest, CheckedImageSettersKeepOrClearOnAnEmptyPath) {
  auto* box = Make<CxSkinCheckbox>(nullptr, u"C", 20, 20);
  box->SetCheckDownSkin(Skin(testskin::kPowerDownFile));
  box->SetUncheckDownSkin(Skin(testskin::kButtonDownFile));
  box->SetCheckDownSkin(u"");
  box->SetUncheckDownSkin(u"");
  EXPECT_NE(box->Image(kPowerDown), nullptr);
  EXPECT_EQ(box->Image(kDown), nullptr);
  box->SetCheckDisableSkin(Skin(testskin::kCheckDisableFile));
  box->SetCheckOverSkin(Skin(testskin::kCheckOnOverFile));
  box->SetUncheckOverSkin(Skin(testskin::kCheckOffOverFile));
  box->SetUncheckDisableSkin(Skin(testskin::kCheckDisableFile));
  EXPECT_NE(box->Image(kPowerDisable), nullptr);
  EXPECT_NE(box->Image(kPowerOver), nullptr);
  EXPECT_NE(box->Image(kOver), nullptr);
  EXPECT_NE(box->Image(kDisable), nullptr);
}

}  // namespace
