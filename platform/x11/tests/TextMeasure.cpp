/*
 * Reads the status font from the system's non-client metrics, builds a GDI+ font from it and
 * measures the text off screen; a failed query gives width 0.
 */
#include "TextMeasure.h"

#include <cstdlib>

#include "gdiplus/gdiplus.h"
#include "win32/window.h"

namespace x11test {

double StatusTextWidth(const std::u16string& text) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
  // LOGFONT heights are negative when they give the character height, but a GDI+ size must be
  // positive: -12 becomes 12 pixels.
  const Gdiplus::Font font(metrics.lfStatusFont.lfFaceName,
                           static_cast<Gdiplus::REAL>(std::abs(metrics.lfStatusFont.lfHeight)),
                           Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
  // Nothing is drawn; the single pixel only provides a Graphics to measure with.
  Gdiplus::Bitmap probe(1, 1);
  const Gdiplus::Graphics graphics(&probe);
  Gdiplus::RectF box;
  graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(0, 0),
                         Gdiplus::StringFormat::GenericTypographic(), &box);
  return box.Width;
}

}  // namespace x11test
