// The control base: setter failures, the event-sink walk, the transform, clipping, measuring, the
// default font and what a control's destruction takes with it.

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "ControlFixture.h"
#include "gdiplus/control.h"
#include "skin/SkinButton.h"
#include "skin/SkinCheckbox.h"
#include "skin/SkinPanel.h"
#include "skin/SkinStatic.h"
#include "skin/SkinToolTip.h"
#include "win32/registry.h"
#include "win32/text.h"

namespace {

// The setters put the path into their message, so the calls and the expected texts share this one
// constant.
const std::u16string kMissing = u"C:\\Skin\\missing.png";

// Puts the path in place of %s, so the table in the next test compares a setter's whole message
// and not just its start.
std::u16string Failed(const char16_t* format, const std::u16string& path) {
  std::u16string message;
  return FormatString(message, format, path);
}

// Fills the image slots with a good picture first, then runs each failing call and checks three
// things: that it throws, what the message says, and that the value read afterwards is the one
// from before the call.
TEST_F(ControlTest, SettersThrowTheirMessageAndKeepTheValueTheyHad) {
  auto* button = window->Add<CxSkinButton>(nullptr, 1, {});
  auto* check = window->Add<CxSkinCheckbox>(nullptr, 2, {});
  auto* label = window->Add<CxSkinStatic>(nullptr, 3, {});
  const std::u16string image = Skin(testskin::kButtonNormalFile);
  // The cast brings both pointers to one type, which the braced list needs; a check box goes
  // through the setters of CxSkinButton like any button.
  for (CxSkinButton* b : {button, static_cast<CxSkinButton*>(check)}) {
    // The slots need an image to start with. If they were empty, a setter that cleared its slot on
    // failure would look the same as one that kept it.
    b->SetPowerSkin(image, image, image, image);
    for (auto setter : {&CxSkinButton::SetContentSkin, &CxSkinButton::SetContentDownSkin, &CxSkinButton::SetContentOverSkin,
                        &CxSkinButton::SetContentDisableSkin, &CxSkinButton::SetNormalSkin, &CxSkinButton::SetOverSkin,
                        &CxSkinButton::SetDisableSkin, &CxSkinButton::SetDownSkin})
      (b->*setter)(image);
  }
  label->SetContentImage(image);
  // 12 is the size that the refused values further down must leave in place.
  label->SetFontSize(12);

  // `set` makes the failing call and `value` reads the pointer in the slot that call aims at.
  // Comparing pointers, not pictures, also catches a slot that was reloaded with an equal image.
  struct Case {
    const char* name;
    std::function<void()> set;
    std::u16string message;
    std::function<const void*()> value;
  };
  // Takes the button and the slot by value, because the returned function is called long after
  // these parameters are gone.
  auto slot = [](CxSkinButton* b, ButtonImage which) { return [b, which]() -> const void* { return b->Image(which); }; };
  // The cases run in order on the same three controls. SetPowerSkin accepts an empty path beside
  // the missing one: "power down" passes u"" first and still expects the down image's message.
  // "power normal alone" then needs kPowerNormal filled after three calls that gave it u"", so an
  // empty path must leave that image alone. SetContentImage differs and throws on an empty path.
  const std::vector<Case> cases = {
      {"power normal", [&] { button->SetPowerSkin(kMissing, u"", u"", u""); },
       Failed(u"SetPowerSkin: failed to load power skin (%s)!", kMissing), slot(button, kPowerNormal)},
      {"power down", [&] { button->SetPowerSkin(u"", kMissing, u"", u""); },
       Failed(u"SetPowerSkin: failed to load down image (%s)!", kMissing), slot(button, kPowerDown)},
      {"power over", [&] { button->SetPowerSkin(u"", u"", kMissing, u""); },
       Failed(u"SetPowerSkin: failed to load over image (%s)!", kMissing), slot(button, kPowerOver)},
      {"power disable", [&] { button->SetPowerSkin(u"", u"", u"", kMissing); },
       Failed(u"SetPowerSkin: failed to load disabled image (%s)!", kMissing), slot(button, kPowerDisable)},
      {"power normal alone", [&] { button->SetPowerNormalSkin(kMissing); },
       Failed(u"SetPowerSkin: failed to load power skin (%s)!", kMissing), slot(button, kPowerNormal)},
      {"power over alone", [&] { button->SetPowerOverSkin(kMissing); },
       Failed(u"SetPowerSkin: failed to load over image (%s)!", kMissing), slot(button, kPowerOver)},
      {"content", [&] { button->SetContentSkin(kMissing); },
       Failed(u"SetContentSkin: failed to load content skin (%s)!", kMissing), slot(button, kContent)},
      {"content down", [&] { button->SetContentDownSkin(kMissing); },
       Failed(u"SetContentDownSkin: failed to load content down skin (%s)!", kMissing), slot(button, kContentDown)},
      {"content over", [&] { button->SetContentOverSkin(kMissing); },
       Failed(u"SetContentOverSkin: failed to load content over skin (%s)!", kMissing), slot(button, kContentOver)},
      {"content disable", [&] { button->SetContentDisableSkin(kMissing); },
       Failed(u"SetContentDisableSkin: failed to load content disable skin (%s)!", kMissing),
       slot(button, kContentDisable)},
      {"normal", [&] { button->SetNormalSkin(kMissing); },
       Failed(u"SetNormalSkin: failed to load normal skin (%s)!", kMissing), slot(button, kNormal)},
      {"over", [&] { button->SetOverSkin(kMissing); }, Failed(u"SetSkin: failed to load over image (%s)!", kMissing),
       slot(button, kOver)},
      {"down", [&] { button->SetDownSkin(kMissing); }, Failed(u"SetSkin: failed to load down image (%s)!", kMissing),
       slot(button, kDown)},
      {"disable", [&] { button->SetDisableSkin(kMissing); },
       Failed(u"SetSkin: failed to load disabled image (%s)!", kMissing), slot(button, kDisable)},
      {"check down", [&] { check->SetCheckDownSkin(kMissing); },
       Failed(u"SetPowerSkin: failed to load down image (%s)!", kMissing), slot(check, kPowerDown)},
      {"check disable", [&] { check->SetCheckDisableSkin(kMissing); },
       Failed(u"SetPowerSkin: failed to load disabled image (%s)!", kMissing), slot(check, kPowerDisable)},
      {"uncheck normal", [&] { check->SetUncheckNormalSkin(kMissing); },
       Failed(u"SetNormalSkin: failed to load normal skin (%s)!", kMissing), slot(check, kNormal)},
      {"static image", [&] { label->SetContentImage(kMissing); },
       Failed(u"SetSkin: failed to load content image (%s)!", kMissing), [&]() -> const void* { return label->ContentImage(); }},
      {"static empty path", [&] { label->SetContentImage(u""); }, u"SetSkin: failed to load content image ()!",
       [&]() -> const void* { return label->ContentImage(); }},
  };
  for (const Case& c : cases) {
    const void* before = c.value();
    // Stops the test on an empty slot, since null before and null after would satisfy the
    // comparison at the end of the loop without showing anything.
    ASSERT_NE(before, nullptr) << c.name;
    try {
      c.set();
      ADD_FAILURE() << c.name << " did not throw";
    } catch (CxSkinControlsException* e) {
      EXPECT_EQ(e->Message(), c.message) << c.name;
      // The exception is thrown as a pointer and the catcher has to release it, after the message
      // has been read.
      e->Delete();
    }
    EXPECT_EQ(c.value(), before) << c.name << ": a failed load keeps the previous image";
  }

  // One value above zero and one below, so that a check of the upper end alone would not pass. The
  // number appears in the message with its sign.
  const std::vector<std::pair<int, std::u16string>> aligns = {
      {3, u"SetContentImageAlign: nAlign is invalid (nAlign=3)!"}, {-1, u"SetContentImageAlign: nAlign is invalid (nAlign=-1)!"}};
  for (const auto& [align, message] : aligns) {
    try {
      button->SetContentImageAlign(align);
      ADD_FAILURE() << align;
    } catch (CxSkinControlsException* e) {
      EXPECT_EQ(e->Message(), message);
      e->Delete();
    }
  }
  // 201 is the first size past the largest accepted one, 200, which is set after the loop. The
  // message prints with %d, so the unsigned 0xFFFFFFFF is expected as -1, hence the cast to int.
  for (UINT size : {201u, 0xFFFFFFFFu}) {
    try {
      label->SetFontSize(size);
      ADD_FAILURE() << size;
    } catch (CxSkinControlsException* e) {
      std::u16string expected;
      EXPECT_EQ(e->Message(), FormatString(expected, u"CxSkinCtrl::SetFontSize: font size is invalid (nFontSize=%d)!",
                                           static_cast<int>(size)));
      e->Delete();
    }
    EXPECT_EQ(label->FontSize(), 12.0);
  }
  // The upper limit belongs to the range: 200 is taken where 201 threw.
  label->SetFontSize(200);
  EXPECT_EQ(label->FontSize(), 200.0);
}

// SetPowerSkin is not all or nothing. It loads in the order of its parameters, normal, down, over,
// disable, and what was loaded before the failing path stays.
TEST_F(ControlTest, PowerSkinStopsAtItsFirstFailingPath) {
  auto* button = window->Add<CxSkinButton>(nullptr, 1, {});
  const std::u16string a = Skin(testskin::kPowerNormalFile);
  try {
    // The second path fails, so the last two are not reached although their file is good: normal
    // is set, over and disable remain null.
    button->SetPowerSkin(a, kMissing, a, a);
    ADD_FAILURE();
  } catch (CxSkinControlsException* e) {
    e->Delete();
  }
  EXPECT_NE(button->Image(kPowerNormal), nullptr);
  EXPECT_EQ(button->Image(kPowerOver), nullptr);
  EXPECT_EQ(button->Image(kPowerDisable), nullptr);
}

// The size counts the terminator: the four letters of "four" need a buffer of 5 units, and 4 is
// refused even though the letters alone would fit.
TEST_F(ControlTest, ExceptionCopiesItsMessageOnlyIntoABufferLongerThanIt) {
  const CxSkinControlsException e(u"four");
  // Filled with x so that a refused call that wrote something anyway shows up in the first unit.
  WCHAR buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  EXPECT_FALSE(e.GetErrorMessage(nullptr, 8));
  EXPECT_FALSE(e.GetErrorMessage(buffer, 4));
  EXPECT_EQ(buffer[0], u'x');
  EXPECT_TRUE(e.GetErrorMessage(buffer, 5));
  EXPECT_EQ(std::u16string(buffer), u"four");
}

// dialog (sink) > outer panel > inner panel > control; dialog > holder (a static holding a control);
// dialog > plain layer > control.
TEST_F(ControlTest, EventSinkWalkTestsEachStepsRunTimeClass) {
  // Four levels for the walk to climb: the button `deep` asks `inner`, then `outer`, then the
  // dialog, where the fixture has put its handler. The panels have no sink of their own yet.
  auto* outer = window->Add<CxSkinPanel>(nullptr, 1, {[](CxSkinPanel& p) { p.SetWidth(200); }, [](CxSkinPanel& p) { p.SetHeight(150); }});
  auto* inner = window->Add<CxSkinPanel>(outer, 2, {[](CxSkinPanel& p) { p.SetWidth(100); }, [](CxSkinPanel& p) { p.SetHeight(100); }});
  auto* deep = window->Add<CxSkinButton>(inner, 3, {});
  auto* holder = window->Add<CxSkinStatic>(nullptr, 4, {[](CxSkinStatic& s) { s.SetWidth(30); }, [](CxSkinStatic& s) { s.SetHeight(30); }});
  auto* held = window->Add<CxSkinButton>(holder, 5, {});
  // A bare CLayerWnd is none of the control classes, so the walk from `stray` must stop here,
  // although the dialog with a sink is its parent.
  auto* plain = new CLayerWnd();
  const RECT r{0, 0, 10, 10};
  plain->Create(&r, window->dialog, 6);
  auto* stray = new CxSkinButton();
  stray->Create(&r, plain, 7);

  EXPECT_EQ(FindEventSink(deep), handler);
  // FindEventSinkLayer follows the same path but answers the layer that carries the sink, not the
  // sink itself.
  EXPECT_EQ(FindEventSinkLayer(deep), static_cast<CLayerWnd*>(window->dialog));
  EXPECT_EQ(FindEventSink(held), handler) << "a control holding others passes the walk on";
  EXPECT_EQ(FindEventSink(stray), nullptr) << "a plain layer ends the walk";
  // The nearest sink wins: once `inner` has one, `deep` gets that instead of the dialog's. `outer`
  // lies above it and still finds the dialog's handler.
  auto* innerHandler = new RecordingHandler(u"Inner");
  inner->m_pEventSink = innerHandler;
  EXPECT_EQ(FindEventSink(deep), innerHandler);
  EXPECT_EQ(FindEventSinkLayer(deep), inner);
  EXPECT_EQ(FindEventSink(outer), handler);
  // Without a parent there is nothing to climb, and the answer is null.
  CxSkinButton detached;
  EXPECT_EQ(FindEventSink(&detached), nullptr);
}

// GetRect answers the box round the transformed control, while GetBoundRect keeps answering the
// place that was set. Turned by 90 degrees, 40 x 20 becomes 20 x 40 about (120, 60), which gives
// 110..130 across and 40..80 down.
TEST_F(ControlTest, TransformSetsTheBoundingBoxAboutTheOrigin) {
  struct Case {
    double angle, sx, sy;
    RECT expected;
  };
  // A 40 x 20 control at (100, 50): centre (120, 60).
  const std::vector<Case> cases = {
      {90, 1, 1, {110, 40, 130, 80}},  {-90, 1, 1, {110, 40, 130, 80}}, {180, 1, 1, {100, 50, 140, 70}},
      {0, 2, 3, {80, 30, 160, 90}},    {0, 0.5, 0.5, {110, 55, 130, 65}}, {90, 2, 1, {110, 20, 130, 100}},
  };
  // The case {90, 2, 1} fixes the order of the two operations. Scaling first makes 80 x 20, and
  // the turn makes that 20 x 80, so 110..130 and 20..100. Turning first and then doubling the
  // width would give 40 x 40.
  for (const Case& c : cases) {
    auto* s = window->Add<CxSkinStatic>(nullptr, 1, {[](CxSkinStatic& x) { x.SetLeft(100); }, [](CxSkinStatic& x) { x.SetTop(50); },
                                                     [](CxSkinStatic& x) { x.SetWidth(40); }, [](CxSkinStatic& x) { x.SetHeight(20); }});
    s->SetScale(c.sx, c.sy, FALSE);
    s->SetRotateAngle(c.angle, FALSE);
    RECT r;
    s->GetRect(&r);
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.angle << " " << c.sx << "x" << c.sy << ": " << r.left << "," << r.top
                                            << "," << r.right << "," << r.bottom;
    RECT bound;
    s->GetBoundRect(&bound);
    const RECT logical{100, 50, 140, 70};
    EXPECT_TRUE(EqualRect(&bound, &logical));
    // RemoveChild takes the control out of the dialog but does not free it, so the test deletes
    // it. The next case can then use id 1 again.
    window->dialog->RemoveChild(s);
    delete s;
  }
}

// A half turn sends the point (x, y) of the 60 x 30 image to (60 - x, 30 - y). So (8, 6) and (52,
// 24) change places, and reading these two points tells whether the picture was turned.
TEST_F(ControlTest, RotatedAndScaledControlsDrawTheirImageTurnedAboutTheirOrigin) {
  // The mark image (60 x 30) carries a light block in its top-left corner.
  auto make = [&](int left) {
    return window->Add<CxSkinStatic>(nullptr, 1, {[=](CxSkinStatic& s) { s.SetLeft(left); }, [](CxSkinStatic& s) { s.SetTop(60); },
                                                  [](CxSkinStatic& s) { s.SetWidth(60); }, [](CxSkinStatic& s) { s.SetHeight(30); },
                                                  [&](CxSkinStatic& s) { s.SetContentImage(Skin(testskin::kMarkFile)); }});
  };
  // The controls are 60 wide and start 80 apart, so none covers its neighbour, and the last ends
  // at 310 in a window 320 wide.
  CxSkinStatic* upright = make(10);
  CxSkinStatic* turned = make(90);
  CxSkinStatic* halfTurn = make(170);
  CxSkinStatic* doubled = make(250);
  turned->SetRotateAngle(-180, FALSE);  // a negative angle is applied too
  halfTurn->SetRotateAngle(180, FALSE);
  // Despite its name this control is drawn at half size: 60 x 30 at (250, 60) shrinks to 30 x 15
  // about its centre (280, 75).
  doubled->SetScale(0.5, 0.5, FALSE);
  Show();
  EXPECT_EQ(ColourAt(upright, {8, 6}), testskin::kMarkColour);
  EXPECT_EQ(ColourAt(upright, {52, 24}), testskin::kMark);
  // Turns of -180 and 180 degrees end in the same picture, so both controls must pass the same
  // checks.
  for (CxSkinStatic* s : {turned, halfTurn}) {
    EXPECT_EQ(ColourAt(s, {52, 24}), testskin::kMarkColour) << "the mark turns to the bottom right";
    EXPECT_EQ(ColourAt(s, {8, 6}), testskin::kMark);
  }
  // Half size about the centre: the image covers 30 x 15 from (15, 7.5), the mark at its top left.
  EXPECT_EQ(ColourAt(doubled, {4, 4}), testskin::kMarkColour);  // the layer's rect is the scaled box
  // Both points count from the corner of the small box. At a scale of 0.5, (4, 4) and (25, 12)
  // stand for (8, 8) and (50, 24) of the full image.
  EXPECT_EQ(ColourAt(doubled, {25, 12}), testskin::kMark);
  RECT r;
  doubled->GetRect(&r);
  EXPECT_EQ(r.right - r.left, 30);
}

// In a 60 x 40 control the wedge of 90 degrees has its tip at (30, 40) and reaches 40 - y to
// either side at height y. At y = 36 that is 4 pixels, so x = 4 and x = 56, each 26 from the
// middle, show the background. The two points on the middle line lie inside.
TEST_F(ControlTest, WedgeClipShowsTheImageOnlyInsideTheWedge) {
  auto* s = window->Add<CxSkinStatic>(nullptr, 1, {[](CxSkinStatic& x) { x.SetLeft(20); }, [](CxSkinStatic& x) { x.SetTop(20); },
                                                   [](CxSkinStatic& x) { x.SetWidth(60); }, [](CxSkinStatic& x) { x.SetHeight(40); },
                                                   [&](CxSkinStatic& x) { x.SetContentImage(Skin(testskin::kStaticImageFile)); }});
  s->SetClipAngle(90, FALSE);  // a triangle from the bottom centre opening upward, 90 degrees wide
  Show();
  EXPECT_TRUE(Near(ColourAt(s, {30, 30}), testskin::kStaticImage, 8));
  EXPECT_TRUE(Near(ColourAt(s, {30, 5}), testskin::kStaticImage, 8));
  EXPECT_EQ(ColourAt(s, {4, 36}), testskin::kDialogBackground);
  EXPECT_EQ(ColourAt(s, {56, 36}), testskin::kDialogBackground);
  s->SetClipAngle(180, TRUE);  // no clip
  // The same corner that showed the background under the 90 degree wedge now has to show the
  // image.
  EXPECT_TRUE(Near(ColourAt(s, {4, 36}), testskin::kStaticImage, 8));
  // An angle beyond a full turn leaves no clip path at all, and is not brought back into 0..360.
  s->SetClipAngle(361, FALSE);
  EXPECT_EQ(s->ClipPath(), nullptr);
}

// The label stands on the stack and has no parent or window, so MeasureText has to manage without
// a window's device context.
TEST_F(ControlTest, TextIsMeasuredBeforeTheControlIsAttached) {
  CxSkinStatic label;
  label.SetText(u"Headphone");
  const SIZE size = label.MeasureText();
  // The limits are loose lower bounds for nine letters, because the exact size depends on the
  // default font.
  EXPECT_GT(size.cx, 40);
  EXPECT_GT(size.cy, 10);
  // Empty text has no width; its height is left open here.
  label.SetText(u"");
  EXPECT_EQ(label.MeasureText().cx, 0);
}

// Where a control says it draws its words (TextBounds, which a press on the words, the focus mark
// round them and the scripts' `click PATH WORDS` go by) is where their ink is: a check box's and a
// radio button's words beside the box, a label's, each aligned left, centred and right, in a few
// scripts. Across, the ink stands in from the bounds at either end by no more than the line's padding
// and a glyph's side bearing; down, it lies within them.
TEST_F(ControlTest, TextBoundsHoldTheInkOfTheDrawnWords) {
  constexpr std::uint32_t kInk = 0xFFFFFF00;
  // The most the ink stands in from the bounds at either end: the sixth of the em a line is padded
  // with, a glyph's side bearing and a pixel of rounding.
  constexpr LONG kInset = 5;
  // A place of 280 x 28, wide enough that left, centred and right put the words clearly apart.
  constexpr RECT kPlace{20, 20, 300, 48};
  enum Kind { kCheck, kRadio, kLabel };
  const char* const kinds[] = {"check box", "radio button", "label"};
  const char* const alignments[] = {"left", "centred", "right"};
  // Plain Latin, letters with umlauts, Japanese, and Thai with vowel signs above the line, which
  // tries the upper edge of the bounds.
  const std::u16string texts[] = {u"Rear line out", u"Lautstärke ändern", u"音量を下げる", u"เสียงรอบทิศทาง"};
  Show();
  for (Kind kind : {kCheck, kRadio, kLabel}) {
    for (int align = 0; align < 3; ++align) {
      for (const std::u16string& text : texts) {
        // There are 36 combinations going through the same checks, so a failure has to name its
        // own.
        SCOPED_TRACE(std::string(kinds[kind]) + ", " + alignments[align] + ", " + wtext::ToUtf8(text));
        // Written against CxSkinCtrl, so that all three kinds of control get exactly the same
        // place, colour and text.
        const auto common = [&](CxSkinCtrl& c) {
          c.SetLeft(kPlace.left);
          c.SetTop(kPlace.top);
          c.SetWidth(kPlace.right - kPlace.left);
          c.SetHeight(kPlace.bottom - kPlace.top);
          c.SetForeground(kInk);
          c.SetTextHAlign(align);
          c.SetText(text);
        };
        CxSkinCtrl* control = nullptr;
        if (kind == kLabel) {
          control = window->Add<CxSkinStatic>(nullptr, 1, {[&](CxSkinStatic& c) { common(c); }});
        } else {
          // Puts the box at the left, which lets the search for ink start at TextRect().left and
          // leave the box out. A radio button can be passed here as a CxSkinCheckbox.
          const auto box = [&](CxSkinCheckbox& c) {
            common(c);
            c.SetImagePlacement(kImageAtLeft);
            c.SetUncheckNormalSkin(Skin(testskin::kCheckOffFile));
          };
          if (kind == kCheck) control = window->Add<CxSkinCheckbox>(nullptr, 1, {[&](CxSkinCheckbox& c) { box(c); }});
          else control = window->Add<CxSkinRadioButton>(nullptr, 1, {[&](CxSkinRadioButton& c) { box(c); }});
        }
        ASSERT_NE(control, nullptr);
        // The window is already shown when the control is added, so the frame must be drawn and
        // presented again before it is captured.
        window->dialog->CLayerWnd::Invalidate(TRUE);
        uitest::Pump();  // presented
        const RECT bounds = control->TextBounds();
        // The ink: what differs from the background right of the box (a label has none).
        const LONG from = kind == kLabel ? 0 : static_cast<CxSkinButton*>(control)->TextRect().left;
        const wgdi::Picture frame = uitest::CaptureFrame(window->dialog->m_hWnd);
        // Starts inside out, so the first inked pixel (x, y) makes it {x, y, x + 1, y + 1}, with
        // right and bottom exclusive. If no pixel differs, left stays above right and the next
        // assertion stops the test. The frame is read with kPlace added, so the ink itself is in
        // the control's coordinates, like the bounds.
        RECT ink{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (LONG y = 0; y < kPlace.bottom - kPlace.top; ++y)
          for (LONG x = from; x < kPlace.right - kPlace.left; ++x)
            if (!Near(uitest::Straight(frame.At(kPlace.left + x, kPlace.top + y)), testskin::kDialogBackground, 8))
              ink = RECT{std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1), std::max(ink.bottom, y + 1)};
        ASSERT_LT(ink.left, ink.right) << "no words drawn";
        const std::string seen = "ink " + std::to_string(ink.left) + ".." + std::to_string(ink.right) + ", bounds " +
                                 std::to_string(bounds.left) + ".." + std::to_string(bounds.right);
        // Across, the ink may stick out by one pixel or stand in by up to kInset. With bounds
        // starting at 30, a first inked column from 29 to 35 passes.
        EXPECT_GE(ink.left - bounds.left, -1) << seen;
        EXPECT_LE(ink.left - bounds.left, kInset) << seen;
        EXPECT_GE(bounds.right - ink.right, -1) << seen;
        EXPECT_LE(bounds.right - ink.right, kInset) << seen;
        // Up and down there is no pixel of tolerance.
        EXPECT_GE(ink.top, bounds.top);
        EXPECT_LE(ink.bottom, bounds.bottom);
        // Clears the place, since the next combination draws in the same spot and leftover words
        // would count as its ink.
        window->dialog->RemoveChild(control);
        delete control;
      }
    }
  }
}

// The name is read from the registry into a fixed buffer, and whatever cannot be used, whether
// missing, empty or too long, ends in Tahoma.
TEST_F(ControlTest, DefaultFontIsTheRegistrySubstituteReadInsideItsBuffer) {
  struct Case {
    const char* name;
    std::function<void()> registry;
    std::u16string expected;
  };
  // The 100 bytes hold 50 units of two bytes. 49 letters and the terminator fill them exactly and
  // are accepted, which is the longest name that fits.
  const std::vector<Case> cases = {
      {"set", [] { wreg::SetString(wreg::kFontSubstitutes, u"MS Shell Dlg 2", u"DejaVu Sans"); }, u"DejaVu Sans"},
      {"missing value", [] { wreg::RemoveValue(wreg::kFontSubstitutes, u"MS Shell Dlg 2"); }, u"Tahoma"},
      {"missing key", [] { wreg::RemoveKey(wreg::kFontSubstitutes); }, u"Tahoma"},
      {"empty", [] { wreg::SetString(wreg::kFontSubstitutes, u"MS Shell Dlg 2", u""); }, u"Tahoma"},
      // 60 units do not fit the 100-byte buffer: the read fails and the default stays.
      {"too long", [] { wreg::SetString(wreg::kFontSubstitutes, u"MS Shell Dlg 2", std::u16string(60, u'A').c_str()); },
       u"Tahoma"},
      {"fills the buffer", [] { wreg::SetString(wreg::kFontSubstitutes, u"MS Shell Dlg 2", std::u16string(49, u'B').c_str()); },
       std::u16string(49, u'B')},
  };
  for (const Case& c : cases) {
    // Each case starts from a restored registry, as an earlier one may have removed the whole key.
    // ResetDefaultFontName has to follow the change and come before the label is made, so that the
    // label sees the new value.
    wreg::Reset();
    c.registry();
    ResetDefaultFontName();
    CxSkinStatic label;
    EXPECT_EQ(label.FontFamily(), c.expected) << c.name;
  }
  // Puts back what the last case changed, for the tests that run after this one.
  wreg::Reset();
}

// A tool refers to its control by pointer, so a tool that outlived the control would point at
// freed memory. Focus and capture are given to the other button to show that the cleanup touches
// nothing but what belongs to the destroyed one.
TEST_F(ControlTest, DestroyingAControlClearsEveryToolOfItAndKeepsAnotherControlsFocusAndCapture) {
  auto* a = window->Add<CxSkinButton>(nullptr, 1, {[](CxSkinButton& b) { b.SetWidth(40); }, [](CxSkinButton& b) { b.SetHeight(20); },
                                                   [](CxSkinButton& b) { b.SetTooltip(u"first"); }});
  auto* b = window->Add<CxSkinButton>(nullptr, 2, {[](CxSkinButton& x) { x.SetLeft(50); }, [](CxSkinButton& x) { x.SetWidth(40); },
                                                   [](CxSkinButton& x) { x.SetHeight(20); }});
  Show();
  CxSkinToolTip* tip = window->dialog->GetToolTip();
  const RECT item{0, 0, 5, 5};
  // Has id 9 beside the tool with id 1 that holds the button's own tooltip, so `a` owns two tools
  // and both must go.
  tip->AddTool(a, u"menu item", &item, 9);  // a tool with its own rectangle
  a->UpdateToolTipText(u"changed");
  a->Refresh();  // the same tool gets the text again: still one tool for id 1
  EXPECT_EQ(tip->Tools().size(), 2u);
  window->dialog->SetFocusLayer(b);
  window->dialog->SetCaptureLayer(b);
  window->dialog->RemoveChild(a);
  delete a;
  EXPECT_TRUE(tip->Tools().empty());
  EXPECT_EQ(window->dialog->GetFocusLayer(), b);
  EXPECT_EQ(window->dialog->GetCaptureLayer(), b);
}

// ApplyGraphicsState changes the matrix of the Graphics it is given, and the TransformScope round
// it puts the old one back when the block ends.
TEST_F(ControlTest, ControlTransformNeverReachesWhatIsDrawnAfterItOnTheSameGraphics) {
  auto* s = window->Add<CxSkinStatic>(nullptr, 1, {[](CxSkinStatic& x) { x.SetWidth(40); }, [](CxSkinStatic& x) { x.SetHeight(20); }});
  s->SetRotateAngle(-30, FALSE);
  Gdiplus::Bitmap bitmap(10, 10);
  Gdiplus::Graphics graphics(&bitmap);
  {
    // Has to be made before ApplyGraphicsState, or it would save the turned matrix and restore
    // that.
    TransformScope scope(&graphics);
    s->ApplyGraphicsState(&graphics);
    Gdiplus::Matrix inside;
    graphics.GetTransform(&inside);
    // Makes sure the turn of -30 degrees really arrived; otherwise the identity found after the
    // block would prove nothing.
    EXPECT_FALSE(inside.IsIdentity());
  }
  Gdiplus::Matrix after;
  graphics.GetTransform(&after);
  EXPECT_TRUE(after.IsIdentity());
}

}  // namespace
