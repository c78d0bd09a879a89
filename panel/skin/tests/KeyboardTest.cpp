// The dialog manager's keyboard in a skinned window: Tab and Shift+Tab through the tab stops in the
// layer tree's order (what is skipped, the wrap at both ends), no tab ever typed into an edit box,
// Space and Enter pressing the focused button of each kind, and the focus mark that only a focus moved
// by the keyboard shows.

#include <string>
#include <vector>

#include "ControlFixture.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinSlider.h"
#include "skin/SkinStatic.h"
#include "skin/SkinTextBox.h"
#include "win32/text.h"

namespace {

constexpr Gdiplus::ARGB kMarkColour = 0xFFFFFFFF;  // the buttons' text colour, which the mark takes

class KeyboardTest : public ControlTest {
 protected:
  template <typename C>
  C* Make(IxSkinObject* owner, const char16_t* name, RECT r, std::vector<uitest::SkinWindow::Setter<C>> more = {}) {
    std::vector<uitest::SkinWindow::Setter<C>> setters = {
        [=](C& x) { x.SetName(name); },          [=](C& x) { x.SetLeft(r.left); },
        [=](C& x) { x.SetTop(r.top); },          [=](C& x) { x.SetWidth(r.right - r.left); },
        [=](C& x) { x.SetHeight(r.bottom - r.top); }, [](C& x) { x.SetForeground(kMarkColour); }};
    setters.insert(setters.end(), more.begin(), more.end());
    C* control = window->Add<C>(owner, 1, setters);
    EXPECT_NE(control, nullptr) << wtext::ToUtf8(name);
    return control;
  }
  CxSkinButton* Button(IxSkinObject* owner, const char16_t* name, RECT r) {
    return Make<CxSkinButton>(owner, name, r,
                              {[](CxSkinButton& b) { b.SetNormalSkin(Skin(testskin::kButtonNormalFile)); }});
  }
  CxSkinTextBox* Box(const char16_t* name, RECT r) { return Make<CxSkinTextBox>(nullptr, name, r); }
  template <typename C>
  C* Check(const char16_t* name, RECT r) {
    return Make<C>(nullptr, name, r,
                   {[](C& c) { c.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile)); },
                    [](C& c) { c.SetCheckNormalSkin(Skin(testskin::kCheckOnFile)); }});
  }
  CxSkinPanel* Panel(const char16_t* name, RECT r) { return Make<CxSkinPanel>(nullptr, name, r); }
  CxSkinSlider* Slider(const char16_t* name, RECT r, int type) {
    return Make<CxSkinSlider>(nullptr, name, r,
                              {[=](CxSkinSlider& s) { s.SetType(type); },
                               [](CxSkinSlider& s) { s.SetBarImage(Skin(testskin::kSliderBarHFile)); },
                               [](CxSkinSlider& s) { s.SetThumbImage(Skin(testskin::kThumbNormalFile)); }});
  }
  CxSkinComboBox* Combo(const char16_t* name, RECT r) {
    CxSkinComboBox* combo =
        Make<CxSkinComboBox>(nullptr, name, r,
                             {[](CxSkinComboBox& c) { c.SetLabelBkImage(Skin(testskin::kComboLabelFile)); },
                              [](CxSkinComboBox& c) { c.SetDropListWidth(80); },
                              [](CxSkinComboBox& c) { c.SetDropListHeight(60); },
                              [](CxSkinComboBox& c) { c.SetItemHeight(20); }});
    combo->AddString(u"One");
    combo->AddString(u"Two");
    return combo;
  }

  // The name of the control that holds the focus, "-" for none.
  std::string Focus() {
    auto* control = dynamic_cast<CxSkinCtrl*>(window->dialog->GetFocusLayer());
    return control != nullptr ? wtext::ToUtf8(control->GetName()) : "-";
  }
  // The focus after each of `count` presses of Tab (Shift+Tab when `backwards`).
  std::vector<std::string> Tabs(int count, bool backwards = false) {
    std::vector<std::string> seen;
    for (int i = 0; i < count; ++i) {
      input.Key(VK_TAB, backwards ? uitest::kShift : uitest::kNoModifier);
      seen.push_back(Focus());
    }
    return seen;
  }
  // Tab until the named control has the focus (at most once round a small window).
  void TabTo(const std::string& name) {
    for (int i = 0; i < 16 && Focus() != name; ++i) input.Key(VK_TAB);
    ASSERT_EQ(Focus(), name);
  }
};

using Names = std::vector<std::string>;

TEST_F(KeyboardTest, TabVisitsTheStopsInTreeOrderSkippingWhatCannotTakeTheFocusAndWrapsBothWays) {
  Box(u"Name", {10, 6, 110, 28});
  auto* caption = Make<CxSkinStatic>(nullptr, u"Caption", {120, 6, 200, 28});
  Box(u"Off", {210, 6, 300, 28})->Enable(FALSE, FALSE);
  Button(nullptr, u"Hidden", {10, 34, 60, 56})->SetVisible(FALSE, FALSE);
  Button(nullptr, u"Frozen", {70, 34, 120, 56})->SetFreeze(TRUE);
  Button(nullptr, u"Skipped", {130, 34, 180, 56})->SetTabStop(FALSE);
  Slider(u"Meter", {190, 34, 300, 54}, kSliderTypeProgress);
  CxSkinPanel* panel = Panel(u"Card", {10, 62, 210, 112});
  Button(panel, u"InCard", {10, 10, 90, 40});
  Button(panel, u"ScrolledOut", {220, 10, 290, 40});  // beyond the card's right edge
  CxSkinPanel* closed = Panel(u"Closed", {220, 62, 300, 112});
  Button(closed, u"InClosed", {5, 5, 75, 45});
  closed->SetVisible(FALSE, FALSE);
  CxSkinPanel* off = Panel(u"OffCard", {220, 116, 300, 150});
  Button(off, u"InOffCard", {5, 5, 75, 30});
  off->Enable(FALSE, FALSE);
  Slider(u"Level", {10, 118, 150, 138}, kSliderTypeSlider);
  Combo(u"Pick", {10, 144, 130, 168});
  Check<CxSkinCheckbox>(u"Mute", {140, 146, 160, 166});
  Button(nullptr, u"Save", {200, 160, 296, 190});
  Show();

  EXPECT_EQ(Tabs(7), (Names{"Name", "InCard", "Level", "Pick", "Mute", "Save", "Name"}));
  EXPECT_EQ(Tabs(3, true), (Names{"Save", "Mute", "Pick"}));
  window->dialog->SetFocusLayer(nullptr);
  EXPECT_EQ(Tabs(1, true), Names{"Save"}) << "Shift+Tab from no focus takes the last stop";
  window->dialog->SetFocusLayer(nullptr);
  EXPECT_EQ(Tabs(1), Names{"Name"}) << "Tab from no focus takes the first stop";

  // A click gives the focus to a control that is no stop: Tab goes on from where it lies.
  input.Click(window->ScreenPoint(caption));
  ASSERT_EQ(Focus(), "Caption");
  EXPECT_EQ(Tabs(1), Names{"InCard"});
  input.Click(window->ScreenPoint(caption));
  EXPECT_EQ(Tabs(1, true), Names{"Name"});
}

TEST_F(KeyboardTest, ATabNeverEntersABoxItMovesToTheNextAndShiftTabSelectsTheTextToRetype) {
  CxSkinTextBox* name = Box(u"Name", {10, 10, 150, 34});
  CxSkinTextBox* description = Box(u"Description", {10, 50, 150, 74});
  CxSkinTextBox* fixed = Box(u"Fixed", {10, 90, 150, 114});
  fixed->SetReadOnly(TRUE);
  Show();
  input.Click(window->ScreenPoint(name));
  input.Type(u"Quiet");
  input.Key(VK_TAB);
  input.Type(u"late");
  EXPECT_EQ(name->GetText(), u"Quiet");
  EXPECT_EQ(description->GetText(), u"late");

  // Back in the name box its text is selected: what is typed replaces it.
  input.Key(VK_TAB, uitest::kShift);
  ASSERT_EQ(Focus(), "Name");
  EXPECT_EQ(std::make_pair(name->Anchor(), name->Caret()), std::make_pair(0, 5));
  input.Type(u"Calm");
  EXPECT_EQ(name->GetText(), u"Calm");

  // A tab character that comes by another way than the key is no text either.
  input.Type(u"\t");
  wwin::InjectImeResult(u"a\tb");
  uitest::Pump();
  EXPECT_EQ(name->GetText(), u"Calm");

  // A read-only box, which swallows every other key, lets Tab through.
  input.Key(VK_TAB);
  input.Key(VK_TAB);
  ASSERT_EQ(Focus(), "Fixed");
  input.Key(VK_TAB);
  EXPECT_EQ(Focus(), "Name");
}

TEST_F(KeyboardTest, SpaceAndEnterPressTheFocusedButtonAsItsKindIsClicked) {
  Button(nullptr, u"Save", {10, 10, 106, 40});
  auto* mute = Check<CxSkinCheckbox>(u"Mute", {120, 14, 140, 34});
  auto* low = Check<CxSkinRadioButton>(u"Low", {160, 14, 180, 34});
  auto* high = Check<CxSkinRadioButton>(u"High", {200, 14, 220, 34});
  low->SetGroupName(u"G");
  high->SetGroupName(u"G");
  CxSkinButton* later = Button(nullptr, u"Later", {10, 60, 106, 90});
  Show();
  struct Case {
    const char* name;
    UINT key;
    Names calls;
  };
  const Case cases[] = {
      {"Save", VK_SPACE, {"OnClick Save"}}, {"Save", VK_RETURN, {"OnClick Save"}},
      {"Mute", VK_SPACE, {"OnClick Mute"}}, {"Mute", VK_RETURN, {}},  // Enter toggles no check box
      {"High", VK_SPACE, {"OnClick High"}}, {"High", VK_SPACE, {}},    // a checked radio button stays
      {"Low", VK_SPACE, {"OnClick Low"}},   {"Save", 'A', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.key));
    TabTo(c.name);
    Calls();
    input.Key(c.key);
    EXPECT_EQ(Calls(), c.calls);
  }
  EXPECT_TRUE(mute->GetCheck());
  EXPECT_TRUE(low->GetCheck());
  EXPECT_FALSE(high->GetCheck());
  EXPECT_TRUE(window->dialog->IsWindowVisible()) << "Enter ends no dialog by itself";

  // A key held down presses once; a button disabled while it has the focus is pressed by none.
  TabTo("Save");
  Calls();
  input.KeyDown(VK_SPACE);
  input.KeyDown(VK_SPACE);
  input.KeyUp(VK_SPACE);
  EXPECT_EQ(Calls(), Names{"OnClick Save"});
  TabTo("Later");
  later->Enable(FALSE, FALSE);
  input.Key(VK_RETURN);
  input.Key(VK_SPACE);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(KeyboardTest, AFocusedComboBoxOpensItsListByKey) {
  const UINT keys[] = {VK_SPACE, VK_RETURN, VK_F4};
  CxSkinComboBox* pick = Combo(u"Pick", {10, 10, 130, 34});
  Show();
  for (UINT key : keys) {
    SCOPED_TRACE(key);
    TabTo("Pick");
    input.Key(key);
    EXPECT_TRUE(pick->IsListOpen());
    input.Key(VK_ESCAPE);  // the list's own key: it closes, and the window activates again
    EXPECT_FALSE(pick->IsListOpen());
  }
  TabTo("Pick");
  input.Key(VK_DOWN, uitest::kAlt);
  EXPECT_TRUE(pick->IsListOpen());
  input.Key(VK_ESCAPE);
}

TEST_F(KeyboardTest, OnlyAFocusMovedByTheKeyboardShowsTheDottedFocusMark) {
  CxSkinTextBox* name = Box(u"Name", {10, 10, 150, 34});
  CxSkinButton* save = Button(nullptr, u"Save", {10, 50, 106, 80});
  Show();
  // The mark's first dot lies three pixels in from the corner, the pixel beside it stays the face.
  const POINT dot{3, 3};
  const POINT gap{4, 3};
  const auto marked = [&] {
    return ColourAt(save, dot) == kMarkColour && ColourAt(save, gap) == testskin::kButtonNormal;
  };
  const auto plain = [&] { return ColourAt(save, dot) == testskin::kButtonNormal; };

  input.Click(window->ScreenPoint(save));
  ASSERT_EQ(Focus(), "Save");
  EXPECT_TRUE(plain()) << "focused by the mouse";
  input.Key(VK_TAB);
  input.Key(VK_TAB);
  ASSERT_EQ(Focus(), "Save");
  EXPECT_TRUE(marked()) << "focused by Tab";
  input.Key(VK_TAB);
  ASSERT_EQ(Focus(), "Name");
  EXPECT_TRUE(plain()) << "the focus moved on";
  input.Key(VK_TAB, uitest::kShift);
  EXPECT_TRUE(marked());
  input.Click(window->ScreenPoint(name));
  EXPECT_TRUE(plain()) << "a click moved the focus";
  input.Click(window->ScreenPoint(save));
  EXPECT_TRUE(plain()) << "the mouse shows no mark";
}

}  // namespace
