#pragma once
// Pictures as plain pixels, PNG files on the host and the comparison of a picture with a stored
// reference. Reused by anything that captures what the panel draws.

#include <cstdint>
#include <string>
#include <vector>

#include "gdiplus/gdiplus.h"

namespace wgdi {

// Premultiplied 0xAARRGGBB per pixel, top row first (what DCs and bitmaps hold).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The pixels of a GDI+ bitmap, or of the bitmap selected into a DC (empty when there is none).
Picture PictureOf(const Gdiplus::Bitmap& bitmap);
Picture PictureOfDc(HDC dc);
// The premultiplied pixels as a straight-alpha GDI+ bitmap (PixelFormat32bppARGB).
Gdiplus::Bitmap* BitmapOf(const Picture& picture);

// PNG (straight RGBA, 8 bits per channel) to and from a host file.
bool WritePng(const std::string& hostPath, const Picture& picture);
bool ReadPng(const std::string& hostPath, Picture* picture);

struct Difference {
  long differing = 0;   // pixels with a channel beyond the tolerance
  long total = 0;
  int largest = 0;      // the largest channel difference
  bool sizeMatches = true;
  double Share() const { return total == 0 ? 0.0 : static_cast<double>(differing) / static_cast<double>(total); }
};
// Channel by channel on the premultiplied values.
Difference Compare(const Picture& a, const Picture& b, int tolerance);

// Compares with the reference PNG at `referencePath`: the pictures match when their sizes agree and at
// most `maxShare` of the pixels differ by more than `tolerance` in some channel. When the environment
// variable CORVANE_UPDATE_REFERENCES is 1 the reference is rewritten from `picture` instead (and the
// answer is true). `message` tells what differed.
bool MatchesReference(const Picture& picture, const std::string& referencePath, int tolerance, double maxShare,
                      std::string* message);
constexpr const char* kUpdateReferencesVariable = "CORVANE_UPDATE_REFERENCES";

}  // namespace wgdi
