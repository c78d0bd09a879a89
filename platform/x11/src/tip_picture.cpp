/*
 * Measures the text first, sizes a bitmap to fit it, paints that and copies its pixels out.
 * StatusFont builds the one font that serves both measuring and drawing, so the text fits the box
 * worked out for it. The result owns its pixels, and an empty pixel list tells the caller there is
 * nothing to show.
 */
#include "tip_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "gdiplus/gdiplus.h"
#include "win32/window.h"

namespace wx11 {

namespace {

constexpr int kPadding = 4;
constexpr Gdiplus::ARGB kBackground = 0xFFFFFFE1;
constexpr Gdiplus::ARGB kInk = 0xFF000000;
constexpr Gdiplus::ARGB kBorder = 0xFF767676;
// Negative as in lfHeight, where the sign means character height rather than cell height;
// StatusFont drops it, giving a 12 pixel font.
constexpr LONG kFallbackHeight = -12;

// The status font of the system's non-client metrics (what Windows draws tips with), in pixels.
std::unique_ptr<Gdiplus::Font> StatusFont() {
  NONCLIENTMETRICSW metrics{};
  // The call reads the structure's size from here, so it is set beforehand.
  metrics.cbSize = sizeof metrics;
  std::u16string face = u"Segoe UI";
  LONG height = kFallbackHeight;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    face = metrics.lfStatusFont.lfFaceName;
    height = metrics.lfStatusFont.lfHeight;
  }
  return std::make_unique<Gdiplus::Font>(face.c_str(), static_cast<Gdiplus::REAL>(std::abs(height)),
                                         Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
}

}  // namespace

TipPicture DrawTip(const std::u16string& text) {
  TipPicture tip;
  const std::unique_ptr<Gdiplus::Font> font = StatusFont();
  Gdiplus::RectF box;
  {
    // Measuring needs a Graphics before the picture's size is known, so a one-pixel bitmap lends
    // one.
    Gdiplus::Bitmap probe(1, 1);
    Gdiplus::Graphics measure(&probe);
    measure.MeasureString(text.c_str(), static_cast<INT>(text.size()), font.get(), Gdiplus::PointF(0, 0), nullptr, &box);
  }
  // Rounded up so that no fraction of the text is cut: a 50.2 wide box gives 51 + 8 = 59.
  tip.width = static_cast<int>(std::ceil(box.Width)) + 2 * kPadding;
  tip.height = static_cast<int>(std::ceil(box.Height)) + 2 * kPadding;
  Gdiplus::Bitmap picture(tip.width, tip.height);
  {
    Gdiplus::Graphics g(&picture);
    // The border is the picture's outermost rows and columns themselves: a pen's line along them would
    // be drawn half outside the picture.
    g.Clear(Gdiplus::Color(kBorder));
    const Gdiplus::SolidBrush paper{Gdiplus::Color(kBackground)};
    g.FillRectangle(&paper, 1, 1, tip.width - 2, tip.height - 2);
    const Gdiplus::SolidBrush ink{Gdiplus::Color(kInk)};
    g.DrawString(text.c_str(), static_cast<INT>(text.size()), font.get(),
                 Gdiplus::PointF(static_cast<Gdiplus::REAL>(kPadding), static_cast<Gdiplus::REAL>(kPadding)), &ink);
  }
  const Gdiplus::Rect all(0, 0, tip.width, tip.height);
  Gdiplus::BitmapData data{};
  // The Graphics above has ended by now, so its drawing is complete before the bits are read.
  if (picture.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) != Gdiplus::Ok) return {};
  tip.pixels.resize(static_cast<size_t>(tip.width) * tip.height);
  // Row by row, as Stride counts bytes and may differ from the width times four.
  for (int y = 0; y < tip.height; ++y)
    std::memcpy(&tip.pixels[static_cast<size_t>(y) * tip.width],
                static_cast<const unsigned char*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                static_cast<size_t>(tip.width) * sizeof(std::uint32_t));
  picture.UnlockBits(&data);
  return tip;
}

}  // namespace wx11
