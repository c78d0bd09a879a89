// Bytes as an image file: LoadBitmapFromFile either refuses them or gives a bitmap within the caps
// whose every pixel, read as the premultiplied bytes drawing uses, has no colour above its alpha, and
// is opaque where the bitmap's format has no alpha: a pixel the decoder never wrote shows.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "gdiplus/gdiplus.h"
#include "win32/file.h"
#include "skin/DrawingHelpers.h"

namespace {

constexpr std::uint32_t kChannelMax = 0xFF;

std::uint32_t Channel(std::uint32_t pixel, int shift) { return pixel >> shift & kChannelMax; }

bool Premultiplied(std::uint32_t pixel) {
  const std::uint32_t alpha = Channel(pixel, 24);
  return Channel(pixel, 16) <= alpha && Channel(pixel, 8) <= alpha && Channel(pixel, 0) <= alpha;
}

// Every pixel of the bitmap's premultiplied copy is premultiplied, and opaque when `opaque`.
bool PixelsHold(Gdiplus::Bitmap* bitmap, bool opaque) {
  Gdiplus::BitmapData data{};
  const Gdiplus::Rect whole(0, 0, INT(bitmap->GetWidth()), INT(bitmap->GetHeight()));
  if (bitmap->LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
    return false;
  bool hold = true;
  for (UINT y = 0; y < data.Height && hold; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const BYTE*>(data.Scan0) + y * data.Stride);
    for (UINT x = 0; x < data.Width && hold; ++x)
      hold = Premultiplied(row[x]) && (!opaque || Channel(row[x], 24) == kChannelMax);
  }
  return bitmap->UnlockBits(&data) == Gdiplus::Ok && hold;
}

}  // namespace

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
  const Gdiplus::PixelFormat format = bitmap->GetPixelFormat();
  if (!PixelsHold(bitmap, format == Gdiplus::PixelFormat24bppRGB || format == Gdiplus::PixelFormat32bppRGB))
    std::abort();
  delete bitmap;
  return 0;
}
