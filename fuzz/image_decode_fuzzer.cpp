// Bytes as an image file: LoadBitmapFromFile either refuses them or gives a bitmap within the caps
// whose every pixel reads back as a straight colour.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "gdiplus/gdiplus.h"
#include "win32/file.h"
#include "skin/DrawingHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("image_decode");
  const char16_t* path = u"C:\\fuzz.img";
  if (!wfile::WriteFileAtomically(path, data, size)) std::abort();
  Gdiplus::Bitmap* bitmap = LoadBitmapFromFile(path);
  if (bitmap == nullptr) return 0;
  const UINT w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w == 0 || h == 0 || w > UINT(Gdiplus::kMaxImageSide) || h > UINT(Gdiplus::kMaxImageSide) ||
      std::uint64_t(w) * h > Gdiplus::kMaxImagePixels)
    std::abort();
  for (UINT y = 0; y < h; y += 1 + h / 8)
    for (UINT x = 0; x < w; x += 1 + w / 8) {
      Gdiplus::Color c;
      if (bitmap->GetPixel(INT(x), INT(y), &c) != Gdiplus::Ok) std::abort();
      if (c.GetA() == 0 && c.GetValue() != 0) std::abort();  // transparent pixels are stored as 0
    }
  delete bitmap;
  return 0;
}
