// The text box, speaker panel, menu and menu item elements: what each attribute calls with which
// value (against recording controls), and menus loaded into a host menu with their items in
// document order (an item anywhere else adds nothing and leaves nothing behind).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "skin/PanelVirtualSpeaker.h"
#include "skin/SkinMenu.h"
#include "skin/SkinTextBox.h"
#include "uitest/Builder.h"
#include "ZmlTestKit.h"

namespace zmlcontrolsc {  // named: the test sources share one unit

using Lines = std::vector<std::string>;
using zmltest::Narrow;

// Always eight upper-case digits with alpha first, so a colour reads as it does in markup without
// the "#". The buffer has room for them and the closing null.
std::string Hex(Gdiplus::ARGB c) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", c);
  return text;
}

// The overrides write down the call and do not pass it on, so the real text box does not change.
// Setters that are not overridden, such as those behind Text and Padding, still reach the real
// class and leave no line in the log.
class RecordingTextBox : public CxSkinTextBox {
 public:
  explicit RecordingTextBox(Lines* log) : log_(log) {}
  BOOL SetBackgroundImage(const std::u16string& p) override { return Note("SetBackgroundImage " + Narrow(p)); }
  void SetReadOnly(BOOL v) override { Note("SetReadOnly " + std::to_string(v)); }
  void SetNumberOnly(BOOL v) override { Note("SetNumberOnly " + std::to_string(v)); }
  void SetNatural(BOOL v) override { Note("SetNatural " + std::to_string(v)); }
  void SetPassword(BOOL v) override { Note("SetPassword " + std::to_string(v)); }
  void SetClearOnFocus(BOOL v) override { Note("SetClearOnFocus " + std::to_string(v)); }
  void SetMaxLength(int v) override { Note("SetMaxLength " + std::to_string(v)); }
  void SetInputHintText(const std::u16string& t) override { Note("SetInputHintText " + Narrow(t)); }
  void SetSelectedBackColor(Gdiplus::ARGB c) override { Note("SetSelectedBackColor " + Hex(c)); }
  void SetCaretColor(Gdiplus::ARGB c) override { Note("SetCaretColor " + Hex(c)); }

 private:
  // Returns TRUE so that an override with a BOOL result can end in one statement and the element
  // sees a call that worked.
  BOOL Note(std::string line) {
    log_->push_back(std::move(line));
    return TRUE;
  }
  // Points to the fixture's list and does not own it. The list is cleared between cases but stays
  // at the same address, so the pointer holds for the control's whole life.
  Lines* log_;
};

// Records the item number before the path or text. The number is what the table for this panel is
// about: it shows which item a code in the attribute name was turned into.
class RecordingSpeakers : public CPanelVirtualSpeaker {
 public:
  explicit RecordingSpeakers(Lines* log) : log_(log) {}
  BOOL SetBarNormalSkin(const std::u16string& p) override { return Note("SetBarNormalSkin " + Narrow(p)); }
  BOOL SetBackgroundDisabledImage(const std::u16string& p) override { return Note("SetBackgroundDisabledImage " + Narrow(p)); }
  BOOL SetItemImage(int i, const std::u16string& p) override { return Note("SetItemImage " + std::to_string(i) + " " + Narrow(p)); }
  BOOL SetItemDisabledImage(int i, const std::u16string& p) override {
    return Note("SetItemDisabledImage " + std::to_string(i) + " " + Narrow(p));
  }
  BOOL SetItemTooltip(int i, const std::u16string& t) override { return Note("SetItemTooltip " + std::to_string(i) + " " + Narrow(t)); }

 private:
  BOOL Note(std::string line) {
    log_->push_back(std::move(line));
    return TRUE;
  }
  Lines* log_;
};

// Stands in for the host menu. The test owns it, and the element under test only calls it.
class RecordingMenu : public CxSkinMenu {
 public:
  explicit RecordingMenu(Lines* log) : log_(log) {}
  void SetBackgroundColor(Gdiplus::ARGB c) override { Note("SetBackgroundColor " + Hex(c)); }
  void SetBackgroundImage(const std::u16string& p) override { Note("SetBackgroundImage " + Narrow(p)); }
  void SetTrackingOffset(int x, int y) override { Note("SetTrackingOffset " + std::to_string(x) + "," + std::to_string(y)); }
  void SetBackgroundMargin(int l, int t, int r, int b) override { Note("SetBackgroundMargin " + Rect(l, t, r, b)); }
  void SetItemMargin(int l, int t, int r, int b) override { Note("SetItemMargin " + Rect(l, t, r, b)); }
  void SetMaxWidth(int w) override { Note("SetMaxWidth " + std::to_string(w)); }
  void SetDynamicWidth(BOOL d) override { Note("SetDynamicWidth " + std::to_string(d)); }
  void SetTrackingAlign(int a) override { Note("SetTrackingAlign " + std::to_string(a)); }
  void SetTransparency(int p, BOOL r) override { Note("SetTransparency " + std::to_string(p) + " " + std::to_string(r)); }

 private:
  // Keeps the order of the arguments, left, top, right, bottom, so a swap of two sides shows in
  // the log.
  static std::string Rect(int l, int t, int r, int b) {
    return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
  }
  void Note(std::string line) { log_->push_back(std::move(line)); }
  Lines* log_;
};

// For calls that take a state, the state comes first in the line: 0 for the attributes that begin
// with "Normal." and 1 for those with "Over.".
class RecordingItem : public CxSkinMenuItem {
 public:
  explicit RecordingItem(Lines* log) : log_(log) {}
  void SetFlags(int f) override { Note("SetFlags " + std::to_string(f)); }
  void SetName(const std::u16string& n) override { Note("SetName " + Narrow(n)); }
  void SetText(const std::u16string& t) override { Note("SetText " + Narrow(t)); }
  void SetEffect(int e) override { Note("SetEffect " + std::to_string(e)); }
  void SetSkipTitleDrawing(BOOL v) override { Note("SetSkipTitleDrawing " + std::to_string(v)); }
  void SetTextColor(int s, Gdiplus::ARGB c) override { Note("SetTextColor " + std::to_string(s) + " " + Hex(c)); }
  void SetFontHeight(int s, int h) override { Note("SetFontHeight " + std::to_string(s) + " " + std::to_string(h)); }
  void SetFontWeight(int s, int w) override { Note("SetFontWeight " + std::to_string(s) + " " + std::to_string(w)); }
  void SetLightColor(Gdiplus::ARGB c) override { Note("SetLightColor " + Hex(c)); }
  void SetCheckImage(const std::u16string& p) override { Note("SetCheckImage " + Narrow(p)); }

 private:
  void Note(std::string line) { log_->push_back(std::move(line)); }
  Lines* log_;
};

// An element of kind Element whose control is the recording one.
template <class Element, class Control>
class Recorded : public Element {
 public:
  // The element's own constructor has already made a real control. That one is deleted first,
  // since adopting the new one replaces the pointer through which it could be reached.
  explicit Recorded(Lines* log) : Element() {
    delete dynamic_cast<CxSkinObject*>(this->GetControl());
    this->AdoptControl(new Control(log));
  }
};
// This element makes its control in the virtual CreateControl, so overriding that is enough and
// nothing has to be deleted. A test has to call CreateControl itself before it sets an attribute.
template <class Control>
class RecordedPanel : public CZmlPanelVS {
 public:
  explicit RecordedPanel(Lines* log) : log_(log) {}
  void CreateControl() override { AdoptControl(new Control(log_)); }

 private:
  Lines* log_;
};

// The result and the calls are checked apart, because 1 means that the attribute is known, not
// that the control was called.
struct Case {
  const char16_t* name;
  const char16_t* value;
  int result;
  Lines calls;
};

class ZmlControlsCTest : public testing::Test {
 protected:
  void SetUp() override { texts.map[u"ml_Hint"] = u"Type here"; }
  // Clears the log first, so that calls made while the element was set up, or by an earlier case,
  // are not counted. An empty list of calls is a real check: it demands that the control heard
  // nothing.
  void Check(IZmlObject* element, const Case& c) {
    log.clear();
    EXPECT_EQ(element->SetAttribute(c.name, c.value), c.result) << Narrow(c.name) << "=" << Narrow(c.value);
    EXPECT_EQ(log, c.calls) << Narrow(c.name) << "=" << Narrow(c.value);
  }

  zmltest::Texts texts;
  Lines log;
};

TEST_F(ZmlControlsCTest, TextBoxAttributes) {
  // A relative image path gets the skin folder in front, and the hint is looked up as a text key.
  // An empty value is refused with 0 just as an unknown name is, while a flag word in the wrong
  // case is accepted with 1 and ignored.
  const std::vector<Case> cases = {
      {u"BackgroundImage", u"Images\\field.png", 1, {"SetBackgroundImage C:\\Skin\\Images\\field.png"}},
      {u"ClearText", u"True", 1, {"SetClearOnFocus 1"}},
      {u"Password", u"False", 1, {"SetPassword 0"}},
      {u"IsNumberOnly", u"true", 1, {}},  // neither "True" nor "False": the flag stays
      {u"IsNatural", u"True", 1, {"SetNatural 1"}},
      {u"IsReadOnly", u"False", 1, {"SetReadOnly 0"}},
      {u"MaxLength", u"12", 1, {"SetMaxLength 12"}},
      {u"InputHintText", u"ml_Hint", 1, {"SetInputHintText Type here"}},
      {u"SelectedBackColor", u"#FF112233", 1, {"SetSelectedBackColor FF112233"}},
      {u"CaretColor", u"#80FFFFFF", 1, {"SetCaretColor 80FFFFFF"}},
      {u"Text", u"abc", 1, {}},  // the common attribute
      {u"MaxLength", u"", 0, {}},
      {u"Unknown", u"1", 0, {}},
  };
  for (const Case& c : cases) {
    // A new element for each row, so no row depends on what an earlier one set.
    auto* element = new Recorded<CZmlTextbox, RecordingTextBox>(&log);
    Check(element, c);
    element->Destroy();
  }
  // The padding keeps a text clear of the box's sides, beside its border.
  auto* element = new Recorded<CZmlTextbox, RecordingTextBox>(&log);
  // Two numbers mean left and right, then top and bottom: "4,0" becomes 4, 0, 4, 0. This goes to
  // the real text box and is read back from it, as the recording one does not override it.
  EXPECT_EQ(element->SetAttribute(u"Padding", u"4,0"), 1);
  const RECT& padding = dynamic_cast<CxSkinCtrl*>(element->GetControl())->Padding();
  EXPECT_TRUE(padding.left == 4 && padding.top == 0 && padding.right == 4 && padding.bottom == 0);
  element->Destroy();
}

TEST_F(ZmlControlsCTest, SpeakerPanelAttributesByItemCode) {
  texts.map[u"ml_Left"] = u"Front left";
  // The part after "Image." or "Tooltip." picks the item: C is 0, L is 1, Rb is 5, Sw is 7 and
  // Head is 100, while Bg stands for the whole panel. The codes mind case, so "c" is refused like
  // the unknown "X" or no code at all.
  const std::vector<Case> cases = {
      {u"Image.Bg", u"room.png", 1, {"SetBarNormalSkin C:\\Skin\\room.png"}},
      {u"Image.Bg.Disable", u"grey.png", 1, {"SetBackgroundDisabledImage C:\\Skin\\grey.png"}},
      {u"Image.Head", u"head.png", 1, {"SetItemImage 100 C:\\Skin\\head.png"}},
      {u"Image.C", u"c.png", 1, {"SetItemImage 0 C:\\Skin\\c.png"}},
      {u"Image.Sw", u"sw.png", 1, {"SetItemImage 7 C:\\Skin\\sw.png"}},
      {u"Image.Rb.Disable", u"rb.png", 1, {"SetItemDisabledImage 5 C:\\Skin\\rb.png"}},
      {u"Tooltip.L", u"ml_Left", 1, {"SetItemTooltip 1 Front left"}},
      {u"Tooltip.Head", u"You", 1, {"SetItemTooltip 100 You"}},
      {u"Image.X", u"x.png", 0, {}},
      {u"Tooltip.c", u"lower case", 0, {}},
      {u"Image.", u"x.png", 0, {}},
  };
  for (const Case& c : cases) {
    auto* element = new RecordedPanel<RecordingSpeakers>(&log);
    element->CreateControl();
    Check(element, c);
    element->Destroy();
  }
}

TEST_F(ZmlControlsCTest, MenuAttributes) {
  // Opacity turns into a percentage of transparency, so 0.75 gives 25. A lone number for
  // TrackingOffset is the vertical one: "7" becomes 0,7. TrackingAlign knows "TOP" in capitals
  // only, and "Top" gives 0. Border answers 1 although none of the recorded setters is called.
  const std::vector<Case> cases = {
      {u"Background", u"#FF102030", 1, {"SetBackgroundColor FF102030"}},
      {u"Image.Background", u"m.png", 1, {"SetBackgroundImage C:\\Skin\\m.png"}},
      {u"Margin.Background", u"6,0,0,6", 1, {"SetBackgroundMargin 6,0,0,6"}},
      {u"Margin.Item", u"1,2,3,4", 1, {"SetItemMargin 1,2,3,4"}},
      {u"MaxWidth", u"150", 1, {"SetMaxWidth 150"}},
      {u"DynamicWidth", u"False", 1, {"SetDynamicWidth 0"}},
      {u"TrackingAlign", u"TOP", 1, {"SetTrackingAlign 1"}},
      {u"TrackingAlign", u"Top", 1, {"SetTrackingAlign 0"}},
      {u"TrackingOffset", u"7", 1, {"SetTrackingOffset 0,7"}},
      {u"TrackingOffset", u"3,-4", 1, {"SetTrackingOffset 3,-4"}},
      {u"Opacity", u"0.75", 1, {"SetTransparency 25 0"}},
      {u"Border", u"3", 1, {}},
      {u"Name", u"Menu", 0, {}},  // the common attributes do nothing on a menu
      {u"Width", u"100", 0, {}},
      {u"Background", u"", 0, {}},
  };
  for (const Case& c : cases) {
    // The menu is declared before the element and outlives it within each round. Destroying the
    // element must leave this stack object alone.
    RecordingMenu menu(&log);
    IZmlObject* element = CreateZmlMenu(&menu);
    Check(element, c);
    element->Destroy();
  }
}

TEST_F(ZmlControlsCTest, MenuItemAttributes) {
  texts.map[u"ml_Copy"] = u"Copy";
  // Several words may stand in Flags, with a comma or a space between them; "Disabled" beside
  // another word does not show in the value, and "None" makes no call. A known state prefix is
  // enough for a result of 1, even in "Over.Unknown", whereas no prefix or "Hover." gives 0. The
  // font height is cut off at 100.
  const std::vector<Case> cases = {
      {u"Name", u"TextBox_Copy", 1, {"SetName TextBox_Copy"}},
      {u"Flags", u"Checked,Disabled", 1, {"SetFlags 8"}},
      {u"Flags", u"Disabled Separator", 1, {"SetFlags 2048"}},
      {u"Flags", u"None", 1, {}},
      {u"Content", u"ml_Copy", 1, {"SetText Copy"}},
      {u"SkipTitleDrawing", u"True", 1, {"SetSkipTitleDrawing 1"}},
      {u"Effect", u"Image", 1, {"SetEffect 1"}},
      {u"Effect", u"ColorMasking", 1, {"SetEffect 2"}},
      {u"Effect", u"Glow", 1, {"SetEffect 3"}},
      {u"Image.Check", u"tick.png", 1, {"SetCheckImage C:\\Skin\\tick.png"}},
      {u"Over.Text.Foreground", u"#FFFFFFFF", 1, {"SetTextColor 1 FFFFFFFF"}},
      {u"Normal.Text.FontWeight", u"Bold", 1, {"SetFontWeight 0 1"}},
      {u"Normal.Text.FontHeight", u"250.7", 1, {"SetFontHeight 0 100"}},
      {u"Over.LightColor", u"#40FF0000", 1, {"SetLightColor 40FF0000"}},
      {u"Over.Unknown", u"1", 1, {}},
      {u"Text.Foreground", u"#FFFFFFFF", 0, {}},
      {u"Hover.Text.Foreground", u"#FFFFFFFF", 0, {}},
      {u"Name", u"", 0, {}},
  };
  for (const Case& c : cases) {
    auto* element = new Recorded<CZmlMenuItem, RecordingItem>(&log);
    Check(element, c);
    element->Destroy();  // not in a menu: the item goes with its element
  }
}

class ZmlMenuLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    // Written before the controller is created, which is when the controller looks for it. No
    // window is set up here because the host may be a menu.
    zmltest::WriteSkinFile(kDesignDictionary, "<ResourceDictionary.MergedDictionaries />");
    controller = CreateZmlController();
    ASSERT_NE(controller, nullptr);
  }
  void TearDown() override { controller->Release(); }

  zmltest::Texts texts;
  zmltest::LogCatcher log;
  IZmlController* controller = nullptr;
};

TEST_F(ZmlMenuLoadTest, AFileLoadedIntoAHostMenuAddsItsItemsInOrder) {
  texts.map[u"ml_TextBox_Cut"] = u"Cut";
  // The Button is no menu item. It must be left out without ending the load, which is why three
  // items and a result of 1 are expected.
  zmltest::WriteSkinFile(u"Menu.zml",
                         "<SkinMenu MaxWidth=\"140\" Margin.Item=\"8,4,4,4\">"
                         "<SkinMenuItem Name=\"TextBox_Cut\" Content=\"ml_TextBox_Cut\" />"
                         "<SkinMenuItem Name=\"Separator\" Flags=\"Separator\" />"
                         "<SkinMenuItem Name=\"TextBox_SelectAll\" Content=\"Select all\" />"
                         "<Button Name=\"Stray\" />"
                         "</SkinMenu>");
  CxSkinMenu menu;
  // LoadWindow takes a menu as its host as well as a dialog. The root's attributes then go to that
  // menu, and its items are added to it.
  ASSERT_EQ(controller->LoadWindow(u"C:\\Skin\\Menu.zml", &menu, nullptr), 1);
  ASSERT_EQ(menu.ItemCount(), 3);
  EXPECT_EQ(menu.GetItem(0)->GetName(), u"TextBox_Cut");
  EXPECT_EQ(menu.GetItem(0)->GetText(), u"Cut");
  // The separator is an ordinary item that carries the flag, so it counts among the three.
  EXPECT_EQ(static_cast<CxSkinMenuItem*>(menu.GetItem(1))->Flags(), kMenuItemSeparator);
  // Each item has to know the menu it was added to; this checks that link for one added by markup.
  EXPECT_EQ(static_cast<CxSkinMenuItem*>(menu.GetItem(2))->GetMenu(), &menu);
  // The items live on in the menu while their elements are gone.
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
}

TEST_F(ZmlMenuLoadTest, ItemsAndMenusElsewhereAddNothingAndLeaveNothing) {
  // Three places where an item cannot go: directly in a window, inside a canvas, and in a menu
  // that itself has no host menu. The text box and the speaker panel after them show that the load
  // carries on.
  zmltest::WriteSkinFile(u"Window.zml",
                         "<Window Width=\"100\" Height=\"60\">"
                         "<SkinMenuItem Name=\"Lost\" Content=\"Lost\" />"
                         "<Canvas Width=\"40\" Height=\"20\"><SkinMenuItem Name=\"Deeper\" /></Canvas>"
                         "<SkinMenu MaxWidth=\"90\"><SkinMenuItem Name=\"Inner\" /></SkinMenu>"
                         "<TextBox Name=\"Edit\" Width=\"60\" InputHintText=\"Hint\" />"
                         "<PanelVS Name=\"Speakers\" Width=\"120\" Height=\"120\" />"
                         "</Window>");
  // A local of the test body, so it is gone before TearDown releases the controller.
  uitest::SkinWindow window(0, 0);
  ASSERT_EQ(controller->LoadWindow(u"C:\\Skin\\Window.zml", window.dialog, nullptr), 1);
  // Covers the stray items and the inner menu too: their elements must be destroyed even though
  // nothing took their controls.
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
  CLayerWnd* root = static_cast<CLayerDialog*>(window.dialog);
  int boxes = 0, panels = 0;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    // The comparison counts as 0 or 1. Only direct children of the window are looked at, which is
    // where both controls stand in the markup.
    boxes += dynamic_cast<CxSkinTextBox*>(root->GetChild(i)) != nullptr;
    panels += dynamic_cast<CPanelVirtualSpeaker*>(root->GetChild(i)) != nullptr;
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(panels, 1);
}

}  // namespace zmlcontrolsc
