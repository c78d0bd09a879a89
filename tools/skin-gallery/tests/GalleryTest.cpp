/*
 * Checks the gallery's picture in two ways: headless against a stored reference, and pixel by
 * pixel in a window on an X server that the test starts itself. The second test then sends a
 * synthetic click and reads the gallery's call log, which covers the route from X event to
 * handler. Server, presenter and gallery start in that order and are torn down in reverse.
 */
#include <gtest/gtest.h>

#include "Gallery.h"
#include "Xvfb.h"
#include "clock/clock.h"
#include "skin/SkinButton.h"
#include "uitest/Pictures.h"
#include "uitest/Pump.h"
#include "x11/presenter.h"

// Last: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xutil.h>

#include "WindowPixels.h"
#include "XEvents.h"

namespace {

TEST(Gallery, HeadlessCompositeMatchesItsReference) {
  // In manual mode the clock does not advance by itself, so the captured states do not depend on
  // how fast the test runs.
  sysclock::SetMode(sysclock::Mode::Manual);
  Gallery gallery;
  ASSERT_TRUE(gallery.Build());
  gallery.Show();
  uitest::Input input;
  gallery.ShowStates(input);
  const uitest::Comparison c =
      uitest::CompareWithReference(gallery.Picture(), CORVANE_GALLERY_REFERENCE, uitest::Tolerance::Text);
  EXPECT_TRUE(c.same) << c.message;
}

TEST(GalleryOnX11, WindowShowsTheHeadlessFrameAndAClickReachesTheHandler) {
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
      Gallery gallery;
      ASSERT_TRUE(gallery.Build());
      gallery.Show();
      uitest::Pump();  // the window shows once the queue is idle
      XSync(client, False);
      const HWND hwnd = gallery.Window().dialog->m_hWnd;
      const Window w = presenter->XWindowOf(hwnd);
      ASSERT_NE(w, 0u);
      // Without a compositing manager: the frame's pixels at least half covered, opaque.
      wwin::WindowPicture picture;
      ASSERT_TRUE(wwin::PictureOf(hwnd, &picture));
      const std::vector<std::uint32_t> expected = wx11::ShownPixels(picture, false);
      // Keeps the count of the latest poll for the failure message; polling ends when it reaches
      // 0.
      long differing = -1;
      EXPECT_TRUE(uitest::PumpUntil([&] {
        return (differing = DifferingPixels(client, w, kGalleryWidth, kGalleryHeight, expected, picture.width)) == 0;
      })) << differing;

      const POINT at = gallery.Window().ScreenPoint(gallery.Play());
      const RECT r = gallery.Window().ScreenRect();
      // The motion comes first, so the pointer is over the button before the press.
      for (int type : {MotionNotify, ButtonPress, ButtonRelease})
        SendPointerEvent(client, w, type, Button1, at.x, at.y, r.left, r.top);
      EXPECT_TRUE(uitest::PumpUntil([&] { return !gallery.Calls().empty(); }));
      EXPECT_EQ(gallery.Calls(), std::vector<std::string>{"OnClick Play"});
    }
    // The gallery is already destroyed here, with its presenter still installed. The presenter
    // must be uninstalled before its unique_ptr frees it at the end of this block.
    uitest::Pump();
    wwin::SetPresenter(nullptr);
  }
  XCloseDisplay(client);
  server.Stop();
}

}  // namespace
