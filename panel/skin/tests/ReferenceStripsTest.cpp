// Reference strips: one picture per control kind with its states side by side, compared with the
// stored PNGs in tests/references (CORVANE_UPDATE_REFERENCES=1 rewrites them).

#include "ControlFixture.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinComboBox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinRepeatButton.h"
#include "skin/SkinShape.h"
#include "skin/SkinSlider.h"
#include "skin/SkinStatic.h"
#include "skin/SkinToolTip.h"

namespace {

// The margin shows the surroundings of a control, so drawing outside its rectangle would show in
// the strip too. Controls that stand in a row are placed more than twice this far apart, which
// keeps neighbours out of a shot.
constexpr int kMargin = 3;
constexpr int kGap = 4;
constexpr std::uint32_t kStripBackground = 0xFF000000;

// Each test puts a control into one state after another, takes a shot of each and has Expect
// compare the joined strip. The order of the shots is part of the stored picture, so a shot added,
// dropped or moved calls for a new reference.
class StripTest : public ControlTest {
 protected:
  // The layer as the window shows it now, with a margin.
  wgdi::Picture Shot(CLayerWnd* layer) {
    RECT r;
    layer->GetRectInRoot(&r);
    InflateRect(&r, kMargin, kMargin);
    // The whole window is captured and then cropped, so the shot includes whatever lies over or
    // around the layer. The rectangle is in root coordinates, which also fits children of a panel.
    return uitest::Crop(uitest::CaptureFrame(window->dialog->m_hWnd), r);
  }
  void Expect(const std::vector<wgdi::Picture>& shots, const char* name, uitest::Tolerance tolerance) {
    const std::string path = std::string(CORVANE_SKIN_REFERENCES) + "/" + name + ".png";
    // The tests pass the Text tolerance for strips that contain text (button, static, tooltip,
    // combobox) and Drawing for the others.
    const uitest::Comparison c = uitest::CompareWithReference(uitest::Strip(shots, kGap, kStripBackground), path, tolerance);
    EXPECT_TRUE(c.same) << c.message;
  }
  template <typename C>
  C* ButtonLike(int left, int top, const std::vector<uitest::SkinWindow::Setter<C>>& more) {
    // Position first, then the caller's setters in their given order, so a caller's setter can
    // still override the position.
    std::vector<uitest::SkinWindow::Setter<C>> setters = {[=](C& b) { b.SetLeft(left); }, [=](C& b) { b.SetTop(top); }};
    setters.insert(setters.end(), more.begin(), more.end());
    return window->Add<C>(nullptr, 1, setters);
  }
  // A point of the dialog away from the controls that are tested with the pointer; moving there
  // ends hovering.
  POINT Away() { return window->ScreenPoint(window->dialog, POINT{300, 190}); }
};

TEST_F(StripTest, Button) {
  // Gives the control all its parts at once: text, three state skins, a power skin with its own
  // hover picture and a content picture. Each shot thus also shows how the parts are layered.
  auto* b = ButtonLike<CxSkinButton>(30, 30, {[](CxSkinButton& x) { x.SetWidth(90); }, [](CxSkinButton& x) { x.SetHeight(28); },
                                              [](CxSkinButton& x) { x.SetText(u"Play"); },
                                              [](CxSkinButton& x) { x.SetNormalSkin(Skin(testskin::kButtonNormalFile)); },
                                              [](CxSkinButton& x) { x.SetOverSkin(Skin(testskin::kButtonOverFile)); },
                                              [](CxSkinButton& x) { x.SetDownSkin(Skin(testskin::kButtonDownFile)); },
                                              [](CxSkinButton& x) {
                                                x.SetPowerSkin(Skin(testskin::kPowerNormalFile), u"", Skin(testskin::kPowerOverFile), u"");
                                              },
                                              [](CxSkinButton& x) { x.SetContentSkin(Skin(testskin::kContentFile)); },
                                              [](CxSkinButton& x) { x.SetContentImageAlign(1); }});
  auto* sliced = ButtonLike<CxSkinButton>(30, 80, {[](CxSkinButton& x) { x.SetWidth(120); }, [](CxSkinButton& x) { x.SetHeight(24); },
                                                   [](CxSkinButton& x) { x.SetNormalSkin(Skin(testskin::kSliceMiddleFile)); },
                                                   [](CxSkinButton& x) { x.SetThreeSliceStretch(TRUE); }});
  Show();
  // The strip's order is normal, hovered, pressed, selected, disabled, and last the button
  // stretched in three slices.
  std::vector<wgdi::Picture> shots{Shot(b)};
  input.Move(window->ScreenPoint(b));
  shots.push_back(Shot(b));
  input.Press();
  shots.push_back(Shot(b));
  // The pointer leaves before the button is released, so the press does not end over the control,
  // and the next shot shows the selection without hovering.
  input.Move(Away());
  input.Release();
  b->SetSelected(TRUE, TRUE);
  shots.push_back(Shot(b));
  // The selection is taken back first, so that the next shot shows the disabled state alone.
  b->SetSelected(FALSE, FALSE);
  b->Enable(FALSE, TRUE);
  shots.push_back(Shot(b));
  shots.push_back(Shot(sliced));
  Expect(shots, "button", uitest::Tolerance::Text);
}

TEST_F(StripTest, CheckBoxAndRadioButton) {
  // Generic, because the check box and the radio button are different types with the same setters.
  // Of the disabled pictures only the unchecked one is set, which decides how the last shot must
  // be prepared.
  const auto skins = [](auto& c) {
    c.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile));
    c.SetUncheckOverSkin(Skin(testskin::kCheckOffOverFile));
    c.SetCheckNormalSkin(Skin(testskin::kCheckOnFile));
    c.SetCheckOverSkin(Skin(testskin::kCheckOnOverFile));
    c.SetUncheckDisableSkin(Skin(testskin::kCheckDisableFile));
  };
  const auto round = [](auto& c) {
    c.SetUncheckNormalSkin(Skin(testskin::kRadioOffFile));
    c.SetUncheckOverSkin(Skin(testskin::kRadioOffOverFile));
    c.SetCheckNormalSkin(Skin(testskin::kRadioOnFile));
    c.SetCheckOverSkin(Skin(testskin::kRadioOnOverFile));
    c.SetUncheckDisableSkin(Skin(testskin::kRadioDisableFile));
  };
  auto* box = ButtonLike<CxSkinCheckbox>(30, 30, {skins});
  auto* radio = ButtonLike<CxSkinRadioButton>(80, 30, {round});
  Show();
  // The cast gives both entries one type, as the list in the loop needs. Each control yields five
  // shots: off, off and hovered, on and hovered, on, and disabled.
  for (CxSkinCheckbox* c : {box, static_cast<CxSkinCheckbox*>(radio)}) {
    std::vector<wgdi::Picture> shots{Shot(c)};
    input.Move(window->ScreenPoint(c));
    shots.push_back(Shot(c));
    // Press and release over the control switch it on, and the pointer stays, so the next shot
    // shows the checked picture for hovering.
    input.Press();
    input.Release();
    shots.push_back(Shot(c));
    input.Move(Away());
    shots.push_back(Shot(c));
    // Unchecked before it is disabled, because the disabled skin given above is the one for the
    // unchecked state.
    c->SetCheck(FALSE, FALSE);
    c->Enable(FALSE, TRUE);
    shots.push_back(Shot(c));
    Expect(shots, c == box ? "checkbox" : "radio", uitest::Tolerance::Drawing);
    // Moves the test clock on, so the click on the radio button is well apart in time from the one
    // on the check box.
    uitest::Advance(1000);
  }
}

TEST_F(StripTest, Static) {
  std::vector<CxSkinStatic*> labels;
  // One label for each stretch mode from 0 to 3, at left edges 10, 70, 130 and 190. All show the
  // same picture in a box of 50 x 50, so the shots differ only by the mode.
  for (int mode = 0; mode < 4; ++mode)
    labels.push_back(window->Add<CxSkinStatic>(nullptr, 1, {[=](CxSkinStatic& s) { s.SetLeft(10 + 60 * mode); }, [](CxSkinStatic& s) { s.SetTop(10); },
                                                            [](CxSkinStatic& s) { s.SetWidth(50); }, [](CxSkinStatic& s) { s.SetHeight(50); },
                                                            [](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kMarkFile)); },
                                                            [=](CxSkinStatic& s) { s.SetStretchMode(mode); }}));
  auto* wedge = window->Add<CxSkinStatic>(nullptr, 1, {[](CxSkinStatic& s) { s.SetLeft(250); }, [](CxSkinStatic& s) { s.SetTop(10); },
                                                       [](CxSkinStatic& s) { s.SetWidth(50); }, [](CxSkinStatic& s) { s.SetHeight(50); },
                                                       [](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kStaticImageFile)); }});
  wedge->SetClipAngle(60, FALSE);
  // No width or height is set here, unlike for the other labels; Shot takes the size that the
  // layer itself reports.
  auto* alpha = window->Add<CxSkinStatic>(nullptr, 1, {[](CxSkinStatic& s) { s.SetLeft(10); }, [](CxSkinStatic& s) { s.SetTop(80); },
                                                       [](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kAlphaFile)); }});
  auto* text = window->Add<CxSkinStatic>(nullptr, 1, {[](CxSkinStatic& s) { s.SetLeft(70); }, [](CxSkinStatic& s) { s.SetTop(80); },
                                                      [](CxSkinStatic& s) { s.SetWidth(120); }, [](CxSkinStatic& s) { s.SetHeight(30); },
                                                      [](CxSkinStatic& s) { s.SetText(u"Surround"); },
                                                      [](CxSkinStatic& s) { s.SetBackground(0xFF26313C); }});
  // The border is four widths in one string, here 1 for every side, and has a colour of its own
  // next to the background's.
  text->SetBorderLine(u"1,1,1,1");
  text->SetBorderLineColor(0xFF4F8CCB);
  Show();
  std::vector<wgdi::Picture> shots;
  for (CxSkinStatic* s : labels) shots.push_back(Shot(s));
  shots.push_back(Shot(wedge));
  shots.push_back(Shot(alpha));
  shots.push_back(Shot(text));
  Expect(shots, "static", uitest::Tolerance::Text);
}

TEST_F(StripTest, Shape) {
  std::vector<CxSkinShape*> shapes;
  // The number of shapes so far gives the position: the first stands at 10, the second at 60, the
  // third at 110. A width of 42 leaves 8 pixels between neighbours, enough for the margins of
  // both.
  auto add = [&](int type, int fill) {
    const int left = 10 + 50 * static_cast<int>(shapes.size());
    auto* s = window->Add<CxSkinShape>(nullptr, 1, {[=](CxSkinShape& x) { x.SetLeft(left); }, [](CxSkinShape& x) { x.SetTop(20); },
                                                    [](CxSkinShape& x) { x.SetWidth(42); }, [](CxSkinShape& x) { x.SetHeight(42); },
                                                    [=](CxSkinShape& x) { x.SetShapeType(type); }, [=](CxSkinShape& x) { x.SetFillType(fill); },
                                                    [](CxSkinShape& x) { x.SetSolidColor(0xFFE8B341); }});
    shapes.push_back(s);
    return s;
  };
  // The fill is the outer loop, so the strip has three solid shapes followed by the same three as
  // outlines.
  for (int fill : {kFillSolid, kFillOutline})
    for (int type : {kShapeRectangle, kShapeEllipse, kShapeTriangle}) add(type, fill);
  // `across` gets another end point and `down` keeps the default one, so the two show different
  // gradient directions with the same three stops.
  CxSkinShape* across = add(kShapeEllipse, kFillGradient);
  across->SetGradientEndPoint(1, 0);
  CxSkinShape* down = add(kShapeRectangle, kFillGradient);
  for (CxSkinShape* s : {across, down}) {
    s->AddGradientStop(0, 0xFF2E8B57);
    s->AddGradientStop(0.5, 0xFFE8B341);
    s->AddGradientStop(1, 0xFFC0503A);
  }
  // Only the rectangle's centre is moved, after its stops are set; the ellipse keeps the default
  // centre with the same stops.
  down->SetGradientCenter(0.3);
  Show();
  std::vector<wgdi::Picture> shots;
  for (CxSkinShape* s : shapes) shots.push_back(Shot(s));
  Expect(shots, "shape", uitest::Tolerance::Drawing);
}

TEST_F(StripTest, Panel) {
  auto* panel = window->Add<CxSkinPanel>(nullptr, 1, {[](CxSkinPanel& p) { p.SetLeft(40); }, [](CxSkinPanel& p) { p.SetTop(40); },
                                                      [](CxSkinPanel& p) { p.SetWidth(100); }, [](CxSkinPanel& p) { p.SetHeight(60); }});
  panel->SetBackgroundBitmap(LoadBitmapFromFile(Skin(testskin::kPanelBackgroundFile)));
  // The bars start at 6, 30, 54 and 78 and are 18 high. In a panel 60 high the third is cut off at
  // the bottom and the fourth lies wholly outside, so the first shot tests clipping.
  for (int i = 0; i < 4; ++i)
    window->Add<CxSkinStatic>(panel, 2, {[=](CxSkinStatic& s) { s.SetLeft(8); }, [=](CxSkinStatic& s) { s.SetTop(6 + 24 * i); },
                                         [](CxSkinStatic& s) { s.SetWidth(84); }, [](CxSkinStatic& s) { s.SetHeight(18); },
                                         [=](CxSkinStatic& s) { s.SetBackground(i % 2 ? 0xFF3A6EA5 : 0xFF2E8B57); }});
  Show();
  std::vector<wgdi::Picture> shots{Shot(panel)};
  // No scroll size is set; ScrollTo works without one because it does not limit the position.
  // Scrolled by 30 the bars start at -24, 0, 24 and 48: the first is out of sight and the fourth
  // is cut off. The shot follows at once, so the scroll must be complete on return.
  static_cast<IxSkinPanel*>(panel)->ScrollTo(30, TRUE, TRUE);
  shots.push_back(Shot(panel));
  window->dialog->CLayerWnd::Invalidate(TRUE);
  panel->SetRotateAngle(12, TRUE);
  // The whole window is repainted after the rotation, so the last shot holds no leftovers of the
  // upright panel around the turned one.
  window->dialog->CLayerWnd::Invalidate(TRUE);
  shots.push_back(Shot(panel));
  Expect(shots, "panel", uitest::Tolerance::Drawing);
}

TEST_F(StripTest, ToolTip) {
  auto* one = ButtonLike<CxSkinButton>(30, 30, {[](CxSkinButton& x) { x.SetWidth(60); }, [](CxSkinButton& x) { x.SetHeight(24); },
                                                [](CxSkinButton& x) { x.SetNormalSkin(Skin(testskin::kButtonNormalFile)); },
                                                [](CxSkinButton& x) { x.SetTooltip(u"Test sound"); }});
  auto* two = ButtonLike<CxSkinButton>(130, 30, {[](CxSkinButton& x) { x.SetWidth(60); }, [](CxSkinButton& x) { x.SetHeight(24); },
                                                 [](CxSkinButton& x) { x.SetNormalSkin(Skin(testskin::kButtonNormalFile)); },
                                                 [](CxSkinButton& x) { x.SetTooltip(u"Music\rMovie"); }});
  Show();
  // Both buttons use this one tip of the dialog, so the second shot also shows that text and size
  // change with the button.
  CxSkinToolTip* tip = window->dialog->GetToolTip();
  // The tip is a window of its own, so it is captured from the desktop and not from the dialog's
  // frame. Its rectangle is read anew for each shot, since it may move or change size between
  // them.
  auto shotOfTip = [&] {
    RECT r;
    tip->GetWindowRect(&r);
    return uitest::CaptureDesktop(r);
  };
  std::vector<wgdi::Picture> shots;
  input.Move(window->ScreenPoint(one));
  // The tip does not come up at once: the test clock has to advance before the shot, here and for
  // the second button.
  uitest::Advance(510);
  shots.push_back(shotOfTip());
  // The pointer goes straight from one button to the other, and the second text contains a line
  // break, so the tip has to follow with a new place and layout.
  input.Move(window->ScreenPoint(two));
  uitest::Advance(510);
  shots.push_back(shotOfTip());
  RECT r;
  tip->GetWindowRect(&r);
  // Clicks the tip itself, 4 pixels inside its corner, and the last shot records what the same
  // rectangle of the screen shows afterwards.
  input.Click(POINT{r.left + 4, r.top + 4});
  shots.push_back(shotOfTip());
  Expect(shots, "tooltip", uitest::Tolerance::Text);
}

TEST_F(StripTest, SliderAndRepeatButton) {
  // Builds a horizontal slider 120 wide at the given top. The position is written straight into
  // the field, and the extra setters run after the common ones.
  const auto slider = [&](int top, float pos, const std::vector<uitest::SkinWindow::Setter<CxSkinSlider>>& more) {
    std::vector<uitest::SkinWindow::Setter<CxSkinSlider>> setters = {
        [=](CxSkinSlider& x) { x.SetLeft(20); }, [=](CxSkinSlider& x) { x.SetTop(top); },
        [](CxSkinSlider& x) { x.SetWidth(120); }, [](CxSkinSlider& x) { x.SetHeight(20); },
        [](CxSkinSlider& x) { x.SetBarImage(Skin(testskin::kSliderBarHFile)); },
        [](CxSkinSlider& x) { x.SetBarFillImage(Skin(testskin::kSliderFillHFile)); },
        [](CxSkinSlider& x) { x.SetThumbImage(Skin(testskin::kThumbNormalFile)); },
        [](CxSkinSlider& x) { x.SetThumbOverImage(Skin(testskin::kThumbOverFile)); },
        [](CxSkinSlider& x) { x.SetThumbDownImage(Skin(testskin::kThumbDownFile)); },
        [=](CxSkinSlider& x) { x.m_fPos = pos; }};
    setters.insert(setters.end(), more.begin(), more.end());
    return window->Add<CxSkinSlider>(nullptr, 1, setters);
  };
  // The tops lie 30 apart and each slider is 20 high, so the margins of neighbouring shots do not
  // touch. Positions 0, 50 and 100 show the thumb at both ends and in the middle.
  CxSkinSlider* empty = slider(10, 0, {});
  CxSkinSlider* half = slider(40, 50, {});
  CxSkinSlider* full = slider(70, 100, {});
  // This slider has disabled pictures of its own, while `greyed` has none. Both are disabled at
  // the same position of 60, so their shots show the two ways of drawing that state.
  CxSkinSlider* disabledBar = slider(100, 60, {[](CxSkinSlider& x) { x.SetBarDisableImage(Skin(testskin::kSliderBarDisableFile)); },
                                               [](CxSkinSlider& x) { x.SetThumbDisableImage(Skin(testskin::kThumbDisableFile)); }});
  CxSkinSlider* greyed = slider(130, 60, {});
  CxSkinSlider* progress = slider(160, 35, {[](CxSkinSlider& x) { x.SetType(kSliderTypeProgress); }});
  auto* vertical = window->Add<CxSkinSlider>(nullptr, 1, {[](CxSkinSlider& x) { x.SetLeft(170); }, [](CxSkinSlider& x) { x.SetTop(10); },
                                                          [](CxSkinSlider& x) { x.SetWidth(20); }, [](CxSkinSlider& x) { x.SetHeight(120); },
                                                          [](CxSkinSlider& x) { x.SetOrientation(kSliderVertical); },
                                                          [](CxSkinSlider& x) { x.SetBarImage(Skin(testskin::kSliderBarVFile)); },
                                                          [](CxSkinSlider& x) { x.SetBarFillImage(Skin(testskin::kSliderFillVFile)); },
                                                          [](CxSkinSlider& x) { x.SetThumbImage(Skin(testskin::kThumbVerticalFile)); },
                                                          [](CxSkinSlider& x) { x.m_fPos = 70; }});
  // No size is set, so the shot relies on the rectangle that the layer reports.
  auto* arrow = window->Add<CxSkinRepeatButton>(nullptr, 1, {[](CxSkinRepeatButton& b) { b.SetLeft(220); }, [](CxSkinRepeatButton& b) { b.SetTop(20); },
                                                             [](CxSkinRepeatButton& b) { b.SetNormalSkin(Skin(testskin::kArrowUpNormalFile)); },
                                                             [](CxSkinRepeatButton& b) { b.SetOverSkin(Skin(testskin::kArrowUpOverFile)); },
                                                             [](CxSkinRepeatButton& b) { b.SetDownSkin(Skin(testskin::kArrowUpDownFile)); },
                                                             [](CxSkinRepeatButton& b) { b.SetDisableSkin(Skin(testskin::kArrowUpDisableFile)); }});
  disabledBar->Enable(FALSE);
  greyed->Enable(FALSE);
  Show();
  std::vector<wgdi::Picture> shots{Shot(empty), Shot(half), Shot(full)};
  // The slider at position 50 is used because its thumb is then in the middle of the bar, under
  // the pointer.
  input.Move(window->ScreenPoint(half));  // the thumb hovered
  shots.push_back(Shot(half));
  input.Press();  // and dragged
  // Taken before the release, as the pressed picture shows only while the button is held.
  shots.push_back(Shot(half));
  input.Release();
  // Clears the hovering before the remaining controls are shot, so these show their resting state.
  // In the strip they follow the five shots above; four of the arrow close it, thirteen in all.
  input.Move(Away());
  for (CxSkinSlider* s : {disabledBar, greyed, progress, vertical}) shots.push_back(Shot(s));
  shots.push_back(Shot(arrow));
  input.Move(window->ScreenPoint(arrow));
  shots.push_back(Shot(arrow));
  // The clock is not advanced while the button is held; the shot shows the pressed picture alone,
  // and the release follows directly.
  input.Press();
  shots.push_back(Shot(arrow));
  input.Release();
  input.Move(Away());
  arrow->Enable(FALSE, TRUE);
  shots.push_back(Shot(arrow));
  Expect(shots, "slider", uitest::Tolerance::Drawing);
}

TEST_F(StripTest, ComboBox) {
  window->dialog->m_bDraggable = FALSE;
  // The positions used below come from these numbers: the drop button covers columns 108 to 123
  // and rows 4 to 19, so (116, 12) is its middle, and (40, 12) lies on the label.
  auto* combo = window->Add<CxSkinComboBox>(nullptr, 1, {
      [](CxSkinComboBox& c) { c.SetLeft(20); }, [](CxSkinComboBox& c) { c.SetTop(20); },
      [](CxSkinComboBox& c) { c.SetWidth(130); }, [](CxSkinComboBox& c) { c.SetHeight(24); },
      [](CxSkinComboBox& c) { c.SetLabelBkImage(Skin(testskin::kComboLabelFile)); },
      [](CxSkinComboBox& c) { c.SetLabelRect(8, 0, 94, 24); }, [](CxSkinComboBox& c) { c.SetTextColor(0xFFE6EDF3); },
      [](CxSkinComboBox& c) { c.SetDropButtonLeft(108); }, [](CxSkinComboBox& c) { c.SetDropButtonTop(4); },
      [](CxSkinComboBox& c) { c.SetDropButtonWidth(16); }, [](CxSkinComboBox& c) { c.SetDropButtonHeight(16); },
      [](CxSkinComboBox& c) { c.SetDropButtonNormalImage(Skin(testskin::kDropNormalFile)); },
      [](CxSkinComboBox& c) { c.SetDropButtonSelectedImage(Skin(testskin::kDropSelectedFile)); },
      [](CxSkinComboBox& c) { c.SetDropButtonOverImage(Skin(testskin::kDropOverFile)); },
      [](CxSkinComboBox& c) { c.SetDropButtonDisableImage(Skin(testskin::kDropDisableFile)); },
      [](CxSkinComboBox& c) { c.SetDropListHeight(80); }, [](CxSkinComboBox& c) { c.SetItemHeight(20); },
      [](CxSkinComboBox& c) { c.SetDropListBkImage(Skin(testskin::kDropListBackgroundFile)); },
      [](CxSkinComboBox& c) { c.SetDropListBottomHeight(testskin::kBottomStrip); },
      [](CxSkinComboBox& c) { c.SetDropListMargin(15, 2, 4, 8); },
      [](CxSkinComboBox& c) { c.SetItemImage(0, Skin(testskin::kItemNormalFile)); },
      [](CxSkinComboBox& c) { c.SetItemImage(1, Skin(testskin::kItemSelectedFile)); },
      [](CxSkinComboBox& c) { c.SetItemTextColor(0, 0xFFD6DEE6); }, [](CxSkinComboBox& c) { c.SetItemTextColor(1, 0xFFFFFFFF); },
      [](CxSkinComboBox& c) { c.SetScrollBkImage(Skin(testskin::kScrollBackgroundFile)); },
      [](CxSkinComboBox& c) { c.SetScrollThumbImage(Skin(testskin::kScrollThumbFile)); },
      [](CxSkinComboBox& c) { c.SetScrollButtonImage(Skin(testskin::kArrowUpNormalFile), TRUE, 0); },
      [](CxSkinComboBox& c) { c.SetScrollButtonImage(Skin(testskin::kArrowDownNormalFile), FALSE, 0); }});
  // Five items of 20 need 100 pixels, more than the list's height of 80, so the list has to
  // scroll. The third text is deliberately long for the narrow item.
  for (const char16_t* item : {u"44.1 kHz", u"48 kHz", u"A very long rate name", u"96 kHz", u"192 kHz"}) combo->AddString(item);
  combo->SetCurSel(1, FALSE);
  Show();
  std::vector<wgdi::Picture> shots{Shot(combo)};
  input.Move(window->ScreenPoint(combo, POINT{116, 12}));  // the drop button hovered
  shots.push_back(Shot(combo));
  // The click goes to the label and not to the drop button, so the strip also depends on the label
  // opening the list.
  input.Click(window->ScreenPoint(combo, POINT{40, 12}));
  CxSkinDropList* list = combo->GetDropList();
  // The list is a window of its own, and its rectangle is needed in screen coordinates to aim the
  // pointer and to capture it.
  RECT listRect;
  list->CWnd::GetWindowRect(&listRect);
  const RECT item = list->Item(2)->Rect();
  // An item's rectangle counts from the list's corner, so the list's screen position is added.
  // Item 2 is hovered while item 1 is selected, which shows both looks in one shot.
  input.Move(POINT{listRect.left + item.left + 20, listRect.top + (item.top + item.bottom) / 2});
  RECT area;
  // Starts as the control's own rectangle of 130 x 24, is converted to the screen and then joined
  // with the list's. One picture thus shows the list in its place next to the control.
  combo->RectToScreen(&(area = RECT{0, 0, 130, 24}));
  UnionRect(&area, &area, &listRect);
  InflateRect(&area, kMargin, kMargin);
  shots.push_back(uitest::CaptureDesktop(area));
  // Closes the list and moves the pointer off first, so the last shot shows the control closed,
  // not hovered and disabled.
  input.Key(VK_ESCAPE);
  input.Move(Away());
  combo->Enable(FALSE, TRUE);
  shots.push_back(Shot(combo));
  Expect(shots, "combobox", uitest::Tolerance::Text);
}

}  // namespace
