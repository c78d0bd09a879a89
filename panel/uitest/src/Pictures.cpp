/*
 * Captures windows and screen areas as pictures, crops and joins them, and compares them with PNG
 * references. A comparison turns its Tolerance into a pair of limits and leaves the verdict to
 * wgdi::MatchesReference; on a mismatch it writes the picture and a marked difference next to each
 * other in the failure folder. Pixels are 32-bit values with alpha in the top byte, stored row
 * after row without padding, so pixel (x, y) is at y * width + x. The functions share no state
 * beyond the constants and return their results by value.
 */
#include "uitest/Pictures.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace uitest {

namespace {

struct Limits {
  int channel;
  double share;
};
// Text gets wider limits than drawings, both per channel (8 against 2) and in the share passed on
// to MatchesReference (0.01 against 0.001).
constexpr Limits kDrawing{2, 0.001};
constexpr Limits kText{8, 0.01};
constexpr std::uint32_t kDifferenceMark = 0xFFFF0000;

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// Alpha counts like the colours, as shift runs over 0, 8, 16 and 24. The limit itself still
// passes: with tolerance 2, channel values 100 and 102 are equal, 100 and 103 differ.
bool Differs(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return true;
  return false;
}

wgdi::Picture DifferenceOf(const wgdi::Picture& actual, const wgdi::Picture& reference, int tolerance) {
  wgdi::Picture out = actual;
  // Pixels are paired by index, which means the same place only when both sizes agree. With
  // different sizes no pixel is marked and the whole result is the faded copy.
  const bool comparable = actual.width == reference.width && actual.height == reference.height;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const std::uint32_t p = actual.pixels[i];
    if (comparable && Differs(p, reference.pixels[i], tolerance)) {
      out.pixels[i] = kDifferenceMark;
      continue;
    }
    // A faded copy: a quarter of each premultiplied channel.
    out.pixels[i] = 0xFF000000u | ((p >> 2) & 0x003F3F3Fu);
  }
  return out;
}

}  // namespace

wgdi::Picture CaptureFrame(HWND window) { return wgdi::CaptureWindow(window); }

wgdi::Picture CaptureDesktop(const RECT& area) { return wgdi::CaptureScreen(area, kDesktopColour); }

wgdi::Picture Crop(const wgdi::Picture& picture, const RECT& area) {
  wgdi::Picture out;
  // The area is cut to the picture. Clamping right and bottom from left and top upwards keeps the
  // sizes from going negative: in a picture 100 wide, 80..130 gives 20 columns, and an area wholly
  // outside gives none.
  const int left = std::clamp<int>(area.left, 0, picture.width);
  const int top = std::clamp<int>(area.top, 0, picture.height);
  out.width = std::clamp<int>(area.right, left, picture.width) - left;
  out.height = std::clamp<int>(area.bottom, top, picture.height) - top;
  out.pixels.reserve(static_cast<size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.pixels.push_back(picture.At(left + x, top + y));
  return out;
}

wgdi::Picture Strip(const std::vector<wgdi::Picture>& pictures, int gap, std::uint32_t background) {
  wgdi::Picture out;
  for (const wgdi::Picture& p : pictures) {
    out.width += p.width + (out.width > 0 ? gap : 0);
    out.height = std::max(out.height, p.height);
  }
  // Pictures are aligned at the top; the background stays visible in the gaps and below the
  // shorter ones.
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, background);
  int left = 0;
  for (const wgdi::Picture& p : pictures) {
    for (int y = 0; y < p.height; ++y)
      std::copy_n(p.pixels.begin() + static_cast<std::ptrdiff_t>(y) * p.width, p.width,
                  out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * out.width + left);
    left += p.width + gap;
  }
  return out;
}

// Undoes premultiplication, rounding to nearest through alpha / 2: 0x80400000 has alpha 128 and
// red 64, so (64 * 255 + 64) / 128 = 128 gives 0x80800000. Alpha 0 returns early because it would
// divide by zero. The cap of 255 stops a channel larger than its alpha from spilling into the next
// one.
std::uint32_t Straight(std::uint32_t premultiplied) {
  const std::uint32_t alpha = premultiplied >> 24;
  if (alpha == 0) return 0;
  std::uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min<std::uint32_t>(255, (((premultiplied >> shift) & 0xFF) * 255 + alpha / 2) / alpha) << shift;
  return out;
}

// $CORVANE_UITEST_FAILURES, else a folder in the temporary folder: never the one the test started in.
std::string FailureFolder() {
  const char* folder = std::getenv("CORVANE_UITEST_FAILURES");
  if (folder != nullptr && *folder != '\0') return folder;
  std::error_code unusable;  // $TMPDIR names no folder
  std::filesystem::path temporary = std::filesystem::temp_directory_path(unusable);
  if (unusable) temporary = "/tmp";
  return (temporary / "corvane-uitest-failures").string();
}

Comparison CompareWithReference(const wgdi::Picture& picture, const std::string& referencePath, Tolerance tolerance) {
  const Limits limits = tolerance == Tolerance::Drawing ? kDrawing : kText;
  Comparison result;
  result.same = wgdi::MatchesReference(picture, referencePath, limits.channel, limits.share, &result.message);
  if (result.same) return result;
  namespace fs = std::filesystem;
  std::error_code ignored;
  fs::create_directories(FailureFolder(), ignored);
  // The reference's directory and extension are dropped: "refs/button.png" leads to
  // "button.actual.png" and "button.diff.png" in the failure folder.
  const std::string stem = (fs::path(FailureFolder()) / fs::path(referencePath).stem()).string();
  wgdi::Picture reference;
  wgdi::ReadPng(referencePath, &reference);
  wgdi::WritePng(stem + ".actual.png", picture);
  wgdi::WritePng(stem + ".diff.png", DifferenceOf(picture, reference, limits.channel));
  result.message += " (actual and difference written as " + stem + ".actual.png / .diff.png)";
  return result;
}

}  // namespace uitest
