/*
 * Draws the demo's background picture, builds the dialog around it and paints the panel and its
 * probe buttons. Build writes the PNG first, because the dialog then loads it by path, and
 * afterwards creates the hidden panel and one probe for each table row. On screen the panel
 * collects its plate and probes in a buffer and draws that as one picture. A click travels from a
 * probe's button release through its callback into the dialog's click list, and for "Close" on to
 * onClose.
 */
#include "DemoDialog.h"

#include <memory>

#include "gdiplus/png.h"
#include "win32/file.h"

namespace {

using Gdiplus::Color;

constexpr Gdiplus::ARGB kPlate = 0xFF2F6FB0;
constexpr Gdiplus::ARGB kPlateHover = 0xFF4A8FD6;
constexpr Gdiplus::ARGB kPlatePressed = 0xFF1F4E80;
constexpr Gdiplus::ARGB kPlateDisabled = 0xFF6B7480;
constexpr Gdiplus::ARGB kCaption = 0xFFF4F8FC;
// The top byte is alpha: 0x60 is 96 of 255, so the plate is about 38 % opaque.
constexpr Gdiplus::ARGB kPanel = 0x60101820;
constexpr int kPlateCorner = 12;

struct ProbeRow {
  const char16_t* caption;
  RECT rect;  // in the panel
  bool enabled;
};
constexpr ProbeRow kProbes[] = {
    {u"Play", {16, 16, 116, 56}, true},
    {u"Mute", {132, 16, 232, 56}, true},
    {u"Off", {248, 16, 308, 56}, false},
    {u"Close", {16, 72, 116, 104}, true},
};
// In the dialog's coordinates, 324 by 120. The probes reach 308 and 104 at most, which leaves a
// margin of 16 on the right and below.
constexpr RECT kPanelRect{20, 100, 344, 220};

void FillRounded(Gdiplus::Graphics& g, const RECT& r, int corner, Gdiplus::ARGB colour) {
  // RECT's right and bottom lie one past the last pixel, while the path runs through its corner
  // points: a 100 by 40 probe goes from 0,0 to 99,39.
  std::unique_ptr<Gdiplus::GraphicsPath> path(RoundRectPath(POINT{r.left, r.top}, POINT{r.right - 1, r.bottom - 1}, corner));
  Gdiplus::SolidBrush brush{Color(colour)};
  g.FillPath(&brush, path.get());
}

void DrawCentred(Gdiplus::Graphics& g, const std::u16string& text, const RECT& r, float size, Gdiplus::ARGB colour) {
  Gdiplus::Font font(u"Tahoma", size, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
  Gdiplus::StringFormat format;
  format.SetAlignment(Gdiplus::StringAlignmentCenter);
  format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
  Gdiplus::SolidBrush brush{Color(colour)};
  const Gdiplus::RectF layout(static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right - r.left),
                              static_cast<float>(r.bottom - r.top));
  g.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, layout, &format, &brush);
}

}  // namespace

bool WriteDemoBackground() {
  Gdiplus::Bitmap image(kDemoWidth, kDemoHeight, Gdiplus::PixelFormat32bppARGB);
  {
    // The inner block ends this Graphics before PictureOf reads the bitmap, so no drawing is still
    // pending then.
    Gdiplus::Graphics g(&image);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    Gdiplus::LinearGradientBrush sky(Gdiplus::Rect(0, 0, kDemoWidth, kDemoHeight), Color(0xFF0E2A47), Color(0xFF1B7F86),
                                     Gdiplus::LinearGradientModeVertical);
    g.FillRectangle(&sky, 0, 0, kDemoWidth, kDemoHeight);
    // Soft rings of light: our own pattern.
    for (int i = 0; i < 6; ++i) {
      // Six faint discs share the centre 280,40 with diameters from 60 to 260; they add up, so the
      // light is strongest in the middle.
      Gdiplus::SolidBrush glow{Color(static_cast<Gdiplus::ARGB>(0x18FFFFFF))};
      const float d = 60.0f + 40.0f * static_cast<float>(i);
      g.FillEllipse(&glow, 280.0f - d / 2, 40.0f - d / 2, d, d);
    }
    DrawCentred(g, u"Lumet skin demo", RECT{0, 24, kDemoWidth, 64}, 22, 0xFFFFFFFF);
    DrawCentred(g, u"hover, click, drag the window", RECT{0, 60, kDemoWidth, 84}, 12, 0xC0E0F0FF);
  }
  const std::string host = wfile::Root() + "/Skin";
  // The result is not checked, since the call also fails when the folder exists; WritePng's result
  // decides.
  CreateDirectoryW(u"C:\\Skin", nullptr);
  return wgdi::WritePng(host + "/demo_background.png", wgdi::PictureOf(image));
}

CDemoProbe::CDemoProbe(std::u16string caption, std::function<void(const std::u16string&)> onClick)
    : caption_(std::move(caption)), onClick_(std::move(onClick)) {}

void CDemoProbe::Paint(CDC* dc, const RECT*) {
  RECT r;
  GetClientRect(&r);
  Gdiplus::Graphics g(dc->GetSafeHdc());
  g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const Gdiplus::ARGB plate = !IsEnabled(TRUE) ? kPlateDisabled : pressed_ ? kPlatePressed : IsHovered() ? kPlateHover : kPlate;
  FillRounded(g, r, kPlateCorner, plate);
  DrawCentred(g, caption_, r, 14, kCaption);
}

void CDemoProbe::OnLButtonDown(UINT, POINT) {
  SetFocus();
  // Capture brings the release here even when the pointer has left the probe, so pressed_ gets
  // cleared.
  SetCapture();
  pressed_ = true;
  Invalidate(FALSE);
}

void CDemoProbe::OnLButtonUp(UINT, POINT point) {
  // The press is taken and cleared before the callback runs, and a release without a press here is
  // no click.
  const bool click = pressed_;
  pressed_ = false;
  RECT r;
  GetClientRect(&r);
  Invalidate(FALSE);
  if (click && ::PtInRect(&r, point) && onClick_) onClick_(caption_);  // may end the dialog: nothing after it
}

void CDemoProbe::OnMouseMove(UINT, POINT) {
  if (IsHovered() && !pressed_) Invalidate(FALSE);
}

void CDemoProbe::OnMouseOut(UINT flags, POINT point) {
  CLayerWnd::OnMouseOut(flags, point);
  Invalidate(FALSE);
}

void CDemoPanel::Paint(CDC* dc, const RECT*) {
  RECT r;
  GetClientRect(&r);
  CBufferDC buffer;
  if (!buffer.Create(dc, r.right, r.bottom)) return;
  {
    Gdiplus::Graphics g(buffer.GetDC()->GetSafeHdc());
    // Alpha 0 everywhere first, so the area outside the rounded corners stays transparent.
    g.Clear(Color(0));
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    FillRounded(g, r, 16, kPanel);
  }
  CLayerWnd::Paint(buffer.GetDC(), nullptr);
  std::unique_ptr<Gdiplus::Bitmap> content(Gdiplus::Bitmap::FromHBITMAP(
      static_cast<HBITMAP>(GetCurrentObject(buffer.GetDC()->GetSafeHdc(), OBJ_BITMAP)), nullptr));
  Gdiplus::Graphics g(dc->GetSafeHdc());
  g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  if (m_pAnimMatrix != nullptr) g.SetTransform(&m_pAnimMatrix->matrix);
  DrawImageStretch(&g, content.get(), r, 0, m_nAnimTransparency, FALSE);
}

bool CDemoDialog::Build() {
  // The order counts: the picture must be on disk before SetBackgroundImage names it below.
  if (!CDialog::Create(IDD_SKIN_DIALOG) || !WriteDemoBackground()) return false;
  SetWindowText(u"Lumet skin demo");
  SetName(u"SkinDemo");
  SetBackgroundImage(kDemoBackgroundPath);
  m_nWidth = kDemoWidth;
  m_nHeight = kDemoHeight;
  m_nCornerRadius = kDemoCornerRadius;
  SetTransparency(kDemoTransparency, FALSE);
  panel = new CDemoPanel();
  panel->Create(&kPanelRect, this, 1);
  panel->SetVisible(FALSE, FALSE);
  int id = 10;
  for (const ProbeRow& row : kProbes) {
    auto* probe = new CDemoProbe(row.caption, [this](const std::u16string& caption) {
      // Recorded before onClose runs, so the list already holds "Close" when the handler ends the
      // dialog.
      clicks.push_back(caption);
      if (caption == u"Close" && onClose) onClose();
    });
    probe->Create(&row.rect, panel, id++);
    probe->Enable(row.enabled ? TRUE : FALSE);
  }
  return Create() != FALSE;
}

CDemoProbe* CDemoDialog::Probe(const std::u16string& caption) const {
  for (int i = 0; i < panel->GetChildCount(); ++i) {
    // The cast holds because Build puts nothing but probes into the panel; a child of another type
    // would break it.
    auto* probe = static_cast<CDemoProbe*>(panel->GetChild(i));
    if (probe->Caption() == caption) return probe;
  }
  return nullptr;
}
