#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "DemoDialog.h"
#include "Xvfb.h"
#include "win32/desktop.h"
#include "x11/presenter.h"

// Last: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xutil.h>

#include "WindowPixels.h"
#include "XEvents.h"

namespace {

constexpr auto kPatience = std::chrono::seconds(10);

void Pump() { AfxPumpPendingMessages(); }

// Pumps messages until the condition holds (the presenter's thread injects what X delivers).
bool PumpUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class X11 : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(1920, 1080, &error)) << error;
    client_ = XOpenDisplay(server_.Display().c_str());
    ASSERT_NE(client_, nullptr);
    presenter_ = wx11::Presenter::Open(server_.Display().c_str());
    ASSERT_NE(presenter_, nullptr);
    wwin::SetPresenter(presenter_.get());
    ASSERT_TRUE(dialog_.Build());
    dialog_.panel->SetVisible(TRUE, FALSE);
    dialog_.CWnd::ShowWindow(SW_SHOW);
    dialog_.CLayerWnd::Invalidate(TRUE);
    Pump();  // the window shows once the queue is idle
    XSync(client_, False);
  }
  void TearDown() override {
    if (dialog_.m_hWnd != nullptr) dialog_.CDialog::DestroyWindow();
    wwin::SetPresenter(nullptr);
    presenter_.reset();
    if (client_ != nullptr) XCloseDisplay(client_);
    server_.Stop();
  }

  // A synthetic pointer event at a screen point, sent to the dialog's X window.
  void Send(int type, unsigned button, POINT at) {
    RECT r;
    dialog_.GetWindowRect(&r);
    SendPointerEvent(client_, presenter_->XWindowOf(dialog_.m_hWnd), type, button, at.x, at.y, r.left, r.top);
  }

  XvfbServer server_;
  Display* client_ = nullptr;
  std::unique_ptr<wx11::Presenter> presenter_;
  CDemoDialog dialog_;
};

TEST_F(X11, WindowShowsTheLayeredContentAndTakesClicksAndDrags) {
  const Window w = presenter_->XWindowOf(dialog_.m_hWnd);
  ASSERT_NE(w, 0u);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(client_, w, &attributes));
  RECT r;
  dialog_.GetWindowRect(&r);
  EXPECT_EQ(attributes.depth, 32);
  EXPECT_EQ(attributes.x, r.left);
  EXPECT_EQ(attributes.width, kDemoWidth);
  // Without a compositing manager: the content's pixels at least half covered, opaque, without the
  // dialog's transparency, once the presenter's thread has mapped the window with its picture.
  wwin::WindowPicture picture;
  ASSERT_TRUE(wwin::PictureOf(dialog_.m_hWnd, &picture));
  const std::vector<std::uint32_t> expected = wx11::ShownPixels(picture, false);
  long differing = -1;  // the window is not viewable yet
  EXPECT_TRUE(PumpUntil([&] {
    return (differing = DifferingPixels(client_, w, kDemoWidth, kDemoHeight, expected, picture.width)) == 0;
  })) << differing << " pixels differ";

  // A click on the "Play" probe.
  RECT play;
  dialog_.Probe(u"Play")->GetRectInRoot(&play);
  const POINT at{r.left + (play.left + play.right) / 2, r.top + (play.top + play.bottom) / 2};
  Send(MotionNotify, 0, at);
  Send(ButtonPress, Button1, at);
  Send(ButtonRelease, Button1, at);
  EXPECT_TRUE(PumpUntil([&] { return !dialog_.clicks.empty(); }));
  EXPECT_EQ(dialog_.clicks, std::vector<std::u16string>{u"Play"});

  // A drag by the background moves the window and its X window.
  const POINT grip{r.left + 30, r.top + 30};
  Send(MotionNotify, 0, grip);
  Send(ButtonPress, Button1, grip);
  for (int i = 1; i <= 4; ++i) Send(MotionNotify, 0, POINT{grip.x + 10 * i, grip.y + 5 * i});
  Send(ButtonRelease, Button1, POINT{grip.x + 40, grip.y + 20});
  EXPECT_TRUE(PumpUntil([&] {
    RECT now;
    dialog_.GetWindowRect(&now);
    return now.left == r.left + 40 && now.top == r.top + 20;
  }));
  XSync(client_, False);
  ASSERT_TRUE(XGetWindowAttributes(client_, w, &attributes));
  EXPECT_EQ(attributes.x, r.left + 40);
  EXPECT_EQ(attributes.y, r.top + 20);
}

}  // namespace
