/*
 * Draws images, text, glows and outlines with GDI+, and adds two off-screen GDI buffers and a few
 * colour and number helpers. For plain and three-part images the skin functions work out source
 * and destination rectangles, and DrawPieces paints them, fading through one shared alpha matrix.
 * Supersampled images, text and glows go first into a temporary bitmap from Intermediate, which is
 * then copied or enlarged onto the target. The buffers follow a fixed order: create, select the
 * bitmap, draw, put the old bitmap back, delete.
 */
#include "skin/DrawingHelpers.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <memory>
#include <vector>

#include "panel/Strings.h"
#include "skin/Fitting.h"

using namespace Gdiplus;

namespace {

// DrawImageSupersampled sizes its bitmap with a literal 3, so a change here must be made there
// too.
constexpr REAL kSupersample = 3.0f;
constexpr int kGlowDivisor = 5;
// Slightly more than 1 / kGlowDivisor, so the text glow ends a little larger than the text: 100
// units become 20.2 pixels in the small bitmap and 101 after the enlargement by 5. The offset of
// -0.2 likewise becomes -1 pixel, up and to the left.
constexpr REAL kTextGlowScale = 0.202f;
constexpr REAL kImageGlowScale = 0.2f;
constexpr REAL kGlowOffset = -0.2f;
constexpr BYTE kOpaqueKeyAlpha = 250;

// The one alpha matrix: identity, its alpha element set before each use (user-interface thread only).
ColorMatrix& AlphaMatrix() {
  static ColorMatrix matrix{{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}}};
  return matrix;
}

// With full opacity and no disabled look AlphaFactor returns false, `attributes` stays null and
// the pieces are painted unchanged. An empty list paints nothing.
void DrawPieces(Graphics* graphics, Bitmap* bitmap, const std::vector<skin::Piece>& pieces, int transparency, BOOL disabled) {
  float factor = 1.0f;
  std::unique_ptr<ImageAttributes> attributes;
  if (skin::AlphaFactor(transparency, disabled != FALSE, &factor)) {
    attributes = std::make_unique<ImageAttributes>();
    AlphaMatrix().m[3][3] = factor;
    attributes->SetColorMatrix(&AlphaMatrix(), ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
  }
  for (const skin::Piece& p : pieces)
    graphics->DrawImage(bitmap, Rect(p.dstX, p.dstY, p.dstWidth, p.dstHeight), p.srcX, p.srcY, p.srcWidth, p.srcHeight,
                        UnitPixel, attributes.get());
}

// An intermediate bitmap of w x h for `graphics`, or null (empty: silently; too large: recorded).
std::unique_ptr<Bitmap> Intermediate(Graphics* graphics, std::int64_t w, std::int64_t h) {
  if (w <= 0 || h <= 0) return nullptr;
  if (w * h > kMaxIntermediatePixels) {
    graphics->SetStatus(OutOfMemory);
    return nullptr;
  }
  // Passing `graphics` gives the bitmap the target's resolution, so that fonts sized in points
  // come out the same size in both.
  auto bitmap = std::make_unique<Bitmap>(static_cast<INT>(w), static_cast<INT>(h), graphics);
  if (graphics->SetStatus(bitmap->GetLastStatus()) != Ok) return nullptr;
  return bitmap;
}

// Draws the glow bitmap enlarged into the area, as both glows end.
void DrawGlowUp(Graphics* graphics, Bitmap* small, const Rect& area) {
  // The bicubic enlargement of a bitmap a fifth of the size is what blurs the shape into a glow.
  // Both modes stay set on the caller's graphics afterwards.
  graphics->SetSmoothingMode(SmoothingModeAntiAlias);
  graphics->SetInterpolationMode(InterpolationModeHighQualityBicubic);
  graphics->DrawImage(small, area, 0, 0, INT(small->GetWidth()), INT(small->GetHeight()), UnitPixel);
}

// The pen is centred on the outline, so the shape grows by half the pen width on each side. The
// width is in the units of the current transform: at scale 0.2 a pen of 10 covers 2 pixels.
void OutlineAndFill(Graphics& g, const GraphicsPath& path, ARGB colour, int penWidth) {
  Pen pen(Color(colour), static_cast<REAL>(penWidth));
  SolidBrush brush{Color(colour)};
  g.DrawPath(&pen, &path);
  g.FillPath(&brush, &path);
}

// One row's runs of pixels that differ from the key: [start, end) pairs.
std::vector<std::pair<int, int>> RunsOf(const ARGB* row, int width, ARGB key) {
  // Neighbouring pixels of different colours share a run as long as neither is the key: for key K
  // the row K A B K C gives [1, 3) and [4, 5).
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < width;) {
    if (ColorEquals(row[x], key)) {
      ++x;
      continue;
    }
    const int start = x;
    while (x < width && !ColorEquals(row[x], key)) ++x;
    runs.emplace_back(start, x);
  }
  return runs;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the decimal number at the start of `s` (after blanks), 0 when there is none.
std::size_t DecimalPrefix(const char* s) {
  std::size_t i = 0, digits = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  while (IsDigit(s[i])) ++i, ++digits;
  if (s[i] == '.') {
    ++i;
    while (IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  // The exponent counts only when a digit follows it: "12e" has length 2 and "1.5e+3x" has length
  // 6.
  if (s[i] == 'e' || s[i] == 'E') {
    std::size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    if (IsDigit(s[j])) {
      while (IsDigit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

}  // namespace

// The flat function reports its status directly, so a file that cannot be loaded gives null and
// not a Bitmap object in a failed state. The caller owns the result.
Bitmap* LoadBitmapFromFile(const std::u16string& path) {
  if (path.empty()) return nullptr;
  GpBitmap* bitmap = nullptr;
  return GdipCreateBitmapFromFile(path.c_str(), &bitmap) == Ok ? bitmap : nullptr;
}

void DrawImageStretch(Graphics* graphics, Bitmap* bitmap, const RECT& dest, int mode, int transparency, BOOL disabled) {
  if (graphics == nullptr || bitmap == nullptr) return;
  DrawPieces(graphics, bitmap, skin::FitImage(INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), dest, mode),
             transparency, disabled);
}

void DrawImageGrey(Graphics* graphics, Bitmap* bitmap, const RECT& dest, float alpha) {
  if (graphics == nullptr || bitmap == nullptr) return;
  // The weights are the usual luminance shares of red, green and blue and add up to 1, so white
  // stays white and black stays black. Pure red, 255, becomes about 76 in each channel.
  constexpr REAL r = 0.299f, g = 0.587f, b = 0.114f;
  const ColorMatrix grey{{{r, r, r, 0, 0}, {g, g, g, 0, 0}, {b, b, b, 0, 0}, {0, 0, 0, alpha, 0}, {0, 0, 0, 0, 1}}};
  ImageAttributes attributes;
  attributes.SetColorMatrix(&grey, ColorMatrixFlagsDefault, ColorAdjustTypeBitmap);
  graphics->DrawImage(bitmap, Rect(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top), 0, 0,
                      INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), UnitPixel, &attributes);
}

void DrawThreeSliceImage(Graphics* graphics, Bitmap* bitmap, const RECT& dest, int transparency, BOOL disabled,
                         BOOL threeSlice, int leftWidth, int rightWidth) {
  if (graphics == nullptr || bitmap == nullptr) return;
  DrawPieces(graphics, bitmap,
             skin::ThreeSlicePieces(INT(bitmap->GetWidth()), INT(bitmap->GetHeight()), dest, threeSlice != FALSE,
                                    leftWidth, rightWidth),
             transparency, disabled);
}

void DrawImageSupersampled(Graphics* graphics, Bitmap* bitmap, const RECT& dest, int mode, int transparency,
                           BOOL disabled, const GraphicsPath* clip) {
  if (graphics == nullptr || bitmap == nullptr) return;
  const std::int64_t w = std::int64_t(dest.right) - dest.left, h = std::int64_t(dest.bottom) - dest.top;
  auto big = Intermediate(graphics, w * 3, h * 3);
  if (big == nullptr) return;
  {
    // The inner block destroys this Graphics before the bitmap is used as a source, so its drawing
    // is complete by then.
    Graphics g(big.get());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    Matrix scale(kSupersample, 0, 0, kSupersample, -kSupersample, -kSupersample);
    g.SetTransform(&scale);
    // Set after the transform, so the clip path is scaled along with the image. Its coordinates
    // are unscaled ones relative to the destination's corner, not to the target's origin.
    if (clip != nullptr) g.SetClip(clip);
    DrawImageStretch(&g, bitmap, RECT{0, 0, LONG(w), LONG(h)}, mode, transparency, disabled);
  }
  graphics->DrawImage(big.get(), Rect(dest.left, dest.top, INT(w), INT(h)), 0, 0, INT(w * 3), INT(h * 3), UnitPixel);
}

void DrawStringOnBitmap(Graphics* graphics, const std::u16string& text, const RECT& dest, const Font* font,
                        const Brush* brush, const StringFormat* format, const SIZE* size) {
  if (graphics == nullptr || font == nullptr || brush == nullptr) return;
  const std::int64_t rw = std::int64_t(dest.right) - dest.left, rh = std::int64_t(dest.bottom) - dest.top;
  auto bitmap = Intermediate(graphics, size != nullptr ? size->cx : rw, size != nullptr ? size->cy : rh);
  if (bitmap == nullptr) return;
  {
    Graphics g(bitmap.get());
    // Grey-scale smoothing can be stored in the alpha of a transparent bitmap; ClearType's
    // per-colour smoothing cannot.
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    graphics->SetStatus(g.DrawString(text.c_str(), INT(text.size()), font,
                                     RectF(0, 0, REAL(bitmap->GetWidth()), REAL(bitmap->GetHeight())), format, brush));
  }
  // The source is as large as the destination, so the text is never scaled. With a `size` of 200 x
  // 20 and a destination of 100 x 20, the layout uses 200 pixels but only the left 100 appear.
  graphics->DrawImage(bitmap.get(), Rect(dest.left, dest.top, INT(rw), INT(rh)), 0, 0, INT(rw), INT(rh), UnitPixel);
}

SIZE MeasureTextExtent(Graphics* graphics, const std::u16string& text, const Font* font, int extraWidth) {
  RectF box;
  if (graphics == nullptr ||
      graphics->MeasureString(text.c_str(), INT(text.size()), font, RectF(0, 0, 0, 0), nullptr, &box) != Ok)
    return SIZE{skin::SaturatingInt(extraWidth), 0};
  // The fraction is cut off: a box 40.7 wide with 4 extra gives 44. When measuring fails, the
  // result is the extra width alone with height 0.
  return SIZE{skin::SaturatingInt(double(extraWidth) + box.Width), skin::SaturatingInt(box.Height)};
}

void DrawTextGlow(Graphics* graphics, const Rect& area, const std::u16string& text, const std::u16string& family,
                  int size, ARGB colour, int penWidth) {
  if (graphics == nullptr) return;
  // Integer division: a 200 x 50 area gets a 40 x 10 bitmap, and an area under 5 pixels on either
  // side gets none, so nothing is drawn.
  auto small = Intermediate(graphics, area.Width / kGlowDivisor, area.Height / kGlowDivisor);
  if (small == nullptr) return;
  {
    Graphics g(small.get());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    Matrix shrink(kTextGlowScale, 0, 0, kTextGlowScale, kGlowOffset, kGlowOffset);
    g.SetTransform(&shrink);
    GraphicsPath path;
    FontFamily face(family.c_str());
    // These units are from before the shrinking. For an area 50 high the text starts at y = 10,
    // which is about 1.8 in the small bitmap and 9 pixels down in the target.
    path.AddString(text.c_str(), INT(text.size()), &face, FontStyleBold, REAL(size + 3),
                   PointF(0, REAL(area.Height / kGlowDivisor)), nullptr);
    OutlineAndFill(g, path, colour, penWidth);
  }
  DrawGlowUp(graphics, small.get(), area);
}

void DrawImageGlow(Graphics* graphics, const Rect& area, Bitmap* bitmap, ARGB colour, int penWidth) {
  if (graphics == nullptr || bitmap == nullptr) return;
  auto small = Intermediate(graphics, area.Width / kGlowDivisor, area.Height / kGlowDivisor);
  if (small == nullptr) return;
  {
    Graphics g(small.get());
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    Matrix shrink(kImageGlowScale, 0, 0, kImageGlowScale, kGlowOffset, kGlowOffset);
    g.SetTransform(&shrink);
    // PathFromBitmapMask hands over ownership, and returns null for a bitmap above its pixel
    // limit; the glow is then left blank.
    std::unique_ptr<GraphicsPath> path(PathFromBitmapMask(bitmap));
    if (path != nullptr) OutlineAndFill(g, *path, colour, penWidth);
  }
  DrawGlowUp(graphics, small.get(), area);
  // The caller's transform still applies to the enlargement above and is cleared here, so it must
  // be set again for further drawing.
  graphics->ResetTransform();
}

// Turns the bitmap's shape into rectangles, taking the top-left pixel as the background key. If
// that pixel is practically opaque, the image counts as having no transparent surround and its
// whole rectangle is the shape. Otherwise every pixel whose ARGB value differs from the key
// belongs to it.
GraphicsPath* PathFromBitmapMask(Bitmap* bitmap) {
  if (bitmap == nullptr) return nullptr;
  const INT w = INT(bitmap->GetWidth()), h = INT(bitmap->GetHeight());
  if (std::int64_t(w) * h > kMaxMaskPixels) return nullptr;
  Color key(0xFF000000);
  bitmap->GetPixel(0, 0, &key);
  auto* path = new GraphicsPath();
  if (key.GetA() > kOpaqueKeyAlpha) {
    path->AddRectangle(Rect(0, 0, w, h));
    return path;
  }
  BitmapData data{};
  // A failed lock gives an empty path, not null.
  if (bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok) return path;
  std::vector<std::pair<int, int>> open;  // runs of the rows above, not yet added
  int openTop = 0;
  auto flush = [&](int bottom) {
    for (const auto& [start, end] : open) path->AddRectangle(Rect(start, openTop, end - start, bottom - openTop));
  };
  for (INT y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const ARGB*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    auto runs = RunsOf(row, w, key.GetValue());
    // Equal rows are merged to keep the path small: if rows 0 to 2 each hold the run [2, 5) and
    // row 3 is empty, flush(3) adds one rectangle at (2, 0), 3 wide and 3 high.
    if (runs == open) continue;
    flush(y);
    open = std::move(runs);
    openTop = y;
  }
  flush(h);
  bitmap->UnlockBits(&data);
  return path;
}

// Takes two opposite corners in any order. `size` is the diameter of the corner arcs, not their
// radius. The caller owns the path.
GraphicsPath* RoundRectPath(POINT a, POINT b, int size) {
  const INT left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const INT top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  auto* path = new GraphicsPath();
  if (size <= 0) {  // no corners to round
    path->AddRectangle(Rect(left, top, right - left, bottom - top));
    return path;
  }
  path->AddArc(right - size, top, size, size, 270, 90);
  path->AddArc(right - size, bottom - size, size, size, 0, 90);
  path->AddArc(left, bottom - size, size, size, 90, 90);
  path->AddArc(left, top, size, size, 180, 90);
  // GDI+ joins consecutive arcs with straight lines; this one adds the top edge and ends where the
  // first arc began.
  path->AddLine(left + size, top, right - size / 2, top);
  return path;
}

void DrawDottedOutline(Graphics* graphics, const RECT& area, ARGB colour) {
  const int right = area.right - 1, bottom = area.bottom - 1;
  if (graphics == nullptr || right < area.left || bottom < area.top) return;
  const SolidBrush brush{Color(colour)};
  // The pixels of the edge whose distance from the top-left corner is even, so that the dots run on
  // round the corners.
  auto dot = [&](int x, int y) {
    if ((x - area.left + y - area.top) % 2 == 0) graphics->FillRectangle(&brush, x, y, 1, 1);
  };
  // The right and bottom edges of `area` are exclusive. The checks for a single row or column keep
  // a pixel from being painted twice, which would show with a translucent colour.
  for (int x = area.left; x <= right; ++x) {
    dot(x, area.top);
    if (bottom != area.top) dot(x, bottom);
  }
  for (int y = area.top + 1; y < bottom; ++y) {
    dot(area.left, y);
    if (right != area.left) dot(right, y);
  }
}

BOOL ColorEquals(ARGB a, ARGB b) { return a == b; }

// A difference of exactly `eps` is not near, so an `eps` of 0 makes even identical values unequal.
BOOL IsNearlyEqual(float a, float b, float eps) { return std::fabs(a - b) < eps; }

double StringToDouble(const std::u16string& text) {
  const std::unique_ptr<char[]> narrow = WideToAnsi(text.c_str());
  if (narrow == nullptr) return 0.0;
  const char* s = narrow.get();
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
  const std::size_t length = DecimalPrefix(s);
  if (length == 0) return 0.0;
  // The "C" locale fixes the point as decimal separator whatever the program's locale is. It is
  // created once and kept.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // strtod_l sees only the checked prefix, so forms it would otherwise accept, such as hexadecimal
  // or "inf", are not read: "0x10" gives 0.
  const std::string number(s, length);
  const double value = strtod_l(number.c_str(), nullptr, c);
  if (std::isinf(value)) return value > 0 ? DBL_MAX : -DBL_MAX;
  return std::isnan(value) ? 0.0 : value;
}

BOOL CBufferDC::Create(CDC* reference, int cx, int cy) {
  if (reference == nullptr) return FALSE;
  // Lets Create be called again for a new size. A null reference returns earlier and leaves the
  // existing buffer alone.
  Release();
  dc_ = new CDC();
  bitmap_ = new CBitmap();
  if (!dc_->CreateCompatibleDC(reference) || !bitmap_->CreateCompatibleBitmap(reference, cx, cy)) {
    Release();
    return FALSE;
  }
  previous_ = dc_->SelectObject(bitmap_->m_hObject);
  return TRUE;
}

BOOL CBufferDC::Release() {
  // GDI does not delete a bitmap that is selected into a device context, so the old one goes back
  // in first.
  if (dc_ != nullptr && previous_ != nullptr) dc_->SelectObject(previous_);
  previous_ = nullptr;
  delete dc_;
  dc_ = nullptr;
  delete bitmap_;
  bitmap_ = nullptr;
  return TRUE;
}

IMPLEMENT_DYNAMIC(CMemDC, CDC)

CMemDC::CMemDC(CDC* target, const RECT* dest) : target_(target) {
  if (target == nullptr || dest == nullptr) return;
  rect_ = *dest;
  CreateCompatibleDC(target);
  // The buffer covers just the rectangle and has its own origin: what is drawn at (0, 0) lands at
  // the rectangle's top-left corner in the target.
  bitmap_ = new CBitmap();
  if (bitmap_->CreateCompatibleBitmap(target, rect_.right - rect_.left, rect_.bottom - rect_.top))
    previous_ = SelectObject(bitmap_->m_hObject);
}

CMemDC::~CMemDC() {
  // The copy to the target happens here, so the target must outlive this object. `previous_` is
  // assigned only after the bitmap was created, so a failed buffer is not copied.
  if (target_ != nullptr && previous_ != nullptr) {
    target_->BitBlt(rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, this, 0, 0, SRCCOPY);
    SelectObject(previous_);
  }
  delete bitmap_;
}
