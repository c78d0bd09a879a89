/*
 * Builds a window with two panels in the same place and switches between them. Build creates the
 * dialog, its handler, the labels, the panels and the switch button; a click on that button
 * reaches FlipHandler, which records it and calls Toggle, and so SwitchPanel. SwitchPanel tries
 * the flip first and otherwise fades the profile panel over the status panel. Both ways leave one
 * panel visible and mode_ naming it, the state from which the next switch starts. Build has to
 * succeed before Show, Calls or SwitchPanel, since they use the objects it creates.
 */
#include "FlipWindow.h"

#include <algorithm>

#include "gdiplus/layered.h"
#include "panel/Messages.h"
#include "skin/PanelFlip3D.h"
#include "skin/SkinButton.h"
#include "skin/SkinPanel.h"
#include "skin/SkinShape.h"
#include "skin/SkinStatic.h"
#include "test_skin_colours.h"
#include "uitest/Pictures.h"

namespace {

constexpr int kTransparency = 20;
constexpr int kCornerRadius = 18;
constexpr int kAnimateStyleD3D = 2;
constexpr RECT kPanelPlace{20, 60, 510, 126};  // 490 x 66, the 245 : 33 the flip was made for
constexpr Gdiplus::ARGB kTitleColour = 0xFFE6EDF3;
constexpr Gdiplus::ARGB kCaptionColour = 0xFF8FA3B5;
constexpr Gdiplus::ARGB kTextColour = 0xFFF2F5F8;

// The panel's background: a vertical gradient from `top` to `bottom` with faint diagonal stripes.
Gdiplus::Bitmap* PanelBackground(int w, int h, Gdiplus::ARGB top, Gdiplus::ARGB bottom, int stripe) {
  // h must be at least 2, as the gradient divides by h - 1, and stripe must not be 0.
  auto* bitmap = new Gdiplus::Bitmap(w, h, Gdiplus::PixelFormat32bppARGB);
  const auto channel = [](Gdiplus::ARGB c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // x + y is constant along a diagonal, so whole diagonals share a shade: with a stripe of 14,
      // sums 0 to 13 are light, 14 to 27 plain, 28 to 41 light again.
      const bool light = ((x + y) / stripe) % 2 == 0;
      Gdiplus::ARGB out = 0xFF000000;
      for (int shift : {16, 8, 0}) {
        // Runs from top in the first row to exactly bottom in the last. Red from 36 to 20 over 66
        // rows gives 36 - 16 * 32 / 65 = 29 in row 32, and 39 on a light stripe.
        const int v = channel(top, shift) + (channel(bottom, shift) - channel(top, shift)) * y / (h - 1) + (light ? 10 : 0);
        // The extra 10 can push a channel past 255; without the cap it would spill into the next
        // channel's bits.
        out |= static_cast<Gdiplus::ARGB>(std::min(v, 255)) << shift;
      }
      bitmap->SetPixel(x, y, Gdiplus::Color(out));
    }
  }
  return bitmap;
}

template <typename C>
using Setters = std::vector<uitest::SkinWindow::Setter<C>>;

// The control's place, then the other setters.
template <typename C>
Setters<C> Place(int left, int top, int width, int height, const Setters<C>& more = {}) {
  // The setters run after Place has returned, so they capture the numbers by value.
  Setters<C> all{[=](C& c) { c.SetLeft(left); }, [=](C& c) { c.SetTop(top); }, [=](C& c) { c.SetWidth(width); },
                 [=](C& c) { c.SetHeight(height); }};
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

Setters<CxSkinStatic> Text(int left, int top, const std::u16string& text, int size, Gdiplus::ARGB colour, int style = 0) {
  return {[=](CxSkinStatic& s) { s.SetLeft(left); }, [=](CxSkinStatic& s) { s.SetTop(top); },
          [=](CxSkinStatic& s) { s.SetText(text); },      [=](CxSkinStatic& s) { s.SetFontSize(static_cast<UINT>(size)); },
          [=](CxSkinStatic& s) { s.SetFontStyle(style); }, [=](CxSkinStatic& s) { s.SetForeground(colour); }};
}

// The handler of the window: records every call and switches the panels on the switch button.
class FlipHandler : public RecordingHandler {
 public:
  explicit FlipHandler(FlipWindow* window) : RecordingHandler(u"Flip"), window_(window) {}
  BOOL OnClick(const std::u16string& name) override {
    // Recorded before the switch, because Toggle does its work, the flip included, inside this
    // call.
    const BOOL answer = RecordingHandler::OnClick(name);
    if (name == u"PanelSwitchButton") window_->Toggle();
    return answer;
  }

 private:
  // Not owned. It points at the FlipWindow that Build ran on, so that object must stay at its
  // address while the dialog can still send clicks.
  FlipWindow* window_;
};

}  // namespace

bool FlipWindow::Build() {
  if (!uitest::InstallTestSkins()) return false;
  window_ = std::make_unique<uitest::SkinWindow>(kFlipWindowWidth, kFlipWindowHeight,
                                                 uitest::SkinPath(testskin::kDialogBackgroundFile));
  window_->dialog->m_nCornerRadius = kCornerRadius;
  window_->dialog->SetTransparency(kTransparency, FALSE);
  handler_ = new FlipHandler(this);
  window_->dialog->m_pEventSink = handler_;
  window_->dialog->SetWindowText(u"Lumet panel flip");
  window_->Add<CxSkinStatic>(nullptr, 1, Text(20, 12, u"Panel flip", 14, kTitleColour, 1));
  window_->Add<CxSkinStatic>(nullptr, 1, Text(20, 40, u"STATUS AND PROFILE PANELS (ANIMATE STYLE D3D)", 9, kCaptionColour));
  AddPanels();
  switch_ = window_->Add<CxSkinButton>(
      nullptr, 3,
      Place<CxSkinButton>(420, 82, 80, 24,
                          {[](CxSkinButton& b) { b.SetName(u"PanelSwitchButton"); },
                                [](CxSkinButton& b) { b.SetText(u"Switch"); },
                                [](CxSkinButton& b) { b.SetNormalSkin(uitest::SkinPath(testskin::kButtonNormalFile)); },
                                [](CxSkinButton& b) { b.SetOverSkin(uitest::SkinPath(testskin::kButtonOverFile)); },
                                [](CxSkinButton& b) { b.SetDownSkin(uitest::SkinPath(testskin::kButtonDownFile)); },
                                [](CxSkinButton& b) { b.SetThreeSliceStretch(TRUE); },
                                [](CxSkinButton& b) { b.SetForeground(0xFFF4F7FA); },
                           [](CxSkinButton& b) { b.SetFontSize(9); }}));
  // The pointers of the labels are not kept, so a failure there shows only in errors.
  return switch_ != nullptr && status_ != nullptr && profile_ != nullptr && window_->errors.empty();
}

void FlipWindow::AddPanels() {
  const int w = kPanelPlace.right - kPanelPlace.left;
  const int h = kPanelPlace.bottom - kPanelPlace.top;
  const auto panel = [&](const std::u16string& name) {
    return window_->Add<CxSkinPanel>(nullptr, 2, Place<CxSkinPanel>(kPanelPlace.left, kPanelPlace.top, w, h,
                                                                    {[=](CxSkinPanel& p) { p.SetName(name); }}));
  };
  status_ = panel(u"PanelStatus");
  profile_ = panel(u"PanelProfile");
  // Build tests the same two pointers at its end, so returning here makes it report false.
  if (status_ == nullptr || profile_ == nullptr) return;
  status_->SetBackgroundBitmap(PanelBackground(w, h, 0xFF24507E, 0xFF142B45, 14));
  window_->Add<CxSkinStatic>(status_, 4, Text(14, 8, u"STATUS", 8, 0xFF9CC8F5, 1));
  window_->Add<CxSkinStatic>(status_, 4, Text(14, 24, u"Speakers 7.1  \u00b7  48 kHz  \u00b7  24-bit", 11, kTextColour));
  auto* level = window_->Add<CxSkinShape>(status_, 4, Place<CxSkinShape>(14, 48, 280, 8,
                                                                         {[](CxSkinShape& s) { s.SetShapeType(kShapeRectangle); },
                                                                          [](CxSkinShape& s) { s.SetFillType(kFillGradient); }}));
  if (level != nullptr) {
    level->SetGradientStartPoint(0, 0.5);
    level->SetGradientEndPoint(1, 0.5);
    level->AddGradientStop(0.0, 0xFF2E8B57);
    level->AddGradientStop(0.7, 0xFFE8B341);
    level->AddGradientStop(1.0, 0xFFC0503A);
  }

  profile_->SetBackgroundBitmap(PanelBackground(w, h, 0xFFB4621E, 0xFF6A350C, 10));
  window_->Add<CxSkinStatic>(profile_, 5, Text(14, 8, u"PROFILE", 8, 0xFFFFD9A8, 1));
  const char16_t* profiles[] = {u"Game", u"Movie", u"Music"};
  // Steps of 104 leave 8 between fields 96 wide: they start at 14, 118 and 222. The middle one, i
  // == 1, gets the darker background.
  for (int i = 0; i < 3; ++i)
    window_->Add<CxSkinStatic>(profile_, 5, Place<CxSkinStatic>(14 + 104 * i, 28, 96, 26,
                                                                {[&](CxSkinStatic& s) { s.SetText(profiles[i]); },
                                                                 [](CxSkinStatic& s) { s.SetFontSize(10); },
                                                                 [](CxSkinStatic& s) { s.SetForeground(kTextColour); },
                                                                 [=](CxSkinStatic& s) { s.SetBackground(i == 1 ? 0xFF3B1D06 : 0xFF8A4714); }}));
  // SwitchPanel reads the style from this panel alone, so the status panel is given none.
  static_cast<IxSkinPanel*>(profile_)->SetAnimateStyle(kAnimateStyleD3D);
  // Matches the initial mode_, kProfileMode.
  status_->SetVisible(FALSE, FALSE);
}

void FlipWindow::Show(POINT at) {
  window_->Show();
  window_->dialog->CWnd::SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  window_->dialog->CLayerWnd::Invalidate(TRUE);
}

const std::vector<std::string>& FlipWindow::Calls() const { return handler_->calls; }

bool FlipWindow::SwitchPanel(int mode) {
  // Set before either way of switching, so Mode already gives the new value inside onFrame.
  mode_ = mode;
  const bool forward = mode == kStatusMode;
  if (static_cast<IxSkinPanel*>(profile_)->GetAnimateStyle() == kAnimateStyleD3D) {
    auto* flip = new CPanelFlip3D();
    flip->SetPanels(status_, profile_);
    flip->SetOverlayLayer(switch_);
    if (flip->Init()) {
      // Locked only once Init has succeeded, so the fallback below has nothing to unlock.
      window_->dialog->SetMouseLocked(TRUE);
      int frame = 0;
      if (onFrame) {
        const HWND hwnd = window_->dialog->m_hWnd;
        // The observer holds the local frame counter by reference, so it has to be removed before
        // this block ends. Presents of other windows are skipped, which pairs the nth present of
        // this dialog with the nth angle.
        wgdi::SetPresentObserver([&, hwnd](const wgdi::Presented& p) {
          if (p.window == hwnd && frame < kFlipFrames)
            onFrame(CPanelFlip3D::Angles(forward)[frame++], uitest::CaptureFrame(hwnd), p.constantAlpha);
        });
      }
      flip->Flip(forward);
      if (onFrame) wgdi::SetPresentObserver(nullptr);
      CxSkinPanel* hidden = forward ? profile_ : status_;
      CxSkinPanel* shown = forward ? status_ : profile_;
      hidden->SetVisible(FALSE, FALSE);
      shown->SetVisible(TRUE, TRUE);
      flip->Release();
      delete flip;
      window_->dialog->SetMouseLocked(FALSE);
      FlushMouseMessages();
      return true;
    }
    flip->Release();
    delete flip;
  }
  // The layer animation: the profile panel fades out over the status panel, or in over it.
  if (forward) {
    // The status panel has to be visible before the profile panel fades, or the fade would uncover
    // an empty place.
    status_->SetVisible(TRUE, FALSE);
    profile_->AnimateShowHide(FALSE);
    profile_->SetVisible(FALSE, FALSE);
  } else {
    // The other way round, the status panel stays until the profile panel has been brought in over
    // it.
    profile_->AnimateShowHide(TRUE);
    status_->SetVisible(FALSE, FALSE);
  }
  return false;
}
