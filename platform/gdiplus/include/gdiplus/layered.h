#pragma once
// Layered windows: UpdateLayeredWindow takes a premultiplied copy of a DC's pixels into the window,
// with its place, size and constant alpha; the headless compositor captures one window or an area of
// the screen (visible windows back to front, OVER with their constant alpha) as a picture.

#include <cstdint>

#include "gdiplus/gdi.h"
#include "gdiplus/png.h"
#include "win32/window.h"

// ULW_ALPHA with AC_SRC_ALPHA only (the colour key is ignored). `destination` and `size` may be null
// (the window keeps its place or size); the source rectangle must lie inside the source DC's bitmap.
BOOL UpdateLayeredWindow(HWND window, HDC screenDc, const POINT* destination, const SIZE* size, HDC source,
                         const POINT* sourcePoint, COLORREF colourKey, const BLENDFUNCTION* blend, DWORD flags);

namespace wgdi {

// The window's content with its constant alpha applied (a plain window is transparent black: nothing
// of it is drawn here); empty when it is not a window.
Picture CaptureWindow(HWND window);
// The screen area (screen coordinates) over a backdrop colour (premultiplied 0xAARRGGBB).
Picture CaptureScreen(const RECT& area, std::uint32_t backdrop);

}  // namespace wgdi
