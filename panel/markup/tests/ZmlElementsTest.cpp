// The element kinds' attribute tables against recording controls: what each attribute calls with
// which value, clamps, saturation, keywords, and what is left alone.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "markup/ZmlElements.h"
#include "skin/ScreenMetrics.h"
#include "skin/SkinDialog.h"
#include "uitest/Builder.h"
#include "ZmlTestKit.h"

namespace {

using Lines = std::vector<std::string>;

// An element kind whose control is a recording one.
template <class Element, class Control>
class Recorded : public Element {
 public:
  // Extra arguments go on to the element's own constructor. The control is not made yet, because a
  // constructor cannot reach the override below and log_ has to be set first.
  template <class... Args>
  explicit Recorded(Lines* log, Args... args) : Element(args...), log_(log) {}
  // The element calls or is asked to call this virtual method where it would make its real
  // control. "this->" is needed because the base class depends on a template parameter.
  void CreateControl() override { this->AdoptControl(new Control(log_)); }
  // Null until CreateControl has run. The pointer is the element's control, so do not use it after
  // Destroy unless the control has joined a window.
  Control* Recording() { return dynamic_cast<Control*>(this->GetControl()); }

 private:
  Lines* log_;
};

// The result only tells whether the attribute was recognised. Many rows expect 1 with no calls,
// which means the value was understood as one to ignore.
struct Case {
  const char16_t* name;
  const char16_t* value;
  int result;
  Lines calls;
};

class ZmlElementsTest : public testing::Test {
 protected:
  // Gives back an element that already has its control. The caller must end it with Destroy, which
  // takes the control along as long as that is in no window.
  template <class Element, class Control, class... Args>
  Recorded<Element, Control>* Make(Args... args) {
    auto* element = new Recorded<Element, Control>(&log, args...);
    element->CreateControl();
    return element;
  }

  // Each case on a fresh element of the kind: its result and the calls its control saw.
  template <class Element, class Control>
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      auto* element = Make<Element, Control>();
      // After Make and not before it, so calls made while the control was being created do not
      // count.
      log.clear();
      EXPECT_EQ(element->SetAttribute(c.name, c.value), c.result) << zmltest::Narrow(c.name) << "=" << zmltest::Narrow(c.value);
      EXPECT_EQ(log, c.calls) << zmltest::Narrow(c.name) << "=" << zmltest::Narrow(c.value);
      element->Destroy();
    }
  }

  zmltest::Texts texts;
  Lines log;
};

using Button = CZmlButton;
using RButton = zmltest::RecordingButton<CxSkinButton>;

// Names and keywords mind case: "width" is unknown, "true" does not set Freeze, and "hand" falls
// back to the cursor that is used for unknown words. An empty value is refused with 0 before
// anything is read from it.
TEST_F(ZmlElementsTest, CommonAttributesCallTheControlWithReadAndClampedValues) {
  // Positions are held to 1048576 either way and sides to 16384, and a negative side makes no
  // call. Opacity becomes a percentage of transparency: 0.25 gives 75, and 2 counts as 1 and gives
  // 0. Text that is no number, "nan" and "inf" count as 0, while an overflow such as 1e999 counts
  // as very large. A number is read up to the first character that does not fit, so "12px" is 12.
  Check<Button, RButton>({
      {u"Name", u"Play", 1, {"SetName Play"}},
      {u"Left", u"-12", 1, {"SetLeft -12"}},
      {u"Left", u"99999999999", 1, {"SetLeft 1048576"}},
      {u"Top", u"-99999999999", 1, {"SetTop -1048576"}},
      {u"Top", u"12px", 1, {"SetTop 12"}},
      {u"Width", u"20", 1, {"SetWidth 20"}},
      {u"Width", u"-5", 1, {}},
      {u"Width", u"99999", 1, {"SetWidth 16384"}},
      {u"Height", u"99999999999", 1, {"SetHeight 16384"}},
      {u"Opacity", u"0.25", 1, {"SetTransparency 75"}},
      {u"Opacity", u"2", 1, {"SetTransparency 0"}},
      {u"Opacity", u"-1", 1, {"SetTransparency 100"}},
      {u"Opacity", u"not a number", 1, {"SetTransparency 100"}},
      {u"Opacity", u"nan", 1, {"SetTransparency 100"}},
      {u"Opacity", u"1e999", 1, {"SetTransparency 0"}},
      {u"RotateAngle", u"400", 1, {"SetRotateAngle 360 0"}},
      {u"RotateAngle", u"-10", 1, {"SetRotateAngle 0 0"}},
      {u"RotateAngle", u"inf", 1, {"SetRotateAngle 0 0"}},
      {u"ScaleX", u"0.05", 1, {"SetScaleX 1"}},
      {u"ScaleX", u"0.1", 1, {"SetScaleX 0.1"}},
      {u"ScaleY", u"25", 1, {"SetScaleY 10"}},
      {u"FontSize", u"12.9", 1, {"SetFontSize 12"}},
      {u"FontSize", u"0", 1, {"SetFontSize 1"}},
      {u"FontSize", u"300", 1, {"SetFontSize 100"}},
      {u"FontSize", u"1e400", 1, {"SetFontSize 100"}},
      {u"FontFamily", u"DejaVu Sans", 1, {"SetFontFamily DejaVu Sans"}},
      {u"Foreground", u"#102030", 1, {"SetForeground FF102030"}},
      {u"Background", u"#80102030", 1, {"SetBackground 80102030"}},
      {u"Background", u"Transparent", 1, {}},
      {u"Tag", u"ml_Play", 1, {"SetTag Play"}},
      {u"Cursor", u"Hand", 1, {"SetCursor 32649 1"}},
      {u"Cursor", u"hand", 1, {"SetCursor 32512 1"}},
      {u"Cursor", u"WaitCursor", 1, {"SetCursor 32514 1"}},
      {u"Cursor", u"None", 1, {"SetCursor 301 0"}},
      {u"Text.HorizontalAlignment", u"Right", 1, {"SetTextHAlign 2"}},
      {u"Text.HorizontalAlignment", u"Center", 1, {}},
      {u"Text.VerticalAlignment", u"Top", 1, {"SetTextVAlign 0"}},
      {u"Freeze", u"True", 1, {"SetFreeze 1"}},
      {u"Freeze", u"true", 1, {}},
      {u"Unknown", u"1", 0, {}},
      {u"width", u"1", 0, {}},
      {u"Width", u"", 0, {}},
  });
}

TEST_F(ZmlElementsTest, FontSizesScaleByTheScreenDpiAndANonPositiveDpiCountsAs96) {
  struct DpiCase {
    int dpi;
    const char16_t* size;
    const char* call;
  };
  // The size is first held to 1..100, then multiplied by 96 / DPI and cut to a whole number. 12 at
  // 120 DPI is 9.6 and gives 9; 0 becomes 1, then 0.8, and gives 0; 300 at 192 DPI becomes 100 and
  // gives 50. Scaling before the limit would give 100 for the last.
  const DpiCase cases[] = {{96, u"12", "SetFontSize 12"}, {120, u"12", "SetFontSize 9"}, {120, u"0", "SetFontSize 0"},
                           {0, u"12", "SetFontSize 12"},  {-96, u"12", "SetFontSize 12"}, {192, u"300", "SetFontSize 50"}};
  for (const DpiCase& c : cases) {
    // A global setting that is read when FontSize is set, so it has to be changed before that
    // call.
    ScreenMetrics().ScreenDpi = c.dpi;
    auto* element = Make<Button, RButton>();
    log.clear();
    element->SetAttribute(u"FontSize", c.size);
    EXPECT_EQ(log, Lines{c.call}) << c.dpi;
    element->Destroy();
  }
}

// These attributes change fields or go through setters that the recording control does not log, so
// the test reads the control's state. One element is used throughout, and each step starts from
// what the step before it left.
TEST_F(ZmlElementsTest, FieldsTheCommonSetterWritesDirectly) {
  auto* element = Make<Button, RButton>();
  // Valid only until Destroy at the end, because this control joins no window.
  RButton& b = *element->Recording();
  struct Skew {
    const char16_t* value;
    double shear;
  };
  // The angle loses its fraction and is divided by 45, so 30.9 gives 30 / 45. An angle of 90 is
  // held to a shear of 1.0.
  for (const Skew& s : {Skew{u"-60", 1.0}, Skew{u"30.9", 30.0 / 45}, Skew{u"-45", -1.0}, Skew{u"90", 1.0}}) {
    element->SetAttribute(u"SkewAngleX", s.value);
    element->SetAttribute(u"SkewAngleY", s.value);
    EXPECT_DOUBLE_EQ(b.m_dShearX, s.shear) << zmltest::Narrow(s.value);
    EXPECT_DOUBLE_EQ(b.m_dShearY, s.shear);
  }
  // Each part is held to 0..1, so 1.5 becomes 1 and -2 becomes 0.
  element->SetAttribute(u"TransformOrigin", u"1.5,-2");
  EXPECT_EQ(std::make_pair(b.m_dOriginX, b.m_dOriginY), std::make_pair(1.0, 0.0));
  // A single number is not an origin, so the values of the step before must still be there.
  element->SetAttribute(u"TransformOrigin", u"0.3");
  EXPECT_EQ(std::make_pair(b.m_dOriginX, b.m_dOriginY), std::make_pair(1.0, 0.0));
  // Empty parts between commas are skipped, which leaves the two numbers 0.2 and 0.4.
  element->SetAttribute(u"TransformOrigin", u"0.2,,0.4");
  EXPECT_EQ(std::make_pair(b.m_dOriginX, b.m_dOriginY), std::make_pair(0.2, 0.4));

  element->SetAttribute(u"FontWeight", u"Bold");
  element->SetAttribute(u"FontUnderline", u"True");
  // Bold is 1 and underline is 4 in the style bits.
  EXPECT_EQ(b.FontStyle(), 5);
  element->SetAttribute(u"FontWeight", u"Normal");
  element->SetAttribute(u"FontItalic", u"true");
  // "Normal" takes away only the bold bit and keeps the underline. "true" in lower case does not
  // add italic, so 4 is left.
  EXPECT_EQ(b.FontStyle(), 4);

  element->SetAttribute(u"Background", u"Red");
  EXPECT_TRUE(b.m_bHasBackground);
  // Transparent switches the background off by its flag and does not set a colour. The attribute
  // table above expects no SetBackground call for the same reason.
  element->SetAttribute(u"Background", u"Transparent");
  EXPECT_FALSE(b.m_bHasBackground);

  element->SetAttribute(u"Visibility", u"Hidden");
  EXPECT_FALSE(b.IsVisible());
  // Only "Hidden" hides. "Collapsed" shows the control again, so a hidden control does not stay
  // hidden after it.
  element->SetAttribute(u"Visibility", u"Collapsed");
  EXPECT_TRUE(b.IsVisible());

  EXPECT_TRUE(b.GetTabStop()) << "a button takes the keyboard focus";
  element->SetAttribute(u"IsTabStop", u"False");
  EXPECT_FALSE(b.GetTabStop());
  element->SetAttribute(u"IsTabStop", u"true");
  EXPECT_FALSE(b.GetTabStop()) << "True and False only";
  element->SetAttribute(u"IsTabStop", u"True");
  EXPECT_TRUE(b.GetTabStop());

  EXPECT_FALSE(b.IsDefault());
  EXPECT_EQ(element->SetAttribute(u"IsDefault", u"True"), 1);
  EXPECT_TRUE(b.IsDefault());
  element->SetAttribute(u"IsDefault", u"false");
  EXPECT_TRUE(b.IsDefault()) << "True and False only";
  element->SetAttribute(u"IsDefault", u"False");
  EXPECT_FALSE(b.IsDefault());
  element->Destroy();
}

TEST_F(ZmlElementsTest, TextsAndTooltipsAreTranslatedAndRememberTheirKeys) {
  auto* element = Make<Button, RButton>();
  RButton& b = *element->Recording();
  element->SetAttribute(u"Text", u"ml_Play");
  EXPECT_EQ(b.Text(), u"Play");
  EXPECT_TRUE(b.m_bTranslatable);
  // The key is kept beside the translated text, so the control still knows where its text came
  // from.
  EXPECT_EQ(b.m_strTextKey, u"ml_Play");
  element->SetAttribute(u"Text", u"Plain words");
  EXPECT_EQ(b.Text(), u"Plain words");
  // Text that is no key is shown as it stands, and it must also clear the mark left by the key
  // before it, or the control would pass for a translated one.
  EXPECT_FALSE(b.m_bTranslatable);

  element->SetAttribute(u"ToolTip", u"ml_PlayTip");
  EXPECT_EQ(b.GetToolTipText(), u"Plays a test sound");
  EXPECT_EQ(b.m_strTooltipKey, u"ml_PlayTip");
  // Emptied by hand so that the check below can tell a key that was not stored from one left over
  // from the step before.
  b.m_strTooltipKey.clear();
  // The attribute is taken in both spellings, "ToolTip" and "Tooltip". A key without a translation
  // is shown as it stands and is not remembered.
  element->SetAttribute(u"Tooltip", u"ml_NoSuchKey");
  EXPECT_EQ(b.GetToolTipText(), u"ml_NoSuchKey");
  EXPECT_EQ(b.m_strTooltipKey, u"");
  element->Destroy();
}

TEST_F(ZmlElementsTest, ButtonImagesAreSkinPathsAndAMissingFileIsDropped) {
  // A relative path gets the skin folder in front, and one with a drive is passed on unchanged.
  // None of these files has to exist: the attribute still answers 1. The image for the selected
  // state goes out with "|||" after its path. GroupName and the unchecked images are refused
  // because a plain button does not have them.
  Check<Button, RButton>({
      {u"Image.Normal", u"Buttons\\missing.png", 1, {"SetNormalSkin C:\\Skin\\Buttons\\missing.png"}},
      {u"Image.MouseOver", u"D:\\elsewhere.png", 1, {"SetOverSkin D:\\elsewhere.png"}},
      {u"Image.Selected", u"on.png", 1, {"SetPowerSkin C:\\Skin\\on.png|||"}},
      {u"Image.Down", u"d.png", 1, {"SetDownSkin C:\\Skin\\d.png"}},
      {u"Image.Disable", u"x.png", 1, {"SetDisableSkin C:\\Skin\\x.png"}},
      {u"Image.Content", u"c.png", 1, {"SetContentSkin C:\\Skin\\c.png"}},
      {u"Tooltip.Check", u"ml_NoSuchKey", 1, {"SetCheckedTooltip ml_NoSuchKey"}},
      {u"GroupName", u"g", 0, {}},
      {u"Image.Uncheck.Normal", u"u.png", 0, {}},
  });
}

TEST_F(ZmlElementsTest, CheckBoxesAndRadioButtonsTakeTheirBaseKindsAttributes) {
  using RCheck = zmltest::RecordingCheckbox<CxSkinCheckbox>;
  // Rows of three kinds: what the check box takes from the button, what it adds, and what only a
  // radio button knows. An unchecked image shows up as two calls, and their order is checked as
  // well.
  Check<CZmlCheckbox, RCheck>({
      {u"Image.Normal", u"n.png", 1, {"SetNormalSkin C:\\Skin\\n.png"}},
      {u"Tooltip.Check", u"ml_Play", 1, {"SetCheckedTooltip Play"}},
      // The unchecked images are the button's own (the control passes them on).
      {u"Image.Uncheck.Normal", u"a.png", 1, {"SetUncheckNormalSkin C:\\Skin\\a.png", "SetNormalSkin C:\\Skin\\a.png"}},
      {u"Image.Uncheck.MouseOver", u"b.png", 1, {"SetUncheckOverSkin C:\\Skin\\b.png", "SetOverSkin C:\\Skin\\b.png"}},
      {u"Image.Check.Normal", u"c.png", 1, {"SetCheckNormalSkin C:\\Skin\\c.png"}},
      {u"Image.Check.MouseOver", u"d.png", 1, {"SetCheckOverSkin C:\\Skin\\d.png"}},
      {u"GroupName", u"g", 0, {}},
      {u"Left", u"3", 1, {"SetLeft 3"}},
  });
  Check<CZmlRadioButton, zmltest::RecordingRadio>({
      {u"Image.Check.Normal", u"c.png", 1, {"SetCheckNormalSkin C:\\Skin\\c.png"}},
      {u"GroupName", u"Speakers", 1, {"SetGroupName Speakers"}},
      {u"Name", u"R", 1, {"SetName R"}},
  });
  auto* radio = Make<CZmlRadioButton, zmltest::RecordingRadio>();
  EXPECT_EQ(radio->SetAttribute(u"RepeatClick", u"True"), 1);
  EXPECT_EQ(radio->Recording()->RepeatClick, 1);
  EXPECT_EQ(radio->SetAttribute(u"RepeatClick", u"true"), 1);
  // Unlike most flags here, RepeatClick is not left alone by an unknown word: "true" turns it off
  // again.
  EXPECT_EQ(radio->Recording()->RepeatClick, 0);
  radio->Destroy();
}

// A button's "Padding" is one, two or four pixel counts, each held to 0..16384; any other count leaves
// it. "Image.Placement" puts the state images at the left ("Left") or over the button ("Fill"); any
// other word leaves it.
TEST_F(ZmlElementsTest, ButtonsTakeAPaddingAndAPlaceForTheirImages) {
  // One element for all rows of both tables. A value that is refused is recognised by the value of
  // the row before it still being there, so the order of the rows matters.
  auto* element = Make<CZmlRadioButton, zmltest::RecordingRadio>();
  CxSkinButton& b = *element->Recording();
  // "1,2,3" has three counts and is refused, so it shows the 1,2,3,4 of the row before. "-3,99999"
  // is held to 0 and 16384. "a" is read as the single number 0 and so clears all four sides.
  const struct {
    const char16_t* value;
    RECT padding;
  } paddings[] = {{u"4", {4, 4, 4, 4}},         {u"4,1", {4, 1, 4, 1}},
                  {u"1,2,3,4", {1, 2, 3, 4}},   {u"1,2,3", {1, 2, 3, 4}},
                  {u"-3,99999", {0, 16384, 0, 16384}}, {u"a", {0, 0, 0, 0}}};
  for (const auto& p : paddings) {
    EXPECT_EQ(element->SetAttribute(u"Padding", p.value), 1) << zmltest::Narrow(p.value);
    const RECT& got = b.Padding();
    EXPECT_TRUE(got.left == p.padding.left && got.top == p.padding.top && got.right == p.padding.right &&
                got.bottom == p.padding.bottom)
        << zmltest::Narrow(p.value) << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
  }
  // "left" follows "Left" and "Right" follows "Fill", so in both cases the placement expected for
  // the unknown word is the one already set.
  const struct {
    const char16_t* value;
    ButtonImagePlacement placement;
  } placements[] = {{u"Left", kImageAtLeft}, {u"left", kImageAtLeft}, {u"Fill", kImageFill}, {u"Right", kImageFill}};
  for (const auto& p : placements) {
    EXPECT_EQ(element->SetAttribute(u"Image.Placement", p.value), 1);
    EXPECT_EQ(b.ImagePlacement(), p.placement) << zmltest::Narrow(p.value);
  }
  element->Destroy();
}

TEST_F(ZmlElementsTest, ABadImageKeepsThePreviousOneAndLaterAttributesStillApply) {
  // Puts real image files in place, because this test needs one that loads.
  ASSERT_TRUE(uitest::InstallTestSkins());
  auto* element = Make<Button, RButton>();
  RButton& b = *element->Recording();
  EXPECT_EQ(element->SetAttribute(u"Image.Normal", u"button_normal.png"), 1);
  Gdiplus::Bitmap* loaded = b.Image(kNormal);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(element->SetAttribute(u"Image.Normal", u"no_such.png"), 1);
  // Compares the pointer, not the picture: the bitmap must not even have been loaded again or
  // replaced.
  EXPECT_EQ(b.Image(kNormal), loaded);
  EXPECT_EQ(element->SetAttribute(u"Width", u"40"), 1);
  // Only the last line is looked at, since the image attributes have written their own lines
  // before it.
  EXPECT_EQ(log.back(), "SetWidth 40");
  element->Destroy();
}

TEST_F(ZmlElementsTest, StaticAttributes) {
  // Anything but the exact word "Wrap" gives 4096, so a misspelling changes the control instead of
  // leaving it alone. Stretch writes a field and makes no call, which is why it is checked
  // separately below.
  Check<CZmlStatic, zmltest::RecordingStatic>({
      {u"Source", u"pic.png", 1, {"SetContentImage C:\\Skin\\pic.png"}},
      {u"TextWrapping", u"Wrap", 1, {"SetTextWrapping 0"}},
      {u"TextWrapping", u"wrap", 1, {"SetTextWrapping 4096"}},
      {u"BorderLine", u"1,0,1,0", 1, {"SetBorderLine 1,0,1,0"}},
      {u"BorderLineColor", u"#FF00FF00", 1, {"SetBorderLineColor FF00FF00"}},
      {u"Stretch", u"Uniform", 1, {}},
      {u"GroupName", u"x", 0, {}},
  });
  auto* element = Make<CZmlStatic, zmltest::RecordingStatic>();
  element->SetAttribute(u"Stretch", u"UniformToFill");
  element->SetAttribute(u"Stretch", u"Fill");
  // The later word wins. "Fill" is 3 for a static control but 2 for the background of a window, so
  // the two numberings must not be mixed.
  EXPECT_EQ(element->Recording()->m_nStretchMode, 3);
  element->Destroy();
}

TEST_F(ZmlElementsTest, ShapeAttributes) {
  // Unknown words fall back to 0 for Type. A gradient point needs two numbers and is not held to
  // 0..1, and "nan" counts as 0. Stops are split at semicolons, and each needs exactly an offset
  // and a colour: "0.5" has too few parts and "0.5,#FFFFFFFF,2" too many, so both are dropped
  // along with the empty ones, and two stops remain.
  Check<CZmlShape, zmltest::RecordingShape>({
      {u"Type", u"Ellipse", 1, {"SetShapeType 1"}},
      {u"Type", u"ellipse", 1, {"SetShapeType 0"}},
      {u"Type", u"Triangle", 1, {"SetShapeType 2"}},
      {u"Fill", u"Gradient", 1, {"SetFillType 2"}},
      {u"Fill", u"Solid", 1, {"SetFillType 1"}},
      {u"Fill", u"None", 1, {"SetFillType 0"}},
      {u"Solid.Color", u"#FF112233", 1, {"SetSolidColor FF112233"}},
      {u"Gradient.StartPoint", u"0.5,1.5", 1, {"SetGradientStartPoint 0.5 1.5"}},
      {u"Gradient.EndPoint", u"0.5", 1, {}},
      {u"Gradient.EndPoint", u"1,nan", 1, {"SetGradientEndPoint 1 0"}},
      {u"Gradient.Stops", u"0,#FFFF0000;0.5;1,#FF0000FF;0.5,#FFFFFFFF,2;;", 1,
       {"AddGradientStop 0 FFFF0000", "AddGradientStop 1 FF0000FF"}},
      {u"Source", u"x.png", 0, {}},
  });
}

TEST_F(ZmlElementsTest, CanvasAttributesRunAfterTheCommonOnes) {
  // Makes handlers for the name "Profiles" only, so that "Nobody" below can show a name for which
  // there is none.
  zmltest::Handlers handlers({u"Profiles"});
  // The last argument tells the axis, 0 for cx and 1 for cy. Scroll sizes are held only to the
  // largest int, not to the 16384 of a side. A missing background image makes no call and still
  // answers 1.
  Check<CZmlCanvas, zmltest::RecordingPanel>({
      {u"Scroll.cx", u"300", 1, {"SetScrollSize 300 0"}},
      {u"Scroll.cy", u"99999999999", 1, {"SetScrollSize 2147483647 1"}},
      {u"Page.cx", u"100", 1, {"SetPageSize 100 0"}},
      {u"Page.cy", u"50", 1, {"SetPageSize 50 1"}},
      {u"Animate.Style", u"D3D", 1, {"SetAnimateStyle 2"}},
      {u"Animate.Style", u"2D", 1, {"SetAnimateStyle 1"}},
      {u"Animate.Style", u"d3d", 1, {"SetAnimateStyle 0"}},
      {u"Background.Image", u"missing.png", 1, {}},
      {u"Left", u"4", 0, {"SetLeft 4"}},  // handled by the common setter; the canvas's own answer is 0
      {u"Name", u"Nobody", 1, {"SetName Nobody"}},
  });
  EXPECT_TRUE(handlers.made.empty());

  auto* canvas = Make<CZmlCanvas, zmltest::RecordingPanel>(nullptr);
  canvas->SetAttribute(u"Visibility", u"Hidden");
  EXPECT_FALSE(canvas->Recording()->IsVisible());
  canvas->SetAttribute(u"Name", u"Profiles");
  canvas->SetAttribute(u"Name", u"Profiles");  // the first handler is parked until the panel goes
  // Setting the same name again makes a second handler; it is not recognised as the one already
  // there.
  ASSERT_EQ(handlers.made.size(), 2u);
  EXPECT_TRUE(handlers.released.empty());
  EXPECT_EQ(handlers.made[1]->calls, Lines{"SetPanel"});
  EXPECT_EQ(handlers.made[1]->panel, static_cast<CLayerWnd*>(canvas->Recording()));
  EXPECT_EQ(canvas->Recording()->m_pEventSink, handlers.made[1]);
  canvas->Destroy();  // the panel never joined a window: it goes with its element, and its handlers with it
  // Both the handler in use and the parked one are released, each once.
  EXPECT_EQ(handlers.released, (Lines{"Profiles", "Profiles"}));
}

TEST_F(ZmlElementsTest, WindowAttributesConfigureTheHostDialog) {
  zmltest::Handlers handlers;
  uitest::SkinWindow window(0, 0);
  CxSkinDialog& d = *window.dialog;
  IZmlObject* element = CreateZmlWindow(&d);
  struct Step {
    const char16_t* name;
    const char16_t* value;
    int result;
  };
  // All steps go to one element, and the state is checked after the last. The negative height ends
  // as 0, "Fill" replaces the stretch set just before it, and FontSize is no attribute of a
  // window. An empty Left is accepted here, while the controls refuse an empty value.
  for (const Step& s : {Step{u"Width", u"99999", 1}, Step{u"Height", u"-3", 1}, Step{u"CornerRadius", u"12", 1},
                        Step{u"Opacity", u"0.8", 1}, Step{u"AutoHidden", u"True", 1}, Step{u"Stretch", u"Uniform", 1},
                        Step{u"Stretch", u"Fill", 1}, Step{u"AllowsTransparency", u"True", 1}, Step{u"Topmost", u"true", 1},
                        Step{u"Title", u"ml_Play", 1}, Step{u"Name", u"MainWindow", 1}, Step{u"FontSize", u"12", 0},
                        Step{u"Left", u"", 1}})
    EXPECT_EQ(element->SetAttribute(s.name, s.value), s.result) << zmltest::Narrow(s.name);
  EXPECT_EQ(element->GetSize().cx, kMaxZmlSide);
  // The limit holds in both places: the element reports the cut width as its size, and the dialog
  // stores the same number.
  EXPECT_EQ(d.m_nWidth, kMaxZmlSide);
  EXPECT_EQ(d.m_nHeight, 0);
  EXPECT_EQ(d.m_nCornerRadius, 12);
  // An opacity of 0.8 is a transparency of 20 percent.
  EXPECT_EQ(d.GetTransparency(), 20);
  EXPECT_TRUE(d.m_bAutoHide);
  EXPECT_EQ(d.m_nBackgroundStretch, 2);
  EXPECT_EQ(d.GetName(), u"MainWindow");
  ASSERT_EQ(handlers.made.size(), 1u);
  EXPECT_EQ(d.m_pEventSink, handlers.made[0]);
  // The cast goes through CLayerDialog to reach the layer that the handler was given as its panel.
  // The fixture for the controller takes the same way to the root.
  EXPECT_EQ(handlers.made[0]->panel, static_cast<CLayerWnd*>(static_cast<CLayerDialog*>(&d)));
  element->Destroy();  // the host stays
  EXPECT_EQ(d.m_pEventSink, handlers.made[0]);
}

TEST_F(ZmlElementsTest, AMadeControlNotYetInAWindowGoesWithItsElement) {
  // Counted beforehand, so layers that are alive for other reasons do not disturb the comparison.
  const std::size_t layers = CLayerWnd::LiveCount();
  using Creator = IZmlObject* (*)();
  // The canvas creator takes an argument and needs a lambda around it. The plus sign turns that
  // lambda into a plain function pointer, because all entries of the list must have one type.
  for (Creator create : {&CreateZmlButton, &CreateZmlCheckbox, &CreateZmlRadioButton, &CreateZmlStatic, &CreateZmlShape,
                         +[] { return CreateZmlCanvas(nullptr); }}) {
    IZmlObject* element = create();
    ASSERT_NE(element, nullptr);
    // These creators return an element that already has its control, so there must be exactly one
    // more layer before any attribute is set.
    EXPECT_EQ(CLayerWnd::LiveCount(), layers + 1);
    element->Destroy();
    EXPECT_EQ(CLayerWnd::LiveCount(), layers);
  }
}

}  // namespace
