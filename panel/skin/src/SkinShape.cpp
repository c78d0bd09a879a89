// The shape control: solid, banded-gradient and outlined rectangles, ellipses and triangles.

#include "skin/SkinShape.h"

#include <algorithm>
#include <cmath>

#include "skin/Fitting.h"

namespace {

// Draws a rectangle, ellipse or triangle as a solid fill, a gradient or an outline. Paint first
// asks WhyBlank whether there is anything to draw, then sends the shape to one of three routes.
// The gradient route calls the same Fill as the solid one, once per pair of neighbouring stops, so
// both cover the same area.
constexpr float kOutlineWidth = 2.0f;
constexpr double kCentreSpread = 0.4;
constexpr int kVerticalTolerance = 2;

// A number usable as a gradient offset: NaN counts as 0, the rest is held to 0..1.
double UnitOffset(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

}  // namespace

POINT CxSkinShape::Scaled(double fx, double fy) const {
  return POINT{skin::SaturatingInt(m_nWidth * fx), skin::SaturatingInt(m_nHeight * fy)};
}

// Stops must arrive in strictly rising order: an equal or smaller offset is refused, as is NaN.
// Offsets outside 0..1 are stored as given and held to that range when painting.
BOOL CxSkinShape::AddGradientStop(double offset, Gdiplus::ARGB colour) {
  if (std::isnan(offset)) return FALSE;
  for (const auto& stop : m_stops)
    if (stop->m_dOffset >= offset) return FALSE;
  m_stops.push_back(std::make_unique<CGradientStop>(offset, colour));
  return TRUE;
}

void CxSkinShape::SetGradientCenter(double position) {
  if (m_stops.size() != 3) return;
  const double centre = UnitOffset(position);
  m_stops[0]->m_dOffset = std::max(0.0, centre - kCentreSpread);
  m_stops[1]->m_dOffset = centre;
  m_stops[2]->m_dOffset = std::min(1.0, centre + kCentreSpread);
}

ShapeBlank CxSkinShape::WhyBlank() const {
  // Paint subtracts kInset from both sides, so a size equal to it would leave nothing to draw.
  if (m_nWidth <= kInset || m_nHeight <= kInset) return ShapeBlank::NoArea;
  if (m_nFillType == kFillGradient) return m_stops.size() < 2 ? ShapeBlank::TooFewStops : ShapeBlank::None;
  return (m_crColour >> 24) == 0 ? ShapeBlank::Transparent : ShapeBlank::None;
}

// A horizontal difference of 0 or 1 between the two points counts as vertical; everything else,
// diagonals included, runs horizontally.
bool CxSkinShape::IsVerticalGradient() const { return std::abs(m_ptStart.x - m_ptEnd.x) < kVerticalTolerance; }

void CxSkinShape::Fill(Gdiplus::Graphics* graphics, const Gdiplus::Brush* brush, float w, float h) const {
  if (m_nShapeType == kShapeEllipse) {
    graphics->FillEllipse(brush, 0.0f, 0.0f, w, h);
  } else if (m_nShapeType == kShapeTriangle) {
    const Gdiplus::PointF triangle[] = {{w / 2, 0}, {w, h}, {0, h}};
    Gdiplus::GraphicsPath path;
    path.AddPolygon(triangle, 3);
    const Gdiplus::Region region(&path);
    graphics->FillRegion(brush, &region);
  } else {
    graphics->FillRectangle(brush, 0.0f, 0.0f, w, h);
  }
}

void CxSkinShape::FillGradient(Gdiplus::Graphics* graphics, float w, float h) const {
  Gdiplus::Region saved;
  graphics->GetClip(&saved);
  const bool vertical = IsVerticalGradient();
  const float length = vertical ? h : w;
  for (size_t i = 0; i + 1 < m_stops.size(); ++i) {
    const auto from = static_cast<float>(length * UnitOffset(m_stops[i]->m_dOffset));
    const auto to = static_cast<float>(length * UnitOffset(m_stops[i + 1]->m_dOffset));
    if (!(to > from)) continue;  // an empty band (stops moved onto each other)
    const Gdiplus::RectF band = vertical ? Gdiplus::RectF(0, from, w, to - from) : Gdiplus::RectF(from, 0, to - from, h);
    // The brush reaches one pixel past the band on both sides, so the tiled wrap to the opposite
    // colour falls outside the clip. With a length of 100 and stops at 0.2 and 0.6 the band is
    // 20..60 and the brush 19..61.
    const Gdiplus::RectF grown = vertical ? Gdiplus::RectF(0, from - 1, w, to - from + 2)
                                          : Gdiplus::RectF(from - 1, 0, to - from + 2, h);
    graphics->SetClip(band);
    Gdiplus::LinearGradientBrush brush(grown, Gdiplus::Color(m_stops[i]->m_crColour),
                                       Gdiplus::Color(m_stops[i + 1]->m_crColour),
                                       vertical ? Gdiplus::LinearGradientModeVertical : Gdiplus::LinearGradientModeHorizontal);
    brush.SetWrapMode(Gdiplus::WrapModeTile);
    Fill(graphics, &brush, w, h);
  }
  // SetClip replaced the clip for each band, so the earlier one is put back for later drawing.
  graphics->SetClip(&saved);
}

void CxSkinShape::Outline(Gdiplus::Graphics* graphics, float w, float h) const {
  const Gdiplus::Pen pen(Gdiplus::Color(m_crColour), kOutlineWidth);
  if (m_nShapeType == kShapeEllipse) {
    graphics->DrawEllipse(&pen, 0.0f, 0.0f, w, h);
  } else if (m_nShapeType == kShapeTriangle) {
    const Gdiplus::PointF triangle[] = {{w / 2, 0}, {w, h}, {0, h}};
    graphics->DrawPolygon(&pen, triangle, 3);
  } else {
    graphics->DrawRectangle(&pen, 0.0f, 0.0f, w, h);
  }
}

void CxSkinShape::Paint(CDC* dc, const RECT*) {
  if (WhyBlank() != ShapeBlank::None) return;
  const auto w = static_cast<float>(m_nWidth - kInset);
  const auto h = static_cast<float>(m_nHeight - kInset);
  Gdiplus::Graphics graphics(dc->GetSafeHdc());
  TransformScope scope(&graphics);
  ApplyGraphicsState(&graphics);
  if (m_nFillType == kFillGradient) {
    FillGradient(&graphics, w, h);
  } else if (m_nFillType == kFillSolid) {
    const Gdiplus::SolidBrush brush{Gdiplus::Color(m_crColour)};
    Fill(&graphics, &brush, w, h);
  } else {
    Outline(&graphics, w, h);
  }
}
