#pragma once
// The notification icon's tip as a picture: its text in the system's status font, drawn by the
// drawing layer's text renderer (any script the panel's fonts hold), dark on the tooltip colour
// within a one-pixel border. Kept apart from Xlib, whose macros clash with the drawing layer's names.

#include <cstdint>
#include <string>
#include <vector>

namespace wx11 {

struct TipPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // opaque 0xAARRGGBB, top row first
};

TipPicture DrawTip(const std::u16string& text);

}  // namespace wx11
