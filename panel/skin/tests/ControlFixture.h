#pragma once
// The fixture of the controls' tests: a shown skinned window on the test skins' dialog background,
// with a recording handler as the dialog's event sink, the manual clock, a user at the mouse, and the
// colour a window shows at a point of a control.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clock/clock.h"
#include "test_skin_colours.h"
#include "uitest/Builder.h"
#include "uitest/Input.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "uitest/RecordingHandler.h"

class ControlTest : public testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 200;

  void SetUp() override {
    sysclock::SetMode(sysclock::Mode::Manual);
    ASSERT_TRUE(uitest::InstallTestSkins());
    window = std::make_unique<uitest::SkinWindow>(kWidth, kHeight, Skin(testskin::kDialogBackgroundFile));
    handler = new RecordingHandler(u"Dialog");
    window->dialog->m_pEventSink = handler;
  }
  void TearDown() override { window.reset(); }

  static std::u16string Skin(const char* file) { return uitest::SkinPath(file); }
  IxSkinObject* Dialog() { return window->dialog; }
  void Show() { window->Show(); }

  // The straight colour the window shows at a point of the layer (its own coordinates).
  std::uint32_t ColourAt(CLayerWnd* layer, POINT inside) {
    RECT r;
    layer->GetRectInRoot(&r);
    const wgdi::Picture frame = uitest::CaptureFrame(window->dialog->m_hWnd);
    return uitest::Straight(frame.At(r.left + inside.x, r.top + inside.y));
  }
  std::uint32_t CentreColour(CLayerWnd* layer) {
    RECT r;
    layer->GetRectInRoot(&r);
    return ColourAt(layer, POINT{(r.right - r.left) / 2, (r.bottom - r.top) / 2});
  }
  std::vector<std::string> Calls() { return std::exchange(handler->calls, {}); }

  std::unique_ptr<uitest::SkinWindow> window;
  RecordingHandler* handler = nullptr;  // owned by the dialog
  uitest::Input input;
};

// Counts the presents of windows (set it with wwin::SetPresenter).
class PresentCounter : public wwin::Presenter {
 public:
  void WindowChanged(HWND) override { ++count; }
  int count = 0;
};

// Whether two colours are within `tolerance` per channel.
inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}
