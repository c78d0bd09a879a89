#pragma once
// Window content. Layered windows: UpdateLayeredWindow takes a premultiplied copy of a DC's pixels into the window,
// with its place, size and constant alpha; the headless compositor captures one window or an area of
// the screen (visible windows back to front, OVER with their constant alpha) as a picture.

#include <cstdint>
#include <functional>

#include "gdiplus/gdi.h"
#include "gdiplus/png.h"
#include "win32/window.h"

// ULW_ALPHA with AC_SRC_ALPHA only (the colour key is ignored). `destination` and `size` may be null
// (the window keeps its place or size); the source rectangle must lie inside the source DC's bitmap.
BOOL UpdateLayeredWindow(HWND window, HDC screenDc, const POINT* destination, const SIZE* size, HDC source,
                         const POINT* sourcePoint, COLORREF colourKey, const BLENDFUNCTION* blend, DWORD flags);

// Painting a plain window: BeginPaint gives a memory DC of the window's size holding what the window
// showed before (or black) and validates the window; EndPaint keeps the DC's pixels as the window's
// content (what the compositor and the presenters show) and frees the DC.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

namespace wgdi {

// The window's content with its constant alpha applied (transparent black where it has none: a plain
// window that never painted); empty when it is not a window.
Picture CaptureWindow(HWND window);
// The screen area (screen coordinates) over a backdrop colour (premultiplied 0xAARRGGBB).
Picture CaptureScreen(const RECT& area, std::uint32_t backdrop);

// What one UpdateLayeredWindow presented: the window, its constant alpha and a copy of the picture
// (without the constant alpha applied).
struct Presented {
  HWND window = nullptr;
  BYTE constantAlpha = 255;
  Picture picture;
};
// Called on the presenting thread after every successful UpdateLayeredWindow, for tests and tools
// that follow what a window shows frame by frame; null removes it, and so does the reset.
void SetPresentObserver(std::function<void(const Presented&)> observer);

}  // namespace wgdi
