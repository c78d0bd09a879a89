// The dialog manager's keyboard in a skinned window: Tab and Shift+Tab through the tab stops in the
// layer tree's order (what is skipped, the wrap at both ends), no tab ever typed into an edit box,
// Space and Enter pressing the focused button of each kind, Enter pressing the default button, the
// focus a window opens with, the focus kept through a deactivation, the second press of a double click
// giving the focus as the first, and the focus mark that only a focus moved by the keyboard shows,
// where it can be seen.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ControlFixture.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinRepeatButton.h"
#include "skin/SkinShape.h"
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

  // A click on a control that takes no keys leaves the focus where it was: Tab goes on from there.
  input.Click(window->ScreenPoint(caption));
  ASSERT_EQ(Focus(), "Name");
  EXPECT_EQ(Tabs(1), Names{"InCard"});
}

// Only a control that takes the keyboard takes the focus. A press of either button, or a double
// click, on a label, a picture or a shape neither takes the focus nor drops it: what is typed next
// reaches the edit box that had it, Tab goes on from the box and Enter, reported by the box, presses
// the default button. On
// the window's background such a press drags the window as the blank parts do (from the title's text
// too); in a card it is a press on the card. A press on a combo box's drop button focuses the combo box.
TEST_F(KeyboardTest, APressOnALabelLeavesTheFocusWhereItIsAndDragsTheWindowFromTheBackground) {
  CxSkinStatic* title = Make<CxSkinStatic>(nullptr, u"Title", {10, 4, 310, 26});
  CxSkinStatic* picture = Make<CxSkinStatic>(
      nullptr, u"Picture", {250, 34, 290, 74}, {[](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kMarkFile)); }});
  CxSkinShape* shape = Make<CxSkinShape>(nullptr, u"Shape", {250, 80, 290, 100});
  CxSkinTextBox* name = Box(u"Name", {10, 34, 150, 58});
  CxSkinTextBox* description = Box(u"Description", {10, 64, 150, 88});
  CxSkinPanel* card = Panel(u"Card", {10, 94, 240, 140});
  CxSkinStatic* inCard = Make<CxSkinStatic>(card, u"InCard", {10, 10, 200, 30});
  CxSkinComboBox* pick = Combo(u"Pick", {10, 150, 130, 174});
  const RECT dropButton{100, 0, 120, 24};
  pick->SetDropButtonRect(&dropButton);
  CxSkinButton* save = Button(nullptr, u"Save", {200, 160, 296, 190});
  save->SetDefault(TRUE);
  Show();

  struct Case {
    const char* name;
    CLayerWnd* label;
    std::function<void(POINT)> press;
  };
  const auto left = [&](POINT at) { input.Click(at); };
  const auto right = [&](POINT at) { input.Click(at, wwin::Button::Right); };
  const auto twice = [&](POINT at) { input.DoubleClick(at); };
  const Case cases[] = {{"the title", title, left},         {"the title, right", title, right},
                        {"the title, twice", title, twice}, {"a picture", picture, left},
                        {"a shape", shape, left},           {"a label in a card", inCard, left},
                        {"a label in a card, twice", inCard, twice}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    name->SetText(u"", TRUE);
    description->SetText(u"", TRUE);
    sysclock::AdvanceMs(1000);  // no double click with the last case's presses
    input.Click(window->ScreenPoint(name));
    input.Type(u"AB");
    RECT before, after;
    window->dialog->GetWindowRect(&before);
    c.press(window->ScreenPoint(c.label));
    window->dialog->GetWindowRect(&after);
    EXPECT_EQ(after.left, before.left) << "a press without a move drags by nothing";
    EXPECT_EQ(Focus(), "Name");
    input.Type(u"CD");
    EXPECT_EQ(name->GetText(), u"ABCD");
    input.Key(VK_TAB);
    input.Type(u"late");
    EXPECT_EQ(description->GetText(), u"late") << "Tab goes on from the box";
    Calls();
    input.Key(VK_RETURN);
    EXPECT_EQ(Calls(), (Names{"OnEnter Description late", "OnClick Save"}));
  }

  // A drag from the title's text moves the window, the box keeping the keyboard.
  sysclock::AdvanceMs(1000);
  input.Click(window->ScreenPoint(name));
  RECT before, after;
  window->dialog->GetWindowRect(&before);
  const POINT from = window->ScreenPoint(title, POINT{40, 10});
  wwin::InjectDrag(from, POINT{from.x + 30, from.y + 20}, 4);
  uitest::Pump();
  window->dialog->GetWindowRect(&after);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top - before.top, 20);
  EXPECT_EQ(Focus(), "Name");

  // The drop button is the combo box's: its press focuses the combo box, whose keys open the list.
  sysclock::AdvanceMs(1000);
  input.Click(window->ScreenPoint(pick->GetChild(0)));
  EXPECT_EQ(Focus(), "Pick");
  if (pick->IsListOpen()) input.Key(VK_ESCAPE);
}

// A press on a control that takes the keyboard gives it the focus even where the press changes
// nothing else: a radio button already chosen (on its box or its words, a double click, a right
// press), a read-only box, a right press on an edit box, a repeat button. The focus leaves the switch
// that had it, so the Space after the press never switches that one.
TEST_F(KeyboardTest, APressGivesTheFocusEvenWhereItChangesNothingElse) {
  CxSkinCheckbox* surround = Check<CxSkinCheckbox>(u"Surround", {10, 6, 30, 26});
  const auto option = [&](const char16_t* name, int top, const char16_t* words) {
    return Make<CxSkinRadioButton>(nullptr, name, {10, top, 200, top + 24},
                                   {[](CxSkinRadioButton& r) { r.SetImagePlacement(kImageAtLeft); },
                                    [](CxSkinRadioButton& r) { r.SetTextHAlign(0); },
                                    [=](CxSkinRadioButton& r) { r.SetText(words); },
                                    [](CxSkinRadioButton& r) { r.SetGroupName(u"Output"); },
                                    [](CxSkinRadioButton& r) { r.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile)); },
                                    [](CxSkinRadioButton& r) { r.SetCheckNormalSkin(Skin(testskin::kCheckOnFile)); }});
  };
  CxSkinRadioButton* speakers = option(u"Speakers", 34, u"Speakers");
  option(u"Phones", 62, u"Headphones");
  speakers->SetCheck(TRUE, FALSE);
  CxSkinTextBox* notes = Box(u"Notes", {10, 94, 150, 118});
  notes->SetReadOnly(TRUE);
  CxSkinTextBox* name = Box(u"Name", {10, 124, 150, 148});
  auto* more = Make<CxSkinRepeatButton>(nullptr, u"More", {160, 124, 200, 148},
                                        {[](CxSkinRepeatButton& b) { b.SetNormalSkin(Skin(testskin::kButtonNormalFile)); }});
  Show();
  const RECT words = speakers->TextBounds();
  const POINT onWords{(words.left + words.right) / 2, (words.top + words.bottom) / 2};
  const auto left = [&](POINT at) { input.Click(at); };
  const auto right = [&](POINT at) { input.Click(at, wwin::Button::Right); };
  const auto twice = [&](POINT at) { input.DoubleClick(at); };
  struct Case {
    const char* name;
    CLayerWnd* pressed;
    POINT at;  // in the control; {-1, -1} for its centre
    std::function<void(POINT)> press;
  };
  const Case cases[] = {
      {"a chosen radio button's box", speakers, {kGlyphFocusRoom + 4, 12}, left},
      {"a chosen radio button's words", speakers, onWords, left},
      {"a chosen radio button, twice", speakers, onWords, twice},
      {"a chosen radio button, right", speakers, onWords, right},
      {"a read-only box", notes, {-1, -1}, left},
      {"an edit box, right", name, {-1, -1}, right},
      {"a repeat button", more, {-1, -1}, left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysclock::AdvanceMs(1000);
    input.Click(window->ScreenPoint(surround));
    ASSERT_EQ(Focus(), "Surround");
    const BOOL switched = surround->GetCheck();
    sysclock::AdvanceMs(1000);
    c.press(c.at.x < 0 ? window->ScreenPoint(c.pressed) : window->ScreenPoint(c.pressed, c.at));
    EXPECT_EQ(Focus(), wtext::ToUtf8(static_cast<CxSkinCtrl*>(c.pressed)->GetName()));
    input.Key(VK_SPACE);
    EXPECT_EQ(surround->GetCheck(), switched) << "Space went to the switch focused before";
    EXPECT_TRUE(speakers->GetCheck());
  }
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
  const UINT keys[] = {VK_SPACE, VK_F4};  // Enter is the default button's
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

// Enter presses the window's default button unless the focus is on a push button, which Enter then
// presses; an edit box reports its Enter first. No default button shown and enabled: nothing more.
TEST_F(KeyboardTest, EnterPressesTheDefaultButtonUnlessTheFocusIsOnAPushButton) {
  CxSkinTextBox* name = Box(u"Name", {10, 10, 150, 34});
  Check<CxSkinCheckbox>(u"Mute", {160, 14, 180, 34});
  Combo(u"Pick", {10, 44, 130, 68});
  Button(nullptr, u"Cancel", {10, 80, 106, 110});
  CxSkinButton* save = Button(nullptr, u"Save", {120, 80, 216, 110});
  save->SetDefault(TRUE);
  Show();
  struct Case {
    const char* focus;
    bool saveShown;
    Names calls;
  };
  const Case cases[] = {
      {"Name", true, {"OnEnter Name Quiet", "OnClick Save"}},
      {"Mute", true, {"OnClick Save"}},
      {"Pick", true, {"OnClick Save"}},
      {"Cancel", true, {"OnClick Cancel"}},
      {"Save", true, {"OnClick Save"}},
      {"Name", false, {"OnEnter Name Quiet"}},
      {"Mute", false, {}},
  };
  input.Click(window->ScreenPoint(name));
  input.Type(u"Quiet");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.focus) + (c.saveShown ? "" : ", the default button hidden"));
    save->SetVisible(c.saveShown ? TRUE : FALSE, TRUE);
    TabTo(c.focus);
    Calls();
    input.Key(VK_RETURN);
    EXPECT_EQ(Calls(), c.calls);
  }
  save->SetVisible(TRUE, TRUE);
  save->Enable(FALSE, TRUE);
  TabTo("Mute");
  Calls();
  input.Key(VK_RETURN);
  EXPECT_TRUE(Calls().empty()) << "a disabled default button is pressed by nothing";
  EXPECT_TRUE(window->dialog->IsWindowVisible()) << "Enter ends no dialog by itself";
}

// A window opens with the focus on its first field (a tab stop that is no push button, switches
// included), else on its default button, else on its first stop; no focus mark shows then. Only a box
// with an opt-out switch (a default button, and one switch as its only field: "do not show again")
// opens on its default button, as a message box does; a window with more switches, or a switch and
// another field, opens on its first one whether or not it has a default button.
TEST_F(KeyboardTest, AWindowOpensOnItsFirstFieldAndABoxWithAnOptOutSwitchOnItsDefaultButton) {
  enum Kind { kPush, kDefault, kSwitch, kRadio, kEdit, kList, kLevel };
  struct Control {
    Kind kind;
    const char* name;
  };
  struct Case {
    const char* name;
    std::vector<Control> controls;  // in the window's order
    std::string focus;
  };
  const Case cases[] = {
      {"a dialog with a box", {{kPush, "Cancel"}, {kDefault, "Save"}, {kEdit, "Name"}}, "Name"},
      {"a box of buttons", {{kDefault, "Yes"}, {kPush, "No"}}, "Yes"},
      {"a question whose safe answer is the default", {{kPush, "Yes"}, {kDefault, "No"}}, "No"},
      {"buttons without a default", {{kPush, "Logo"}, {kPush, "Close"}}, "Logo"},
      {"nothing to focus", {}, "-"},
      {"a message with an opt-out switch", {{kSwitch, "DoNotShow"}, {kDefault, "Start"}}, "Start"},
      {"an opt-out switch after the buttons", {{kPush, "Later"}, {kDefault, "Start"}, {kSwitch, "DoNotShow"}},
       "Start"},
      {"a switch without a default", {{kPush, "Logo"}, {kSwitch, "Mute"}, {kPush, "Close"}}, "Mute"},
      {"two switches", {{kPush, "Cancel"}, {kSwitch, "Tray"}, {kSwitch, "Welcome"}, {kDefault, "OK"}}, "Tray"},
      {"switches and radio buttons", {{kRadio, "Low"}, {kSwitch, "Bass"}, {kPush, "Cancel"}, {kDefault, "Apply"}},
       "Low"},
      {"switches without a default", {{kPush, "Logo"}, {kSwitch, "Mute"}, {kLevel, "Volume"}}, "Mute"},
      {"a list after a switch", {{kSwitch, "Tray"}, {kList, "Language"}, {kDefault, "OK"}}, "Tray"},
      {"a slider after a switch", {{kSwitch, "Tray"}, {kLevel, "Clarity"}, {kDefault, "OK"}}, "Tray"},
      {"a switch and a box", {{kSwitch, "Tray"}, {kEdit, "Name"}, {kDefault, "Save"}}, "Tray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window = std::make_unique<uitest::SkinWindow>(kWidth, kHeight, Skin(testskin::kDialogBackgroundFile));
    int top = 4;
    for (const Control& control : c.controls) {
      const std::u16string name = wtext::FromUtf8(control.name);
      const RECT r{10, top, 130, top + 24};
      top += 30;
      switch (control.kind) {
        case kPush:
        case kDefault: Button(nullptr, name.c_str(), r)->SetDefault(control.kind == kDefault); break;
        case kSwitch: Check<CxSkinCheckbox>(name.c_str(), r); break;
        case kRadio: Check<CxSkinRadioButton>(name.c_str(), r); break;
        case kEdit: Box(name.c_str(), r); break;
        case kList: Combo(name.c_str(), r); break;
        case kLevel: Slider(name.c_str(), r, kSliderTypeSlider); break;
      }
    }
    Show();
    window->dialog->FocusFirstTabStop();
    EXPECT_EQ(Focus(), c.focus);
    EXPECT_FALSE(window->dialog->ShowsFocusCues());
  }
}

// A skinned window keeps its focused control through a deactivation, with an edit box's text, caret
// and selection, and gives it back when it is activated again, however that comes: the user's switch
// back (someone else's activation), a click on the window's background, the close of a window over
// it. Meanwhile the box shows no caret and its handler hears of no loss of focus; a focus mark moved
// by Tab goes and comes back with it.
TEST_F(KeyboardTest, TheFocusedControlKeepsTheKeyboardThroughADeactivation) {
  CxSkinTextBox* name = Box(u"Name", {10, 10, 150, 34});
  CxSkinButton* save = Button(nullptr, u"Save", {10, 50, 106, 80});
  Show();
  const HWND hwnd = window->dialog->m_hWnd;
  const POINT background = window->ScreenPoint(window->dialog, POINT{300, 180});
  struct Case {
    const char* name;
    std::function<void(CWnd& over)> back;
  };
  const std::vector<Case> cases = {
      {"switched back to", [&](CWnd&) { wwin::InjectWindowActivation(hwnd); }},
      {"a click on its background", [&](CWnd&) { wwin::InjectClick(background.x, background.y); }},
      {"the window over it closed", [&](CWnd& over) { over.DestroyWindow(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TabTo("Save");  // the user is done with the box: the text the program sets shows
    name->SetText(u"Quiet", TRUE);
    TabTo("Name");
    input.Key(VK_END);
    input.Key(VK_LEFT, uitest::kShift);
    input.Key(VK_LEFT, uitest::kShift);
    ASSERT_EQ(std::make_pair(name->Anchor(), name->Caret()), std::make_pair(5, 3));
    CWnd over;
    ASSERT_TRUE(over.CreateEx(0, u"over", WS_POPUP, RECT{600, 600, 650, 650}, window->dialog));
    Calls();
    over.ShowWindow(SW_SHOW);
    uitest::Pump();
    EXPECT_EQ(Focus(), "Name");
    EXPECT_FALSE(name->IsFocused());
    EXPECT_FALSE(name->IsCaretTimerRunning());
    c.back(over);
    uitest::Pump();
    ASSERT_EQ(::GetForegroundWindow(), hwnd);
    EXPECT_EQ(Focus(), "Name");
    EXPECT_TRUE(name->IsFocused());
    EXPECT_TRUE(name->IsCaretTimerRunning());
    EXPECT_EQ(std::make_pair(name->Anchor(), name->Caret()), std::make_pair(5, 3));
    input.Type(u"x");
    EXPECT_EQ(name->GetText(), u"Quix");
    EXPECT_TRUE(Calls().empty()) << "no loss of focus reported";
    if (over.m_hWnd != nullptr) over.DestroyWindow();
    uitest::Pump();
    sysclock::AdvanceMs(1000);  // the next click is no double click
  }

  // The mark of a focus Tab moved shows only while the window is active.
  const POINT dot{3, 3};
  TabTo("Save");
  ASSERT_EQ(ColourAt(save, dot), kMarkColour);
  wwin::InjectForeignActivation();
  uitest::Pump();
  EXPECT_EQ(ColourAt(save, dot), testskin::kButtonNormal);
  wwin::InjectWindowActivation(hwnd);
  uitest::Pump();
  EXPECT_EQ(Focus(), "Save");
  EXPECT_EQ(ColourAt(save, dot), kMarkColour);
}

// The second press of a quick double click is a press: it gives the pressed control the focus and
// ends the focus mark, as the first did, with either button (here after Tab moved the focus away
// between the two presses).
TEST_F(KeyboardTest, TheSecondPressOfADoubleClickGivesTheFocusAsTheFirst) {
  CxSkinTextBox* name = Box(u"Name", {10, 10, 150, 34});
  CxSkinButton* save = Button(nullptr, u"Save", {10, 50, 106, 80});
  Show();
  struct Case {
    CLayerWnd* pressed;
    wwin::Button button;
    std::string focus;
  };
  const Case cases[] = {{name, wwin::Button::Left, "Name"}, {save, wwin::Button::Left, "Save"},
                        {save, wwin::Button::Right, "Save"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus + (c.button == wwin::Button::Left ? " left" : " right"));
    sysclock::AdvanceMs(1000);
    input.Click(window->ScreenPoint(c.pressed), c.button);
    ASSERT_EQ(Focus(), c.focus);
    input.Key(VK_TAB);  // the focus goes round to the other control, marked
    ASSERT_NE(Focus(), c.focus);
    input.Click(window->ScreenPoint(c.pressed), c.button);  // at once: a double click
    EXPECT_EQ(Focus(), c.focus);
    EXPECT_FALSE(window->dialog->ShowsFocusCues());
  }
  // What is typed right after a double click in the box replaces its text, which the double click selected.
  name->SetText(u"Quiet", TRUE);
  sysclock::AdvanceMs(1000);
  input.Click(window->ScreenPoint(name));
  input.Key(VK_TAB, uitest::kShift);
  sysclock::AdvanceMs(1000);
  input.DoubleClick(window->ScreenPoint(name));
  input.Type(u"late");
  EXPECT_EQ(name->GetText(), u"late");
}

// A check box shows its state in its box: the focus mark goes round the box and its label, or, without
// one, along the control's edge, and never over the tick.
TEST_F(KeyboardTest, ACheckBoxsFocusMarkLeavesTheTickWhole) {
  auto* plain = Check<CxSkinCheckbox>(u"Mute", {10, 10, 30, 30});
  auto* labelled = Check<CxSkinCheckbox>(u"Tray", {10, 50, 210, 74});
  labelled->SetImagePlacement(kImageAtLeft);
  labelled->SetTextHAlign(0);
  labelled->SetText(u"Keep an icon");
  plain->SetCheck(TRUE, FALSE);
  labelled->SetCheck(TRUE, FALSE);
  Show();
  struct Case {
    CxSkinCheckbox* box;
    POINT tick;  // inside the box's picture, where an inset mark would dot it
    POINT dot;   // the mark's first dot
  };
  const Case cases[] = {{plain, {2, 2}, {0, 0}}, {labelled, {kGlyphFocusRoom + 2, 5}, {0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(wtext::ToUtf8(c.box->GetName()));
    TabTo(wtext::ToUtf8(c.box->GetName()));
    EXPECT_EQ(ColourAt(c.box, c.tick), testskin::kCheckOn);
    EXPECT_EQ(ColourAt(c.box, c.dot), kMarkColour);
  }
}

}  // namespace
