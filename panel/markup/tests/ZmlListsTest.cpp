// The slider, repeat button, combo box and combo box item elements: what each attribute calls with
// which value (against recording controls), the decimal step, the position and the ticks with their
// limits, and items added to their combo box in document order (and nowhere else).

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "markup/ZmlController.h"
#include "markup/ZmlElements.h"
#include "skin/ScreenMetrics.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinRepeatButton.h"
#include "skin/SkinSlider.h"
#include "uitest/Builder.h"
#include "uitest/Find.h"
#include "ZmlTestKit.h"

namespace zmllists {  // named: the test sources share one unit

using Lines = std::vector<std::string>;
using zmltest::Narrow;

// A slider that writes each listed call to the shared log. Calls with numbers also go on to the
// real slider, so its getters can be read back afterwards. The image setters only log, so the
// tables can name pictures that do not exist.
class RecordingSlider : public zmltest::RecordingControl<CxSkinSlider> {
 public:
  using RecordingControl::RecordingControl;
  void SetOrientation(int o) override { Note("SetOrientation " + std::to_string(o)); CxSkinSlider::SetOrientation(o); }
  void SetType(int t) override { Note("SetType " + std::to_string(t)); CxSkinSlider::SetType(t); }
  void SetBarImage(std::u16string p) override { Note("SetBarImage " + Narrow(p)); }
  void SetBarFillImage(std::u16string p) override { Note("SetBarFillImage " + Narrow(p)); }
  void SetBarDisableImage(std::u16string p) override { Note("SetBarDisableImage " + Narrow(p)); }
  void SetThumbImage(std::u16string p) override { Note("SetThumbImage " + Narrow(p)); }
  void SetMin(int v) override { Note("SetMin " + std::to_string(v)); CxSkinSlider::SetMin(v); }
  void SetMax(int v) override { Note("SetMax " + std::to_string(v)); CxSkinSlider::SetMax(v); }
  void SetSmallChange(int v) override { Note("SetSmallChange " + std::to_string(v)); CxSkinSlider::SetSmallChange(v); }
  void ShowValueTip(BOOL v) override { Note("ShowValueTip " + std::to_string(v)); CxSkinSlider::ShowValueTip(v); }
  // The line shows the ticks as the element passes them, before the slider stores them. Repeats
  // are therefore still visible here ("0 50 0"), while Ticks() later gives each value once.
  void SetTicks(std::vector<int> ticks) override {
    std::string line = "SetTicks";
    for (int t : ticks) line += " " + std::to_string(t);
    Note(line);
    CxSkinSlider::SetTicks(ticks);
  }
  // Made without a layer or images: only the position it is made at counts here.
  BOOL Create() override {
    // The line marks the moment of creation in the log. TRUE lets the element carry on as after a
    // real creation.
    Note("Create");
    return TRUE;
  }
};

// None of the overrides here reaches the real combo box, so the log is the only evidence of what
// an element did. Reading a value back through a getter would show nothing of these calls.
class RecordingCombo : public zmltest::RecordingControl<CxSkinComboBox> {
 public:
  using RecordingControl::RecordingControl;
  void SetLabelBkImage(std::u16string p) override { Note("SetLabelBkImage " + Narrow(p)); }
  void SetLabelLeft(int v) override { Note("SetLabelLeft " + std::to_string(v)); }
  void SetLabelWidth(int v) override { Note("SetLabelWidth " + std::to_string(v)); }
  void SetDropButtonTop(int v) override { Note("SetDropButtonTop " + std::to_string(v)); }
  void SetDropButtonNormalImage(std::u16string p) override { Note("SetDropButtonNormalImage " + Narrow(p)); }
  void SetDropButtonDisableImage(std::u16string p) override { Note("SetDropButtonDisableImage " + Narrow(p)); }
  void SetDropListWidth(int v) override { Note("SetDropListWidth " + std::to_string(v)); }
  void SetDropListDynamicWidth(BOOL v) override { Note("SetDropListDynamicWidth " + std::to_string(v)); }
  void SetDropListHeight(int v) override { Note("SetDropListHeight " + std::to_string(v)); }
  void SetItemHeight(int v) override { Note("SetItemHeight " + std::to_string(v)); }
  // The four sides go into one line in the order left, top, right, bottom, so a swapped pair shows
  // up as a different string.
  void SetDropListMargin(int l, int t, int r, int b) override {
    Note("SetDropListMargin " + std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b));
  }
  // The state comes first and the colour after it in hexadecimal: "0 FF102030" is state 0 with
  // alpha FF.
  void SetItemBackColor(int s, Gdiplus::ARGB c) override { Note("SetItemBackColor " + std::to_string(s) + " " + Hex(c)); }
  void SetItemTextColor(int s, Gdiplus::ARGB c) override { Note("SetItemTextColor " + std::to_string(s) + " " + Hex(c)); }
  void SetItemImage(int s, std::u16string p) override { Note("SetItemImage " + std::to_string(s) + " " + Narrow(p)); }
  void SetItemFontName(int s, const std::u16string& n) override { Note("SetItemFontName " + std::to_string(s) + " " + Narrow(n)); }
  void SetItemFontStyle(int s, int v) override { Note("SetItemFontStyle " + std::to_string(s) + " " + std::to_string(v)); }
  void SetItemFontSize(int s, int v) override { Note("SetItemFontSize " + std::to_string(s) + " " + std::to_string(v)); }
  void SetScrollBkImage(std::u16string p) override { Note("SetScrollBkImage " + Narrow(p)); }
  // The path is followed by the top flag and then the state. "u.png 1 1" is thus the upper button
  // and "v.png 0 3" the lower one, which keeps the two buttons' attributes apart in the table.
  void SetScrollButtonImage(std::u16string p, BOOL top, int state) override {
    Note("SetScrollButtonImage " + Narrow(p) + " " + std::to_string(top) + " " + std::to_string(state));
  }
};

template <class Element, class Control>
class Recorded : public Element {
 public:
  // The log is borrowed: it must outlive both the element and the control made from it.
  explicit Recorded(Lines* log) : log_(log) {}
  // Replaces the element's own control creation, so the attribute code under test runs unchanged
  // against a recording control. "this->" is needed because the base class is a template
  // parameter.
  void CreateControl() override { this->AdoptControl(new Control(log_)); }
  // Gives null before CreateControl has run, or if the element holds another kind of control.
  Control* Recording() { return dynamic_cast<Control*>(this->GetControl()); }

 private:
  Lines* log_;
};

// One attribute and everything it may cause. The calls are compared as a whole list, so an extra
// call or a changed order fails too, and an empty list means the control must stay untouched.
struct Case {
  const char16_t* name;
  const char16_t* value;
  // What SetAttribute returns: in these tables 1 goes with an attribute that was applied, 0 with
  // an unknown name or an empty value.
  int result;
  Lines calls;
};

class ZmlListsTest : public testing::Test {
 protected:
  // No parser is at work here, so the control is created by hand before the element is returned.
  // The caller has to call Destroy() on the element.
  template <class Element, class Control>
  Recorded<Element, Control>* Make() {
    auto* element = new Recorded<Element, Control>(&log);
    element->CreateControl();
    return element;
  }
  // Every row gets a fresh element, so no row depends on what an earlier one set. The checks are
  // EXPECTs, so a failing row is reported with its name and value and the rest still run.
  template <class Element, class Control>
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      auto* element = Make<Element, Control>();
      // Drops whatever creating the control has logged; only the calls of this one attribute are
      // compared.
      log.clear();
      EXPECT_EQ(element->SetAttribute(c.name, c.value), c.result) << Narrow(c.name) << "=" << Narrow(c.value);
      EXPECT_EQ(log, c.calls) << Narrow(c.name) << "=" << Narrow(c.value);
      element->Destroy();
    }
  }

  zmltest::Texts texts;
  // Shared by all recording controls of a test, so it has to be cleared before each step whose
  // calls are compared.
  Lines log;
};

// Words are matched with their case: "Horizontal" gives 1, but "horizontal" falls back to 0 and
// still counts as applied. A number past the int range is held at its end, so 99999999999 becomes
// 2147483647.
TEST_F(ZmlListsTest, SliderAttributes) {
  Check<CZmlSlider, RecordingSlider>({
      {u"Orientation", u"Horizontal", 1, {"SetOrientation 1"}},
      {u"Orientation", u"horizontal", 1, {"SetOrientation 0"}},
      {u"Type", u"ProgressBar", 1, {"SetType 1"}},
      {u"Type", u"Slider", 1, {"SetType 0"}},
      {u"Image.Bar.Normal", u"bar.png", 1, {"SetBarImage C:\\Skin\\bar.png"}},
      {u"Image.Bar.Color", u"fill.png", 1, {"SetBarFillImage C:\\Skin\\fill.png"}},
      {u"Image.Bar.Disable", u"off.png", 1, {"SetBarDisableImage C:\\Skin\\off.png"}},
      {u"Image.Thumb.Normal", u"t.png", 1, {"SetThumbImage C:\\Skin\\t.png"}},
      {u"Minimum", u"-20", 1, {"SetMin -20"}},
      {u"Maximum", u"99999999999", 1, {"SetMax 2147483647"}},
      {u"Tooltip.Show", u"True", 1, {"ShowValueTip 1"}},
      {u"Tooltip.Show", u"true", 1, {"ShowValueTip 0"}},
      {u"Ticks", u"0, 25, 50", 1, {"SetTicks 0 25 50"}},
      {u"Ticks", u"0,,50,x", 1, {"SetTicks 0 50 0"}},  // empty tokens dropped, a word counts as 0
      {u"Name", u"Volume", 1, {"SetName Volume"}},
      {u"GroupName", u"g", 0, {}},
      {u"Minimum", u"", 0, {}},
  });
}

// The decimals written choose the divisor, a power of ten, and the step is the value times that
// divisor. "0.25" has two decimals, so the divisor is 100 and the step 25; "1.05" gives 100 and
// 105.
TEST_F(ZmlListsTest, SmallChangeSetsTheDivisorAndTheStepInItsUnits) {
  struct Step {
    const char16_t* value;
    UINT divisor;
    int step;
  };
  // "9.999999999" has nine decimals and would need a step of 9999999999, which no int can hold.
  // The divisor stays at 1000000000 and only the step is cut to the largest int.
  const Step cases[] = {
      {u"2", 1, 2},          {u"0.5", 10, 5},     {u"0.25", 100, 25},  {u"1.05", 100, 105},
      {u"2.", 1, 2},         // a trailing point is no decimal
      {u"0.1234567891", 1'000'000'000, 123456789},  // past the ninth decimal dropped
      {u"9.999999999", 1'000'000'000, std::numeric_limits<int>::max()},  // the step saturates
      {u"99999999999", 1, std::numeric_limits<int>::max()},
  };
  for (const Step& c : cases) {
    auto* element = Make<CZmlSlider, RecordingSlider>();
    element->SetAttribute(u"SmallChange", c.value);
    // Both numbers are read back from the real slider, which works because RecordingSlider passes
    // SetSmallChange on. The divisor has no line of its own in the log.
    EXPECT_EQ(element->Recording()->Divisor(), c.divisor) << Narrow(c.value);
    EXPECT_EQ(element->Recording()->GetSmallChange(), c.step) << Narrow(c.value);
    element->Destroy();
  }
}

TEST_F(ZmlListsTest, PosIsWrittenFiniteWithinTheElementsRangeAndTicksStopAt256) {
  // "Pos" is written when the element's attributes are complete, before the slider is made: held to
  // the range the whole element gives, wherever "Minimum" and "Maximum" stand.
  const struct {
    // Set in exactly this order, so the same pair can be tried with "Pos" before and after
    // "Maximum".
    std::vector<std::pair<const char16_t*, const char16_t*>> attributes;
    // The position after completion. Rows without limits show the default range: 1e40 ends at 100
    // and -5 at 0. "nan" and "inf" become 0 and are not held to an end of the range.
    float stored;
  } cases[] = {
      {{{u"Pos", u"12.5"}}, 12.5f},
      {{{u"Pos", u"1e40"}}, 100.0f},
      {{{u"Pos", u"-5"}}, 0.0f},
      {{{u"Pos", u"nan"}}, 0.0f},
      {{{u"Pos", u"inf"}}, 0.0f},
      {{{u"Pos", u"150"}, {u"Maximum", u"200"}}, 150.0f},
      {{{u"Maximum", u"200"}, {u"Pos", u"150"}}, 150.0f},
      {{{u"Pos", u"-20"}, {u"Minimum", u"-50"}, {u"Maximum", u"-10"}}, -20.0f},
      {{{u"Pos", u"3"}, {u"Pos", u"7"}}, 7.0f},  // the last one given
  };
  for (const auto& c : cases) {
    auto* element = Make<CZmlSlider, RecordingSlider>();
    std::string trace;
    for (const auto& [name, value] : c.attributes) {
      element->SetAttribute(name, value);
      trace += Narrow(name) + "=" + Narrow(value) + " ";
    }
    SCOPED_TRACE(trace);
    // For the rows that end at 0 this check needs a new slider to start at some other value;
    // otherwise it could not tell "not written yet" from "written".
    EXPECT_NE(element->Recording()->m_fPos, c.stored);  // not yet
    // Removes the calls made by the attributes, so that the comparison below sees completion
    // alone.
    log.clear();
    element->OnAttributesComplete();
    EXPECT_EQ(element->Recording()->m_fPos, c.stored);
    EXPECT_EQ(log, Lines{"Create"});  // written directly, before the slider is made: no setter, no report
    element->Destroy();
  }
  // Has to exist before the long tick list is set, since the message about skipped ticks comes
  // during SetAttribute.
  zmltest::LogCatcher caught;
  std::u16string many;
  // Builds "0,1,...,9,0,1,..." with 300 entries. 300 - 256 = 44 are skipped, and the 256 taken
  // hold only ten different digits, hence the size of 10 below.
  for (int i = 0; i < 300; ++i) many += (i > 0 ? u"," : u"") + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
  auto* element = Make<CZmlSlider, RecordingSlider>();
  element->SetAttribute(u"Ticks", many);
  EXPECT_EQ(element->Recording()->Ticks().size(), 10u);  // 256 taken, each value once
  EXPECT_TRUE(caught.Has("at most 256 ticks: 44 more are skipped"));
  element->Destroy();
}

TEST_F(ZmlListsTest, ComboBoxAttributes) {
  // Font heights are converted with this value, so it must be set before the table runs. "12.7"
  // loses its fraction first: 12 x 96 / 120 = 9.6, cut to 9, whereas 12.7 would have given 10.
  ScreenMetrics().ScreenDpi = 120;
  // Sizes are held to 0 at the low end and 16384 at the high end. "Droplist.DynamicWidth" goes the
  // other way round from the slider's "Tooltip.Show": "false" in lower case still switches it on,
  // and "False" switches it off. The font attributes without a state in their name are written to
  // states 0 and 1 alike.
  Check<CZmlComboBox, RecordingCombo>({
      {u"Image.Background", u"label.png", 1, {"SetLabelBkImage C:\\Skin\\label.png"}},
      {u"Label.Left", u"8", 1, {"SetLabelLeft 8"}},
      {u"Label.Width", u"-4", 1, {"SetLabelWidth 0"}},
      {u"Dropbutton.Top", u"3", 1, {"SetDropButtonTop 3"}},
      {u"Dropbutton.Image.Normal", u"d.png", 1, {"SetDropButtonNormalImage C:\\Skin\\d.png"}},
      {u"Dropbutton.Image.Disable", u"x.png", 1, {"SetDropButtonDisableImage C:\\Skin\\x.png"}},
      {u"Droplist.Margin", u"1,2,3,4", 1, {"SetDropListMargin 1,2,3,4"}},
      {u"Droplist.Width", u"99999", 1, {"SetDropListWidth 16384"}},
      {u"Droplist.Width", u"-9", 1, {"SetDropListWidth 0"}},
      {u"Droplist.DynamicWidth", u"false", 1, {"SetDropListDynamicWidth 1"}},
      {u"Droplist.DynamicWidth", u"False", 1, {"SetDropListDynamicWidth 0"}},
      {u"Droplist.Height", u"99999999999", 1, {"SetDropListHeight 16384"}},
      {u"Droplist.Background", u"#FF102030", 1, {"SetItemBackColor 0 FF102030"}},
      {u"Item.Height", u"-20", 1, {"SetItemHeight 0"}},
      {u"Item.Image.Selected", u"sel.png", 1, {"SetItemImage 1 C:\\Skin\\sel.png"}},
      {u"Item.Background.Selected", u"#FF87CEFA", 1, {"SetItemBackColor 1 FF87CEFA"}},
      {u"Item.Text.Color.Normal", u"#FFFFFFFF", 1, {"SetItemTextColor 0 FFFFFFFF"}},
      {u"Item.Text.FontName", u"Tahoma", 1, {"SetItemFontName 0 Tahoma", "SetItemFontName 1 Tahoma"}},
      {u"Item.Text.FontWeight", u"Bold", 1, {"SetItemFontStyle 0 1", "SetItemFontStyle 1 1"}},
      {u"Item.Text.FontWeight", u"bold", 1, {"SetItemFontStyle 0 0", "SetItemFontStyle 1 0"}},
      {u"Item.Text.FontHeight", u"12.7", 1, {"SetItemFontSize 0 9", "SetItemFontSize 1 9"}},  // 12 x 96 / 120
      {u"Item.Text.FontHeight", u"900", 1, {"SetItemFontSize 0 80", "SetItemFontSize 1 80"}},
      {u"Scroll.Image.Background", u"s.png", 1, {"SetScrollBkImage C:\\Skin\\s.png"}},
      {u"ScrollButton.Top.Image.MouseOver", u"u.png", 1, {"SetScrollButtonImage C:\\Skin\\u.png 1 1"}},
      {u"ScrollButton.Bottom.Image.Disable", u"v.png", 1, {"SetScrollButtonImage C:\\Skin\\v.png 0 3"}},
      {u"Name", u"Rate", 1, {"SetName Rate"}},
      {u"Item.Text.Color", u"#FFFFFFFF", 0, {}},
  });
  // The combo box catches its control's exceptions: a missing file is dropped, the load goes on.
  IZmlObject* combo = CreateZmlComboBox();
  // This is the real element with a real control, not a recording one. The attribute counts as
  // applied although its picture could not be loaded.
  EXPECT_EQ(combo->SetAttribute(u"Image.Background", u"no_such.png"), 1);
  // An empty value is turned down before any file is looked for, as with the slider's empty
  // "Minimum".
  EXPECT_EQ(combo->SetAttribute(u"Dropbutton.Image.Normal", u""), 0);
  combo->Destroy();
}

// Runs the whole path from a markup file to live controls: the controller reads the file, elements
// make the controls, and the results are then looked up by name in the window.
TEST_F(ZmlListsTest, ItemsJoinTheirComboBoxInDocumentOrderAndNothingElse) {
  ASSERT_TRUE(uitest::InstallTestSkins());
  zmltest::Handlers handlers;
  zmltest::LogCatcher caught;
  // A design dictionary that lists nothing, so no style adds attributes to those written in the
  // document.
  zmltest::WriteSkinFile(kDesignDictionary, "<ResourceDictionary.MergedDictionaries />");
  // The first two items give "Name" and "Content" in opposite order, one also has an attribute
  // nobody knows, and the third has none at all. "Lost" sits in a canvas, where there is no combo
  // box to join.
  zmltest::WriteSkinFile(u"Lists.zml",
                         "<Window Name=\"Lists\" Width=\"300\" Height=\"200\">"
                         "<ComboBox Name=\"Rate\" Left=\"10\" Top=\"10\" Width=\"150\" Height=\"24\" Item.Height=\"20\">"
                         "<ComboBoxItem Name=\"R44\" Content=\"44.1 kHz\"/>"
                         "<ComboBoxItem Content=\"ml_Play\" Name=\"RPlay\" Colour=\"ignored\"/>"
                         "<ComboBoxItem />"
                         "</ComboBox>"
                         "<Canvas Name=\"Panel\" Left=\"0\" Top=\"100\" Width=\"300\" Height=\"100\">"
                         "<ComboBoxItem Name=\"Lost\" Content=\"Nowhere\"/>"
                         "</Canvas>"
                         "<RepeatButton Name=\"Up\" Left=\"200\" Top=\"10\" Image.Normal=\"arrow_up_normal.png\" GroupName=\"g\"/>"
                         "<Slider Name=\"Volume\" Left=\"10\" Top=\"50\" Width=\"120\" Height=\"20\" Orientation=\"Horizontal\""
                         " Maximum=\"10\" SmallChange=\"0.5\" Pos=\"2.5\" Image.Bar.Normal=\"slider_bar_h.png\""
                         " Image.Thumb.Normal=\"thumb_normal.png\"/>"
                         "</Window>");
  uitest::SkinWindow window(0, 0);
  IZmlController* controller = CreateZmlController();
  const int loaded = controller->LoadWindow(u"C:\\Skin\\Lists.zml", window.dialog, nullptr);
  EXPECT_EQ(loaded, 1) << Narrow(controller->GetLastError());
  // An ASSERT would leave without releasing the controller, and the checks below need the loaded
  // controls.
  if (loaded != 1) return controller->Release();
  // The elements exist only while the document is loaded. From here on everything has to be
  // reached through the controls themselves.
  EXPECT_EQ(CZmlObject::LiveCount(), 0u);
  window.Show();
  auto* combo = dynamic_cast<CxSkinComboBox*>(uitest::FindControl(u"Rate"));
  ASSERT_NE(combo, nullptr);
  // Three and not four: "Lost" was added to no list, and the item without attributes still counts.
  ASSERT_EQ(combo->GetCount(), 3);
  std::u16string text;
  combo->GetItemText(1, text);
  // The content "ml_Play" is the key of a text, and the list receives the text found for it.
  EXPECT_EQ(text, u"Play");
  EXPECT_EQ(combo->GetItemName(0), u"R44");
  // The name belongs to the right item although it was written after the content, so an item is
  // added only once its attributes are known.
  EXPECT_EQ(combo->GetItemName(1), u"RPlay");
  combo->GetItemText(2, text);
  EXPECT_EQ(text, u"");  // an item without content adds an empty string
  EXPECT_NE(dynamic_cast<CxSkinRepeatButton*>(uitest::FindControl(u"Up")), nullptr);
  auto* slider = dynamic_cast<CxSkinSlider*>(uitest::FindControl(u"Volume"));
  ASSERT_NE(slider, nullptr);
  // "SmallChange" 0.5 has one decimal, so the slider counts in tenths: the maximum of 10 becomes
  // 100 and the position of 2.5 becomes 25. "Maximum" stands before "SmallChange" in the markup
  // and is scaled all the same.
  EXPECT_EQ(slider->Divisor(), 10u);
  EXPECT_EQ(slider->GetMax(), 100);  // ten steps of 0.5... shown as 0.0 to 10.0
  EXPECT_EQ(slider->GetPos(), 25.0f);
  EXPECT_EQ(handlers.made.size(), 2u);  // the window's and the canvas's: a position set in markup reports nothing
  // The exact list proves that placing the slider at 2.5 did not reach a handler as a change.
  for (RecordingHandler* h : handlers.made) EXPECT_EQ(h->calls, Lines{"SetPanel"}) << Narrow(h->GetName());
  controller->Release();
}

TEST_F(ZmlListsTest, TheFactoryMakesTheNewTagsAndTheCheckerKnowsTheirAttributes) {
  for (const char16_t* tag : {u"RepeatButton", u"Slider", u"ComboBox", u"ComboBoxItem"}) {
    EXPECT_TRUE(IsZmlTag(tag)) << Narrow(tag);
    // The factory is asked without a parent, so each of these elements must be able to exist on
    // its own until Destroy().
    IZmlObject* element = CreateZmlElement(tag, nullptr);
    ASSERT_NE(element, nullptr) << Narrow(tag);
    element->Destroy();
  }
  // Looks a name up in the attribute list of a tag, comparing it exactly, case included.
  const auto knows = [](const char16_t* tag, std::u16string_view name) {
    for (const ZmlAttributeInfo& info : ZmlAttributesOf(tag))
      if (info.name == name) return true;
    return false;
  };
  EXPECT_TRUE(knows(u"RepeatButton", u"Image.Normal"));
  // Not in the list, yet the document above gives a repeat button this very attribute and still
  // loads: an unknown attribute does not stop a load.
  EXPECT_FALSE(knows(u"RepeatButton", u"GroupName"));
  EXPECT_TRUE(knows(u"Slider", u"SmallChange"));
  EXPECT_TRUE(knows(u"Slider", u"Left"));
  EXPECT_TRUE(knows(u"ComboBox", u"ScrollButton.Bottom.Image.Disable"));
  EXPECT_TRUE(knows(u"ComboBoxItem", u"Content"));
  // An item is only a line of its combo box and has no place of its own, unlike the slider, which
  // knows "Left".
  EXPECT_FALSE(knows(u"ComboBoxItem", u"Left"));
  // Tag names are matched with their case.
  EXPECT_FALSE(IsZmlTag(u"slider"));
}

}  // namespace zmllists
