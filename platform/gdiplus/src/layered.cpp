// Layered-window content and the headless compositor.

#include "gdiplus/layered.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "win32/desktop.h"

namespace {

// a OVER b, both premultiplied, a scaled by `alpha` / 255 first.
std::uint32_t Over(std::uint32_t a, std::uint32_t b, unsigned alpha) {
  // The + 127 rounds the division by 255 to nearest: alpha 128 scaled by 128 gives 16511 / 255 =
  // 64. Over an opaque pixel the rest, 255 - 64 = 191, brings the sum back to 255.
  const unsigned aa = ((a >> 24) * alpha + 127) / 255;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned top = (((a >> shift) & 0xFF) * alpha + 127) / 255;
    const unsigned bottom = (b >> shift) & 0xFF;
    // With premultiplied input the sum stays within 255. A colour byte above its own alpha could
    // pass it and carry into the next channel, hence the min.
    out |= std::min(255u, top + (bottom * (255 - aa) + 127) / 255) << shift;
  }
  return out;
}

// Draws the window's content onto the picture whose top-left lies at `origin` on the screen.
void Composite(const wwin::WindowPicture& w, POINT origin, wgdi::Picture* out) {
  if (w.width == 0) return;
  // Content larger than the window (a plain window made smaller since it painted) is cut at its edges.
  const int width = std::min(w.width, static_cast<int>(w.rect.right - w.rect.left));
  const int height = std::min(w.height, static_cast<int>(w.rect.bottom - w.rect.top));
  for (int y = 0; y < height; ++y) {
    // From window row to screen row to picture row. In the columns, a window at x 100 drawn onto a
    // picture starting at 120 skips its first 20.
    const int py = w.rect.top + y - origin.y;
    if (py < 0 || py >= out->height) continue;
    for (int x = 0; x < width; ++x) {
      const int px = w.rect.left + x - origin.x;
      if (px < 0 || px >= out->width) continue;
      std::uint32_t& dst = out->pixels[static_cast<size_t>(py) * out->width + px];
      // The source stride is the content's full width, not the cut one, or rows would shear when
      // the window is narrower than its content.
      dst = Over(w.pixels[static_cast<size_t>(y) * w.width + x], dst, w.constantAlpha);
    }
  }
}

struct Observer {
  std::mutex lock;
  std::function<void(const wgdi::Presented&)> observer;
};
Observer& PresentObserver() {
  static auto* observer = new Observer();
  return *observer;
}

// Returns a copy, so the caller runs the observer without holding the lock and the observer may
// itself call SetPresentObserver.
std::function<void(const wgdi::Presented&)> CurrentObserver() {
  Observer& o = PresentObserver();
  std::lock_guard<std::mutex> guard(o.lock);
  return o.observer;
}

// The bitmaps BeginPaint made, by their DC, for EndPaint to free.
struct PaintBitmaps {
  std::mutex lock;
  std::map<HDC, HBITMAP> byDc;
};
PaintBitmaps& Painting() {
  static auto* painting = new PaintBitmaps();
  return *painting;
}

}  // namespace

BOOL UpdateLayeredWindow(HWND window, HDC, const POINT* destination, const SIZE* size, HDC source,
                         const POINT* sourcePoint, COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  RECT rect;
  if (!GetWindowRect(window, &rect) || blend == nullptr || flags != ULW_ALPHA) return FALSE;
  // Moving comes before sizing, because the new right and bottom are measured from the moved
  // corner. A null destination keeps the position, a null size the current extent.
  if (destination != nullptr) OffsetRect(&rect, destination->x - rect.left, destination->y - rect.top);
  if (size != nullptr) {
    rect.right = rect.left + size->cx;
    rect.bottom = rect.top + size->cy;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  wgdi::Picture picture = wgdi::PictureOfDc(source);
  const POINT from = sourcePoint != nullptr ? *sourcePoint : POINT{0, 0};
  // The row copy below does no bounds checks, so the whole source rectangle must lie in the
  // bitmap: one 100 wide read from x 20 can supply 80 columns at most.
  if (from.x < 0 || from.y < 0 || from.x + width > picture.width || from.y + height > picture.height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::uint32_t> pixels;
  if (from.x == 0 && from.y == 0 && width == picture.width && height == picture.height) {
    pixels = std::move(picture.pixels);  // the whole bitmap: no second copy
  } else {
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const auto row = picture.pixels.begin() + static_cast<std::ptrdiff_t>(from.y + y) * picture.width + from.x;
      pixels.insert(pixels.end(), row, row + width);
    }
  }
  // Fetched once, so the same observer decides on the copy and gets the call, even if it is
  // replaced in between.
  const auto observer = CurrentObserver();
  wgdi::Presented presented{window, blend->SourceConstantAlpha, {}};
  // Copied here because the next call moves the pixels away.
  if (observer) presented.picture = wgdi::Picture{width, height, pixels};
  if (!wwin::SetLayeredContent(window, &rect, width, height, std::move(pixels), blend->SourceConstantAlpha))
    return FALSE;
  // Reached only once the content was accepted; a refused update is not reported.
  if (observer) observer(presented);
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  RECT client;
  if (paint == nullptr || !GetClientRect(window, &client)) return nullptr;
  *paint = PAINTSTRUCT{};
  // Must precede ValidateRect, which empties the update region this reads.
  GetUpdateRect(window, &paint->rcPaint, FALSE);
  ValidateRect(window, nullptr);
  const int width = client.right;
  const int height = client.bottom;
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  // The negative height makes the rows run top-down, matching the order of the stored window
  // pixels copied in below.
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  // An empty client area gets a DC without a bitmap; EndPaint then leaves the window's content
  // alone.
  HBITMAP bitmap = width > 0 && height > 0 ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (bitmap != nullptr) {
    wwin::WindowPicture before;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const size_t count = static_cast<size_t>(width) * height;
    // Starting from the previous content keeps what a partial repaint does not touch. After a size
    // change the old rows no longer line up, so it starts opaque black.
    if (wwin::PictureOf(window, &before) && before.width == width && before.height == height)
      std::copy(before.pixels.begin(), before.pixels.end(), pixels);
    else
      std::fill(pixels, pixels + count, 0xFF000000u);
    SelectObject(dc, bitmap);
    std::lock_guard<std::mutex> guard(Painting().lock);
    Painting().byDc[dc] = bitmap;
  }
  paint->hdc = dc;
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  HBITMAP bitmap = nullptr;
  {
    std::lock_guard<std::mutex> guard(Painting().lock);
    const auto it = Painting().byDc.find(paint->hdc);
    if (it != Painting().byDc.end()) {
      bitmap = it->second;
      Painting().byDc.erase(it);
    }
  }
  // Read while the bitmap is still selected into the DC, so before DeleteDC.
  wgdi::Picture picture = bitmap != nullptr ? wgdi::PictureOfDc(paint->hdc) : wgdi::Picture{};
  DeleteDC(paint->hdc);
  if (bitmap != nullptr) {
    // After DeleteDC, since GDI does not delete a bitmap that is still selected into a DC.
    DeleteObject(bitmap);
    wwin::SetWindowContent(window, picture.width, picture.height, std::move(picture.pixels));
  }
  return TRUE;
}

namespace wgdi {

// The window is blended onto transparent pixels, so its constant alpha shows in the result and
// parts its content does not cover stay 0.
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

// An empty function turns observing off.
void SetPresentObserver(std::function<void(const Presented&)> observer) {
  Observer& o = PresentObserver();
  std::lock_guard<std::mutex> guard(o.lock);
  o.observer = std::move(observer);
}

Picture CaptureScreen(const RECT& area, std::uint32_t backdrop) {
  Picture out;
  out.width = std::max(0, static_cast<int>(area.right - area.left));
  out.height = std::max(0, static_cast<int>(area.bottom - area.top));
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, backdrop);
  // Later windows are drawn over earlier ones, so the list's order decides which ends up on top.
  for (const wwin::WindowPicture& w : wwin::VisibleWindows()) Composite(w, POINT{area.left, area.top}, &out);
  return out;
}

}  // namespace wgdi
