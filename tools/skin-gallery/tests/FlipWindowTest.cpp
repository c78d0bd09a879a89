// The gallery's "Flip" window: its flip frames against their references, the layer animation when
// "D3D9.DLL" is missing (ending on the same pictures), and a click on its switch button under X.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FlipWindow.h"
#include "Xvfb.h"
#include "clock/clock.h"
#include "skin/SkinButton.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "win32/module.h"
#include "x11/presenter.h"

// Last: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xutil.h>

#include "WindowPixels.h"
#include "XEvents.h"

namespace {

constexpr POINT kPlace{100, 100};

std::string Reference(const std::string& name) {
  std::string path = CORVANE_FLIP_REFERENCES;
  path.append("/").append(name).append(".png");
  return path;
}

// The frames of a forward and a backward switch, by name ("forward-42").
std::map<std::string, wgdi::Picture> SwitchBothWays(FlipWindow& window) {
  std::map<std::string, wgdi::Picture> frames;
  for (const auto& [mode, way] : {std::pair{kStatusMode, "forward"}, std::pair{kProfileMode, "backward"}}) {
    window.onFrame = [&, way = way](int degrees, const wgdi::Picture& frame, int) {
      char name[32];
      std::snprintf(name, sizeof name, "%s-%02d", way, degrees);
      frames[name] = frame;
    };
    EXPECT_TRUE(window.SwitchPanel(mode));
  }
  window.onFrame = nullptr;
  return frames;
}

TEST(GalleryFlip, FramesMatchTheirReferences) {
  sysclock::SetMode(sysclock::Mode::Manual);
  FlipWindow window;
  ASSERT_TRUE(window.Build());
  window.Show(kPlace);
  const std::map<std::string, wgdi::Picture> frames = SwitchBothWays(window);
  EXPECT_EQ(frames.size(), 24u);
  for (const char* name : {"forward-42", "forward-90", "backward-00"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(frames.count(name), 1u);
    const uitest::Comparison c = uitest::CompareWithReference(frames.at(name), Reference(name), uitest::Tolerance::Text);
    EXPECT_TRUE(c.same) << c.message;
  }
}

TEST(GalleryFlip, WithoutDirect3DThePanelsSwitchByTheLayerAnimationToTheSamePictures) {
  sysclock::SetMode(sysclock::Mode::Manual);
  wmod::FailLoad(u"D3D9.DLL");
  FlipWindow window;
  ASSERT_TRUE(window.Build());
  window.Show(kPlace);
  bool framed = false;
  window.onFrame = [&](int, const wgdi::Picture&, int) { framed = true; };
  for (const auto& [mode, last] : {std::pair{kStatusMode, "forward-90"}, std::pair{kProfileMode, "backward-00"}}) {
    SCOPED_TRACE(last);
    EXPECT_FALSE(window.SwitchPanel(mode));
    const uitest::Comparison c = uitest::CompareWithReference(uitest::CaptureFrame(window.Window().dialog->m_hWnd),
                                                              Reference(last), uitest::Tolerance::Text);
    EXPECT_TRUE(c.same) << c.message;
  }
  EXPECT_FALSE(framed);
}

TEST(GalleryFlipOnX11, AClickOnTheSwitchFlipsThePanelsAndTheXWindowShowsTheHeadlessFrame) {
  XvfbServer server;
  std::string error;
  ASSERT_TRUE(server.Start(1920, 1080, &error)) << error;
  Display* client = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(client, nullptr);
  {
    auto presenter = wx11::Presenter::Open(server.Display().c_str());
    ASSERT_NE(presenter, nullptr);
    wwin::SetPresenter(presenter.get());
    {
      FlipWindow window;
      ASSERT_TRUE(window.Build());
      window.Show(kPlace);
      uitest::Pump();  // the window shows once the queue is idle
      XSync(client, False);
      const HWND hwnd = window.Window().dialog->m_hWnd;
      const Window w = presenter->XWindowOf(hwnd);
      ASSERT_NE(w, 0u);
      const POINT at = window.Window().ScreenPoint(window.SwitchButton());
      const RECT r = window.Window().ScreenRect();
      for (int type : {MotionNotify, ButtonPress, ButtonRelease})
        SendPointerEvent(client, w, type, Button1, at.x, at.y, r.left, r.top);
      EXPECT_TRUE(uitest::PumpUntil([&] { return window.Mode() == kStatusMode; }));
      EXPECT_EQ(window.Calls(), std::vector<std::string>{"OnClick PanelSwitchButton"});
      // The last frame, as an X display without a compositing manager shows it: its pixels at least
      // half covered, opaque.
      wwin::WindowPicture last;
      ASSERT_TRUE(wwin::PictureOf(hwnd, &last));
      const std::vector<std::uint32_t> expected = wx11::ShownPixels(last, false);
      long differing = -1;
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return (differing = DifferingPixels(client, w, kFlipWindowWidth, kFlipWindowHeight, expected, kFlipWindowWidth)) == 0;
      })) << differing;
      // That frame shows the status panel, as at the end of the headless flip (left of the hovered switch).
      wgdi::Picture reference;
      ASSERT_TRUE(wgdi::ReadPng(Reference("forward-90"), &reference));
      const RECT panels{20, 60, 410, 126};
      EXPECT_EQ(wgdi::Compare(uitest::Crop(uitest::CaptureFrame(hwnd), panels), uitest::Crop(reference, panels), 2).differing,
                0);
    }
    uitest::Pump();
    wwin::SetPresenter(nullptr);
  }
  XCloseDisplay(client);
  server.Stop();
}

}  // namespace
