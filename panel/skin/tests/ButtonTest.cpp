// The image button: which image each state shows, the mouse rules as the handler sees them, sizing,
// the selected state with its tooltip.

#include <functional>

#include "ControlFixture.h"
#include "skin/SkinButton.h"
#include "skin/SkinStatic.h"
#include "skin/SkinToolTip.h"

namespace {

// One bit for each optional image, combined to say which ones a test button gets. The normal image
// has no bit because MakeButton sets it every time. kHasAll is the sum of the seven bits.
enum Has : unsigned {
  kHasOver = 1, kHasDown = 2, kHasDisable = 4, kHasPowerNormal = 8, kHasPowerOver = 16, kHasPowerDown = 32,
  kHasPowerDisable = 64, kHasAll = 127
};

// `fraction` of `top` over the opaque `bottom`, per channel, as the drawing layer blends.
std::uint32_t Blend(std::uint32_t top, std::uint32_t bottom, double fraction) {
  std::uint32_t out = 0xFF000000;
  for (int shift = 0; shift < 24; shift += 8) {
    const double t = (top >> shift) & 0xFF;
    const double b = (bottom >> shift) & 0xFF;
    // Adding 0.5 rounds to the nearest value when the cast cuts off the fraction: 200 over 100 at
    // 0.4 gives 80 + 60 = 140. The loop stops before bits 24 to 31, so the result stays opaque.
    out |= static_cast<std::uint32_t>(t * fraction + b * (1 - fraction) + 0.5) << shift;
  }
  return out;
}

class ButtonTest : public ControlTest {
 protected:
  // Places the button at 40,40 in the dialog and gives it just the images named in `has`. The
  // caller gets a raw pointer, and tests that make several buttons in turn pass each one to Drop.
  CxSkinButton* MakeButton(unsigned has, const std::u16string& text = u"") {
    const auto skin = [](const char* file) { return uitest::SkinPath(file); };
    auto* b = window->Add<CxSkinButton>(nullptr, 7, {[](CxSkinButton& x) { x.SetName(u"B"); }, [](CxSkinButton& x) { x.SetLeft(40); },
                                                     [](CxSkinButton& x) { x.SetTop(40); },
                                                     [&](CxSkinButton& x) { x.SetText(text); },
                                                     [&](CxSkinButton& x) { x.SetNormalSkin(skin(testskin::kButtonNormalFile)); }});
    if (has & kHasOver) b->SetOverSkin(skin(testskin::kButtonOverFile));
    if (has & kHasDown) b->SetDownSkin(skin(testskin::kButtonDownFile));
    if (has & kHasDisable) b->SetDisableSkin(skin(testskin::kButtonDisableFile));
    // The argument order is normal, down, over, disable, which differs from the order of the enum
    // bits. An empty path stands for an image the button should not have.
    b->SetPowerSkin(has & kHasPowerNormal ? skin(testskin::kPowerNormalFile) : u"",
                    has & kHasPowerDown ? skin(testskin::kPowerDownFile) : u"",
                    has & kHasPowerOver ? skin(testskin::kPowerOverFile) : u"",
                    has & kHasPowerDisable ? skin(testskin::kPowerDisableFile) : u"");
    return b;
  }
  // Takes the button out of the dialog before deleting it, so the dialog is not left holding a
  // pointer to a freed child.
  void Drop(CxSkinButton* b) {
    window->dialog->RemoveChild(b);
    delete b;
  }
  POINT Inside(CxSkinButton* b) { return window->ScreenPoint(b); }
  // Well clear of the button, which with its 60 x 24 image and no text covers 40,40 to 100,64 in
  // the dialog.
  POINT Outside() { return window->ScreenPoint(window->dialog, POINT{300, 180}); }
};

TEST_F(ButtonTest, EachStateShowsItsImage) {
  Show();
  // With no disable image of its own, a disabled button shows its normal image at 40 percent over
  // the dialog's background. The selected one does the same with the power normal image.
  const std::uint32_t dimNormal = Blend(testskin::kButtonNormal, testskin::kDialogBackground, 0.4);
  const std::uint32_t dimPower = Blend(testskin::kPowerNormal, testskin::kDialogBackground, 0.4);
  struct Case {
    const char* name;
    bool enabled, hovered, pressed, selected;
    unsigned has;
    std::uint32_t expected;
  };
  // The rows fix the order of fallbacks. Pressed falls back to over, and hovered to normal. A
  // selected button without a power over image shows the plain over image, even when it has a
  // power normal one. A missing disable image leads to the dimmed image, and a down image does not
  // change that.
  const std::vector<Case> cases = {
      {"idle", true, false, false, false, kHasAll, testskin::kButtonNormal},
      {"hovered", true, true, false, false, kHasAll, testskin::kButtonOver},
      {"pressed", true, true, true, false, kHasAll, testskin::kButtonDown},
      {"pressed without a down image", true, true, true, false, kHasOver, testskin::kButtonOver},
      {"idle with a down image", true, false, false, false, kHasDown, testskin::kButtonNormal},
      {"hovered without an over image", true, true, false, false, 0, testskin::kButtonNormal},
      {"selected", true, false, false, true, kHasAll, testskin::kPowerNormal},
      {"selected, hovered", true, true, false, true, kHasAll, testskin::kPowerOver},
      {"selected, pressed", true, true, true, true, kHasAll, testskin::kPowerDown},
      {"selected, pressed without power down", true, true, true, true, kHasAll & ~kHasPowerDown, testskin::kPowerOver},
      {"selected without power images", true, false, false, true, kHasOver, testskin::kButtonNormal},
      {"selected, hovered without power over", true, true, false, true, kHasOver | kHasPowerNormal, testskin::kButtonOver},
      {"disabled", false, false, false, false, kHasAll, testskin::kButtonDisable},
      {"disabled without a disable image", false, false, false, false, kHasOver, dimNormal},
      {"disabled with only a down image", false, false, false, false, kHasDown, dimNormal},
      {"disabled, selected", false, false, false, true, kHasAll, testskin::kPowerDisable},
      {"disabled, selected without power disable", false, false, false, true, kHasPowerNormal, dimPower},
  };
  for (const Case& c : cases) {
    CxSkinButton* b = MakeButton(c.has);
    b->SetSelected(c.selected, FALSE);
    b->Enable(c.enabled, FALSE);
    if (c.hovered) input.Move(Inside(b));
    // Press takes no point and acts where the pointer is, so every pressed row in the table is
    // also hovered.
    if (c.pressed) input.Press();
    // The state was set with the redraw argument FALSE, so the dialog is painted here, once the
    // whole state is in place.
    window->dialog->CLayerWnd::Invalidate(TRUE);
    EXPECT_TRUE(Near(CentreColour(b), c.expected)) << c.name << ": " << std::hex << CentreColour(b);
    // The pointer leaves before the release, so the press ends outside the button and is over
    // before the button is deleted.
    if (c.pressed) {
      input.Move(Outside());
      input.Release();
    }
    input.Move(Outside());
    Drop(b);
  }
}

TEST_F(ButtonTest, ContentImageFollowsTheStateAndSitsCentredOrLeft) {
  CxSkinButton* b = MakeButton(kHasOver);
  b->SetContentSkin(Skin(testskin::kContentFile));
  b->SetContentOverSkin(Skin(testskin::kContentOverFile));
  b->SetContentDownSkin(Skin(testskin::kContentDownFile));
  b->SetContentDisableSkin(Skin(testskin::kContentDisableFile));
  Show();
  EXPECT_EQ(CentreColour(b), testskin::kContent);
  // A point near the left edge, beside the centred content, where the button's own image shows
  // through. The same point is read again after the content has moved to the left.
  EXPECT_EQ(ColourAt(b, {5, 12}), testskin::kButtonNormal);
  input.Move(Inside(b));
  EXPECT_EQ(CentreColour(b), testskin::kContentOver);
  input.Press();
  // The button has no down image, yet the content still switches to its own down image: the two
  // are chosen separately.
  EXPECT_EQ(CentreColour(b), testskin::kContentDown);
  input.Move(Outside());
  input.Release();
  b->Enable(FALSE, TRUE);
  EXPECT_EQ(CentreColour(b), testskin::kContentDisable);
  b->Enable(TRUE, FALSE);
  b->SetContentImageAlign(1);  // 3 pixels from the left edge
  // Draws both changes above, the enabling and the new alignment, before the colours are read.
  b->Redraw(FALSE);
  EXPECT_EQ(ColourAt(b, {5, 12}), testskin::kContent);
  EXPECT_EQ(CentreColour(b), testskin::kButtonNormal);
  b->SetContentSkin(u"");  // an empty path keeps the content image
  EXPECT_NE(b->Image(kContent), nullptr);
  b->SetOverSkin(u"");  // ... and clears the over image
  EXPECT_EQ(b->Image(kOver), nullptr);
}

TEST_F(ButtonTest, MouseSequencesReportWhatAWindowsButtonReports) {
  Show();
  struct Case {
    const char* name;
    std::function<void(CxSkinButton*)> act;
    std::vector<std::string> expected;
  };
  // A double click reports a click, the double click and then a second click. A press released
  // outside reports nothing, and neither does a disabled button for either mouse button.
  const std::vector<Case> cases = {
      {"click inside", [this](CxSkinButton* b) { input.Click(Inside(b)); }, {"OnClick B"}},
      {"press inside, release outside",
       [this](CxSkinButton* b) {
         input.Move(Inside(b));
         input.Press();
         input.Move(Outside());
         input.Release();
       },
       {}},
      {"right click inside", [this](CxSkinButton* b) { input.Click(Inside(b), wwin::Button::Right); },
       {"OnRClick B"}},
      {"double click", [this](CxSkinButton* b) { input.DoubleClick(Inside(b)); },
       {"OnClick B", "OnDblClick B", "OnClick B"}},
      {"disabled",
       [this](CxSkinButton* b) {
         b->Enable(FALSE, FALSE);
         input.Click(Inside(b));
         input.Click(Inside(b), wwin::Button::Right);
       },
       {}},
      {"disarmed, then armed again",
       [this](CxSkinButton* b) {
         // The first click on a disarmed button is swallowed and only arms it again, so one
         // OnClick is expected from two clicks. The time advanced between them keeps the second
         // from counting as a double click.
         b->m_bClickArmed = FALSE;
         input.Click(Inside(b));
         EXPECT_TRUE(b->m_bClickArmed);
         uitest::Advance(1000);
         input.Click(Inside(b));
       },
       {"OnClick B"}},
  };
  for (const Case& c : cases) {
    CxSkinButton* b = MakeButton(kHasAll);
    c.act(b);
    // The lists are compared exactly, so an extra call fails the case as surely as a missing one.
    EXPECT_EQ(Calls(), c.expected) << c.name;
    EXPECT_FALSE(b->IsPressed()) << c.name;
    for (bool ui : handler->onUiThread) EXPECT_TRUE(ui) << c.name;
    // Emptied by hand, so that each case checks only the thread flags of its own calls.
    handler->onUiThread.clear();
    input.Move(Outside());
    Drop(b);
    // The next button appears at the same place, where its first click could otherwise pair with
    // this case's last one.
    uitest::Advance(1000);  // past the double-click time
  }
}

TEST_F(ButtonTest, HoverAndPressFollowThePointer) {
  CxSkinButton* b = MakeButton(kHasAll);
  Show();
  input.Move(Inside(b));
  EXPECT_TRUE(b->IsHover());
  input.Press();
  EXPECT_TRUE(b->IsPressed());
  // The pressed button holds the capture, which is how it can learn of a release outside its
  // rectangle.
  EXPECT_EQ(window->dialog->GetCaptureLayer(), b);
  input.Release();
  // The release ends the hover as well, although the pointer has not left. It takes another move
  // inside to set it again, which the next step makes before testing the way out.
  EXPECT_FALSE(b->IsHover());
  EXPECT_FALSE(b->IsPressed());
  input.Move(Inside(b));
  input.Move(Outside());
  EXPECT_FALSE(b->IsHover());
}

TEST_F(ButtonTest, CreateSizesToTheImageAndText) {
  // Measures the text with a static control, so the expected sizes follow the font in use instead
  // of fixed numbers.
  CxSkinStatic probe;
  probe.SetText(u"Surround sound");
  const SIZE text = probe.MeasureText();
  // The text must be wider than the 60 pixel image, or the row with image and text could not show
  // that the wider of the two decides.
  ASSERT_GT(text.cx, 60);
  struct Case {
    const char* name;
    int width, height;
    bool image;
    std::u16string text;
    SIZE expected;
    bool autoSize;
  };
  // Text adds 6 to the width and 4 to the height, so a text of 80 x 15 would give 86 x 19. A
  // height without a width is ignored and the button is measured, while both together win over
  // image and text. Only the buttons measured from text alone end up with m_bAutoSize set.
  const std::vector<Case> cases = {
      {"image only", 0, 0, true, u"", {60, 24}, false},
      {"image and a wider text", 0, 0, true, u"Surround sound", {text.cx + 6, 24}, false},
      {"text only", 0, 0, false, u"Surround sound", {text.cx + 6, text.cy + 4}, true},
      {"height given", 0, 30, false, u"Surround sound", {text.cx + 6, text.cy + 4}, true},
      {"both given", 30, 10, true, u"Surround sound", {30, 10}, false},
  };
  for (const Case& c : cases) {
    auto* b = window->Add<CxSkinButton>(nullptr, 1, {[&](CxSkinButton& x) { x.SetWidth(c.width); },
                                                     [&](CxSkinButton& x) { x.SetHeight(c.height); },
                                                     [&](CxSkinButton& x) { x.SetText(c.text); },
                                                     [&](CxSkinButton& x) {
                                                       // The setter is skipped entirely for the rows
                                                       // without an image, so those buttons never receive a
                                                       // path.
                                                       if (c.image) x.SetNormalSkin(Skin(testskin::kButtonNormalFile));
                                                     }});
    RECT r;
    b->GetRect(&r);
    EXPECT_EQ(r.right - r.left, c.expected.cx) << c.name;
    EXPECT_EQ(r.bottom - r.top, c.expected.cy) << c.name;
    EXPECT_EQ(b->m_bAutoSize != FALSE, c.autoSize) << c.name;
    window->dialog->RemoveChild(b);
    delete b;
  }
}

// A button's text keeps to its text rectangle: the padding the skin gives it is left clear (a tile's
// name in the band under its face), and a text longer than the rectangle holds is cut there rather
// than climbing over the rest of the button.
TEST_F(ButtonTest, TheTextKeepsInsideItsPadding) {
  struct Case {
    const char* name;
    RECT padding;
    std::u16string text;
    RECT expected;  // the text rectangle of a 60 x 80 button
  };
  // The text rectangle is the button less its padding, with 2 more pixels taken off left and
  // right. For padding 4, 6, 8, 10 that gives left 4 + 2 = 6, top 6, right 60 - 8 - 2 = 50 and
  // bottom 80 - 10 = 70.
  const std::vector<Case> cases = {
      {"no padding", {0, 0, 0, 0}, u"Game", {2, 0, 58, 80}},
      {"a band under the face", {0, 54, 0, 0}, u"Evening movies with the subwoofer turned down low", {2, 54, 58, 80}},
      {"every side", {4, 6, 8, 10}, u"Late-night 2.5", {6, 6, 50, 70}},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No image is set, so the white text is what should differ from the dialog's background. The
    // pixel count below depends on that.
    auto* b = window->Add<CxSkinButton>(nullptr, 1, {[](CxSkinButton& x) { x.SetLeft(40); }, [](CxSkinButton& x) { x.SetTop(20); },
                                                     [](CxSkinButton& x) { x.SetWidth(60); }, [](CxSkinButton& x) { x.SetHeight(80); },
                                                     [&](CxSkinButton& x) { x.SetText(c.text); },
                                                     [](CxSkinButton& x) { x.SetForeground(0xFFFFFFFF); },
                                                     [](CxSkinButton& x) { x.SetFontSize(8); },
                                                     [](CxSkinButton& x) { x.SetTextVAlign(2); },
                                                     [&](CxSkinButton& x) { x.SetPadding(c.padding); }});
    const RECT text = b->TextRect();
    EXPECT_EQ(text.left, c.expected.left);
    EXPECT_EQ(text.top, c.expected.top);
    EXPECT_EQ(text.right, c.expected.right);
    EXPECT_EQ(text.bottom, c.expected.bottom);
    window->dialog->CLayerWnd::Invalidate(TRUE);
    RECT at;
    // TextRect is relative to the button, while the captured frame covers the whole dialog. This
    // rectangle gives the offset between the two.
    b->GetRectInRoot(&at);
    const wgdi::Picture frame = uitest::CaptureFrame(window->dialog->m_hWnd);
    int inside = 0, outside = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 60; ++x) {
        const bool lit = uitest::Straight(frame.At(at.left + x, at.top + y)) != testskin::kDialogBackground;
        // Right and bottom are exclusive, as in any RECT: with a right edge of 58, column 57 is
        // the last one inside.
        const bool in = x >= text.left && x < text.right && y >= text.top && y < text.bottom;
        (in ? inside : outside) += lit ? 1 : 0;
      }
    // Without this check, a button that drew no text at all would pass the test for a clear
    // padding.
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
    window->dialog->RemoveChild(b);
    delete b;
  }
}

TEST_F(ButtonTest, SelectingRedrawsOnlyOnAChangeAndSwitchesToTheCheckedTooltip) {
  CxSkinButton* b = MakeButton(kHasAll);
  Show();
  b->SetTooltip(u"Turn on");
  b->SetCheckedTooltip(u"Turn off");
  b->Refresh();
  CxSkinToolTip* tip = window->dialog->GetToolTip();
  PresentCounter presents;
  // Installed after Show and Refresh, so their presents are not counted and the count starts at 0
  // for the first selection.
  wwin::SetPresenter(&presents);
  b->SetSelected(TRUE, TRUE);
  EXPECT_EQ(presents.count, 1);
  EXPECT_EQ(tip->Tools().front()->text, u"Turn off");
  // SetCheck works on the same state as SetSelected, so this asks for what is already set and must
  // not present again.
  b->SetCheck(TRUE, TRUE);
  EXPECT_EQ(presents.count, 1);
  // A real change, but with the redraw argument FALSE: the count stays at 1 while the tooltip
  // still goes back to its unchecked text.
  b->SetSelected(FALSE, FALSE);
  EXPECT_EQ(presents.count, 1);
  EXPECT_FALSE(b->GetCheck());
  EXPECT_EQ(tip->Tools().front()->text, u"Turn on");
  // The counter is a local object, so it is uninstalled before it goes out of scope.
  wwin::SetPresenter(nullptr);
}

}  // namespace
