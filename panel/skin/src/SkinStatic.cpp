// The skinned label: sizing to its image or text, the image or colour, the border lines, the text.

#include "skin/SkinStatic.h"

#include <algorithm>
#include <vector>

#include "panel/Strings.h"

// Shows an image or a background colour, then border lines, then text on top. Create settles the
// size, taking a zero width or height from the image or else from the measured text. That
// measurement is kept, and DrawText later compares it with the label's rectangle to see whether
// the text overflows.
BOOL CxSkinStatic::SetContentImage(std::u16string path) {
  LoadSkinImage(m_pContent, path, u"SetSkin: failed to load content image (%s)!");
  return TRUE;
}

void CxSkinStatic::SetText(const std::u16string& text) {
  if (text != m_strText) m_strText = text;
}

// The list needs exactly four parts, otherwise the old borders stay. The text is kept as well, so
// that CopyTo can pass it to the same parser.
void CxSkinStatic::SetBorderLine(const std::u16string& spec) {
  std::vector<std::u16string> parts;
  SplitString(parts, spec, u",");
  if (parts.size() != 4) return;
  m_strBorderLine = spec;
  for (size_t i = 0; i < 4; ++i) m_borders[i] = ToInt32(parts[i]);
}

BOOL CxSkinStatic::PaintSavedBackground(CDC* dc) {
  CDC* saved = m_backgroundBuffer.GetDC();
  if (saved == nullptr) return FALSE;
  RECT client;
  GetClientRect(&client);
  dc->BitBlt(0, 0, client.right, client.bottom, saved, 0, 0, SRCCOPY);
  return TRUE;
}

CxSkinCtrl* CxSkinStatic::Clone() {
  auto* copy = new CxSkinStatic();
  CopyTo(copy);
  return copy;
}

void CxSkinStatic::CopyTo(CxSkinCtrl* other) {
  CxSkinCtrl::CopyTo(other);
  auto* target = dynamic_cast<CxSkinStatic*>(other);
  // A target of another class receives only what the base class copies.
  if (target == nullptr) return;
  target->SetTextWrapping(m_nFormatFlags);
  target->SetBorderLineColor(m_crBorderLine);
  target->SetBorderLine(m_strBorderLine);
}

BOOL CxSkinStatic::Create() {
  if (!CreateAtGeometry()) return FALSE;
  // Unwrapped text is measured even when the size is fixed, because DrawText needs its extent.
  if (m_nFormatFlags == kNoWrapping && !m_strText.empty()) MeasureText();
  if (m_nWidth == 0 || m_nHeight == 0) {
    if (m_pContent) {
      // Only the zero side is replaced: an image of 64 by 32 in a label of 0 by 50 gives 64 by 50.
      if (m_nWidth == 0) m_nWidth = static_cast<int>(m_pContent->GetWidth());
      if (m_nHeight == 0) m_nHeight = static_cast<int>(m_pContent->GetHeight());
    } else if (!m_strText.empty()) {
      if (m_sizeText.cx == 0 && m_sizeText.cy == 0) MeasureText();
      if (m_nWidth == 0) m_nWidth = m_sizeText.cx;
      if (m_nHeight == 0) m_nHeight = m_sizeText.cy;
      m_bAutoSize = TRUE;
    }
    const RECT rect = GeometryRect();
    SetRect(&rect, FALSE);
  }
  Refresh();
  return TRUE;
}

void CxSkinStatic::DrawBorders(Gdiplus::Graphics* graphics) const {
  const Gdiplus::Pen pen(Gdiplus::Color(m_crBorderLine), 1.0f);
  const auto w = static_cast<float>(m_nWidth);
  const auto h = static_cast<float>(m_nHeight);
  // The rows run left, top, right, bottom, matching the order of the border list, so "1,0,0,1"
  // draws the left and bottom lines.
  const float lines[4][4] = {{0, h, 0, -1}, {0, -1, w, -1}, {w, -1, w, h}, {w, h, 0, h}};
  for (int side = 0; side < 4; ++side)
    if (m_borders[side] != 0) graphics->DrawLine(&pen, lines[side][0], lines[side][1], lines[side][2], lines[side][3]);
}

void CxSkinStatic::DrawText(Gdiplus::Graphics* graphics) const {
  const auto font = MakeFont();
  const Gdiplus::SolidBrush brush{Gdiplus::Color(TextColour())};
  const auto format = MakeFormat(m_nFormatFlags);
  RECT r = LogicalRect();
  SIZE layout{r.right, r.bottom};
  const bool enlarged = r.right < m_sizeText.cx || r.bottom < m_sizeText.cy;
  if (enlarged) layout = SIZE{std::max<LONG>(r.right, m_sizeText.cx), std::max<LONG>(r.bottom, m_sizeText.cy)};
  // Unwrapped text gets the larger area and may run past the label: 120 by 16 text in an 80 by 20
  // label is laid out in 120 by 20. Other formats keep the label's own rectangle.
  if (enlarged && m_nFormatFlags == kNoWrapping) r = RECT{0, 0, layout.cx, layout.cy};
  DrawStringOnBitmap(graphics, m_strText, r, font.get(), &brush, format.get(), nullptr);
}

void CxSkinStatic::Paint(CDC* dc, const RECT*) {
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  const RECT r = LogicalRect();
  // An image takes precedence, and the background colour is not painted behind it.
  if (m_pContent) {
    const BOOL disabled = IsEnabled(TRUE) ? FALSE : TRUE;
    if (ClipPath() != nullptr)
      DrawImageSupersampled(&graphics, m_pContent.get(), r, m_nStretchMode, m_nTransparency, disabled, ClipPath());
    else
      DrawImageStretch(&graphics, m_pContent.get(), r, m_nStretchMode, m_nTransparency, disabled);
  } else if (m_bHasBackground) {
    const Gdiplus::SolidBrush brush{Gdiplus::Color(m_crBackground)};
    graphics.FillRectangle(&brush, 0, 0, m_nWidth, m_nHeight);
  }
  if (std::any_of(std::begin(m_borders), std::end(m_borders), [](int b) { return b != 0; })) DrawBorders(&graphics);
  if (!m_strText.empty()) DrawText(&graphics);
}
