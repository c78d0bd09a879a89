/*
 * Fetches a viewable window's pixels from the X server in one image and counts the mismatches, so
 * a caller can poll until the count is 0.
 */
#include "WindowPixels.h"

#include <X11/Xutil.h>

long DifferingPixels(Display* display, Window window, int width, int height, const std::vector<std::uint32_t>& expected,
                     int stride) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) return -1;
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return -1;  // unmapped meanwhile
  long differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Row y starts at y * stride: with a stride of 10, pixel (3, 2) is compared with
      // expected[23].
      const std::uint32_t e = expected[static_cast<size_t>(y) * stride + x];
      if (e != 0 && static_cast<std::uint32_t>(XGetPixel(image, x, y)) != e) ++differing;
    }
  XDestroyImage(image);
  return differing;
}
