#pragma once
// Pictures of what the windows show: one window's frame (layered or plain), a desktop composite, crops
// and strips, and the comparison with a stored reference at one of two tolerances. A failed
// comparison writes the actual picture and a difference picture next to each other.

#include <cstdint>
#include <string>
#include <vector>

#include "gdiplus/layered.h"

namespace uitest {

constexpr std::uint32_t kDesktopColour = 0xFF101418;

// The window's content with its constant alpha, or an empty picture.
wgdi::Picture CaptureFrame(HWND window);
// The visible windows in the screen area, back to front, over the desktop colour.
wgdi::Picture CaptureDesktop(const RECT& area);
wgdi::Picture Crop(const wgdi::Picture& picture, const RECT& area);
// The pictures side by side, `gap` pixels apart, on `background`, top-aligned.
wgdi::Picture Strip(const std::vector<wgdi::Picture>& pictures, int gap, std::uint32_t background);
// The straight 0xAARRGGBB of a premultiplied pixel.
std::uint32_t Straight(std::uint32_t premultiplied);

// Drawings without text are compared closely; text may differ a little more (anti-aliasing).
enum class Tolerance { Drawing, Text };
struct Comparison {
  bool same = false;
  std::string message;
};
// With CORVANE_UPDATE_REFERENCES=1 the reference is written instead. On a difference the actual
// picture and a difference picture (differing pixels red over a faded copy) go into FailureFolder()
// as <reference name>.actual.png and <reference name>.diff.png.
Comparison CompareWithReference(const wgdi::Picture& picture, const std::string& referencePath, Tolerance tolerance);
// $CORVANE_UITEST_FAILURES, or "uitest-failures" in the working folder.
std::string FailureFolder();

}  // namespace uitest
