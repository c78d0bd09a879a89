#pragma once
// Reference strips of the edit box, menu and speaker panel: pictures of a control's states side by
// side, compared with the stored PNGs in tests/references (CORVANE_UPDATE_REFERENCES=1 rewrites them).

#include <string>
#include <vector>

#include "ControlFixture.h"

namespace strips {

constexpr int kMargin = 3;
constexpr int kGap = 4;
constexpr std::uint32_t kBackground = 0xFF000000;

// The layer as its window shows it now, with a margin.
inline wgdi::Picture Shot(HWND window, CLayerWnd* layer) {
  RECT r;
  layer->GetRectInRoot(&r);
  InflateRect(&r, kMargin, kMargin);
  return uitest::Crop(uitest::CaptureFrame(window), r);
}

inline void Expect(const std::vector<wgdi::Picture>& shots, const char* name) {
  const std::string path = std::string(CORVANE_SKIN_REFERENCES) + "/" + name + ".png";
  const uitest::Comparison c =
      uitest::CompareWithReference(uitest::Strip(shots, kGap, kBackground), path, uitest::Tolerance::Text);
  EXPECT_TRUE(c.same) << c.message;
}

}  // namespace strips
