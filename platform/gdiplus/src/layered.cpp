// Layered-window content and the headless compositor.

#include "gdiplus/layered.h"

#include <algorithm>

#include "win32/desktop.h"

namespace {

// a OVER b, both premultiplied, a scaled by `alpha` / 255 first.
std::uint32_t Over(std::uint32_t a, std::uint32_t b, unsigned alpha) {
  const unsigned aa = ((a >> 24) * alpha + 127) / 255;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned top = (((a >> shift) & 0xFF) * alpha + 127) / 255;
    const unsigned bottom = (b >> shift) & 0xFF;
    out |= std::min(255u, top + (bottom * (255 - aa) + 127) / 255) << shift;
  }
  return out;
}

// Draws the window's content onto the picture whose top-left lies at `origin` on the screen.
void Composite(const wwin::WindowPicture& w, POINT origin, wgdi::Picture* out) {
  if (!w.layered || w.width == 0) return;
  for (int y = 0; y < w.height; ++y) {
    const int py = w.rect.top + y - origin.y;
    if (py < 0 || py >= out->height) continue;
    for (int x = 0; x < w.width; ++x) {
      const int px = w.rect.left + x - origin.x;
      if (px < 0 || px >= out->width) continue;
      std::uint32_t& dst = out->pixels[static_cast<size_t>(py) * out->width + px];
      dst = Over(w.pixels[static_cast<size_t>(y) * w.width + x], dst, w.constantAlpha);
    }
  }
}

}  // namespace

BOOL UpdateLayeredWindow(HWND window, HDC, const POINT* destination, const SIZE* size, HDC source,
                         const POINT* sourcePoint, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  RECT rect;
  if (!GetWindowRect(window, &rect) || blend == nullptr || flags != ULW_ALPHA) return FALSE;
  if (destination != nullptr) OffsetRect(&rect, destination->x - rect.left, destination->y - rect.top);
  if (size != nullptr) {
    rect.right = rect.left + size->cx;
    rect.bottom = rect.top + size->cy;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const wgdi::Picture picture = wgdi::PictureOfDc(source);
  const POINT from = sourcePoint != nullptr ? *sourcePoint : POINT{0, 0};
  if (from.x < 0 || from.y < 0 || from.x + width > picture.width || from.y + height > picture.height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(from.y + y) * picture.width + from.x;
    pixels.insert(pixels.end(), row, row + width);
  }
  return wwin::SetLayeredContent(window, &rect, width, height, std::move(pixels), blend->SourceConstantAlpha);
}

namespace wgdi {

Picture CaptureWindow(HWND window) {
  wwin::WindowPicture w;
  Picture out;
  if (!wwin::PictureOf(window, &w)) return out;
  out.width = w.rect.right - w.rect.left;
  out.height = w.rect.bottom - w.rect.top;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  Composite(w, POINT{w.rect.left, w.rect.top}, &out);
  return out;
}

Picture CaptureScreen(const RECT& area, std::uint32_t backdrop) {
  Picture out;
  out.width = std::max(0, static_cast<int>(area.right - area.left));
  out.height = std::max(0, static_cast<int>(area.bottom - area.top));
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, backdrop);
  for (const wwin::WindowPicture& w : wwin::VisibleWindows()) Composite(w, POINT{area.left, area.top}, &out);
  return out;
}

}  // namespace wgdi
