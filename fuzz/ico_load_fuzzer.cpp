// Bytes as an ".ico" file through LoadImageW, at its own size and at sizes that pick and scale an
// entry: refused, or an icon within the side cap, of the size asked for, whose pixels are all
// premultiplied (no colour above its alpha).

#include <cstdint>
#include <cstdlib>

#include "gdiplus/icons.h"
#include "win32/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static wfile::ScratchRoot root("ico_load");
  const char16_t* path = u"C:\\fuzz.ico";
  if (!wfile::WriteFileAtomically(path, data, size)) std::abort();
  for (int side : {0, 16, 48}) {
    auto* icon = static_cast<HICON>(LoadImageW(nullptr, path, IMAGE_ICON, side, side, LR_LOADFROMFILE));
    if (icon == nullptr) continue;
    wicon::Image image;
    if (!wicon::ImageOf(icon, &image)) std::abort();
    if (image.width <= 0 || image.height <= 0 || image.width > wicon::kMaxIconSide || image.height > wicon::kMaxIconSide)
      std::abort();
    if (side != 0 && (image.width != side || image.height != side)) std::abort();
    for (std::uint32_t pixel : image.pixels) {
      const std::uint32_t alpha = pixel >> 24;
      if (((pixel >> 16) & 0xFF) > alpha || ((pixel >> 8) & 0xFF) > alpha || (pixel & 0xFF) > alpha) std::abort();
    }
    DestroyIcon(icon);
  }
  return 0;
}
