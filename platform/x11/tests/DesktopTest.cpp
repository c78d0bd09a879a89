// The presenter on a desktop: a system tray (the test's own) that the notification icon docks in,
// whether it runs from the start or starts and ends later, its picture shown in slots of any size, the
// work area the desktop publishes, the pixels of a window without a compositing manager, a window shown
// once the messages that change it are handled, and the event thread asleep without a time-out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>

#include "Fixture.h"
#include "clock/clock.h"
#include "TextMeasure.h"
#include "win32/icon.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/keysym.h>

namespace {

using namespace x11test;

constexpr UINT kIconCallback = WM_APP + 1;
constexpr UINT kIconId = 7;
constexpr std::uint32_t kIconColour = 0xFFD08020;
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr UINT kRepaint = WM_APP + 2;  // wParam: the colour to draw
constexpr int kSide = 60;

class X11Tray : public X11Desktop {
 protected:
  DesktopOptions Options() const override { return {true}; }
};

// A window that draws itself anew in the colour a posted message names.
LRESULT PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kRepaint) return DefWindowProcW(window, message, wParam, lParam);
  wwin::SetLayeredContent(window, nullptr, kSide, kSide, Content(kSide, kSide, static_cast<std::uint32_t>(wParam)), 255);
  return 0;
}

// How far a text's ink may lie from its measured width (the side bearings of its first and last
// letters, the faint edge of anti-aliasing).
constexpr double kInkSlack = 3;
constexpr unsigned kInk = 0x80;  // a channel below this is ink on a tip's light background

// A window framed by a one-pixel border (its outermost pixels all of one colour, unlike the corner
// inside them): the first and last columns with ink inside the border. False while it shows no such
// frame or no ink.
bool InkColumns(Display* display, Window window, int width, int height, int* left, int* right) {
  XImage* picture = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
  if (picture == nullptr) return false;
  const auto at = [&](int x, int y) { return XGetPixel(picture, x, y) & 0xFFFFFF; };
  const unsigned long border = at(0, 0);
  bool framed = at(1, 1) != border;
  for (int x = 0; x < width; ++x) framed &= at(x, 0) == border && at(x, height - 1) == border;
  for (int y = 0; y < height; ++y) framed &= at(0, y) == border && at(width - 1, y) == border;
  *left = *right = -1;
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) {
      const unsigned long pixel = at(x, y);
      if (((pixel >> 16) & 0xFF) >= kInk || ((pixel >> 8) & 0xFF) >= kInk || (pixel & 0xFF) >= kInk) continue;
      if (*left < 0 || x < *left) *left = x;
      *right = std::max(*right, x);
    }
  XDestroyImage(picture);
  return framed && *left >= 0;
}

// The straight colour `rgb` covered by `alpha`, premultiplied as layered content holds it.
std::uint32_t Premultiplied(std::uint32_t rgb, unsigned alpha) {
  std::uint32_t out = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) out |= (((rgb >> shift) & 0xFF) * alpha + 127) / 255 << shift;
  return out;
}

bool Near(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

constexpr int kPictureSide = 16;

// An icon's picture of one colour.
wicon::Image FlatPicture() {
  return wicon::Image{kPictureSide, kPictureSide, std::vector<std::uint32_t>(kPictureSide * kPictureSide, kIconColour)};
}

// An icon's picture of four colours, one to each quarter (by row, then column): shown whole and the
// right way up, each quarter shows its own.
constexpr std::uint32_t kQuarters[2][2] = {{0xFFD08020, 0xFF2080D0}, {0xFF20D080, 0xFFD02080}};

wicon::Image QuarteredPicture() {
  wicon::Image picture{kPictureSide, kPictureSide, {}};
  for (int y = 0; y < kPictureSide; ++y)
    for (int x = 0; x < kPictureSide; ++x) picture.pixels.push_back(kQuarters[2 * y / kPictureSide][2 * x / kPictureSide]);
  return picture;
}

// A notification icon with its picture, and its icon window's callback messages (the mouse messages).
class IconOwner {
 public:
  IconOwner(HWND window, const std::u16string& tip, wicon::Image picture = FlatPicture()) {
    data_.cbSize = sizeof data_;
    data_.hWnd = window;
    data_.uID = kIconId;
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data_.uCallbackMessage = kIconCallback;
    data_.hIcon = wicon::Create(std::move(picture));
    std::copy(tip.begin(), tip.end(), data_.szTip);
  }
  ~IconOwner() {
    data_.uFlags = 0;
    Shell_NotifyIconW(NIM_DELETE, &data_);
    DestroyIcon(data_.hIcon);
  }
  bool Add() { return Shell_NotifyIconW(NIM_ADD, &data_) != FALSE; }
  std::vector<LPARAM> Messages() const {
    std::vector<LPARAM> messages;
    for (const Seen& s : g_seen)
      if (s.window == data_.hWnd && s.message == kIconCallback && s.wParam == kIconId) messages.push_back(s.lParam);
    return messages;
  }

 private:
  NOTIFYICONDATAW data_{};
};

TEST_F(X11Tray, TheIconDocksInTheDesktopsTrayAtItsSizeAndTheProgramShowsNoBarOfItsOwn) {
  sysclock::SetMode(sysclock::Mode::Manual);  // a second click at the same time is a double click
  ASSERT_TRUE(wshell::ShowTaskbar());
  HWND owner = Make({10, 10, 60, 60}, u"Owner");
  const std::u16string tip = u"Громкость · 音量";
  IconOwner icon(owner, tip);
  ASSERT_TRUE(icon.Add());
  ASSERT_TRUE(PumpUntil([&] { return tray_.Docked().size() == 1; }));
  Pump();
  EXPECT_EQ(XOf(wshell::Taskbar()), 0u);  // no bar of the program's own
  EXPECT_TRUE(Same(WorkArea(), RECT{0, 0, kScreenWidth, kScreenHeight}));
  // Drawn at the tray's size, to the slot's corners.
  const unsigned long iconColour = kIconColour & 0xFFFFFF;
  EXPECT_TRUE(PumpUntil([&] {
    return ScreenPixel(kTrayLeft + 1, 1) == iconColour && ScreenPixel(kTrayLeft + kTraySlot - 2, kTraySlot - 2) == iconColour;
  }));

  // A click: the icon's messages as from the taskbar; the icon and its bar lie where the tray has them.
  const POINT middle{kTrayLeft + kTraySlot / 2, kTraySlot / 2};
  FakeClick(client_, middle.x, middle.y);
  ASSERT_TRUE(PumpUntil([&] { return icon.Messages().size() == 2; }));
  EXPECT_EQ(icon.Messages(), (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  const std::vector<wshell::Icon> icons = wshell::Icons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_TRUE(Same(icons[0].rect, RECT{kTrayLeft, 0, kTrayLeft + kTraySlot, kTraySlot}));
  RECT bar{};
  ASSERT_TRUE(GetWindowRect(wshell::Taskbar(), &bar));
  EXPECT_TRUE(Same(bar, RECT{kTrayLeft, 0, kScreenWidth, kTraySlot}));

  // A double click, then a right click.
  sysclock::AdvanceMs(1000);
  g_seen.clear();
  FakeClick(client_, middle.x, middle.y);
  FakeClick(client_, middle.x, middle.y);
  FakeClick(client_, middle.x, middle.y, Button3);
  ASSERT_TRUE(PumpUntil([&] { return icon.Messages().size() == 6; }));
  EXPECT_EQ(icon.Messages(),
            (std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}));

  // The tip, in any script, beside the tray (below it, at the screen's top): within a one-pixel border,
  // its text as wide as the drawing layer measures it in the system's status font.
  FakeMove(client_, middle.x, middle.y + 1);
  ASSERT_TRUE(PumpUntil([&] { return presenter_->TipWindow() != 0; }));
  const Window tipWindow = presenter_->TipWindow();
  EXPECT_EQ(Text(tipWindow, "_NET_WM_NAME"), wtext::ToUtf8(tip));
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(client_, tipWindow, &a), 0);
  EXPECT_GE(a.y, kTraySlot);
  const double measured = StatusTextWidth(tip);
  ASSERT_GT(measured, 0);
  int inkLeft = -1, inkRight = -1;
  ASSERT_TRUE(PumpUntil([&] { return InkColumns(client_, tipWindow, a.width, a.height, &inkLeft, &inkRight); }))
      << "no text within a one-pixel border";
  EXPECT_NEAR(inkRight - inkLeft + 1, measured, kInkSlack) << inkLeft << ".." << inkRight << " of " << a.width;
  EXPECT_LT(inkRight, a.width - 2);  // within its border, not cut by it
  EXPECT_GT(inkLeft, 1);
}

TEST_F(X11Desktop, ATrayThatStartsOrEndsWhileTheProgramRunsTakesTheIconsOrGivesThemBack) {
  ASSERT_TRUE(wshell::ShowTaskbar());
  HWND owner = Make({10, 10, 60, 60}, u"Owner");
  IconOwner icon(owner, u"Lumet");
  ASSERT_TRUE(icon.Add());
  const RECT withBar{0, 0, kScreenWidth, kScreenHeight - wshell::kTaskbarThickness};
  ASSERT_TRUE(PumpUntil([&] { return MapState(wshell::Taskbar()) == IsViewable; }));
  EXPECT_TRUE(Same(WorkArea(), withBar));

  std::string error;
  ASSERT_TRUE(StartTray(&error)) << error;
  ASSERT_TRUE(PumpUntil([&] { return tray_.Docked().size() == 1 && MapState(wshell::Taskbar()) != IsViewable; }));
  EXPECT_TRUE(Same(WorkArea(), RECT{0, 0, kScreenWidth, kScreenHeight}));
  const Window docked = tray_.Docked()[0];

  tray_.Stop();  // its docked windows go back to the root
  XWindowAttributes a{};
  ASSERT_TRUE(PumpUntil([&] {
    return MapState(wshell::Taskbar()) == IsViewable && XGetWindowAttributes(client_, docked, &a) == 0;
  }));
  EXPECT_TRUE(Same(WorkArea(), withBar));
}

// A tray that asks its icons for a 32-bit visual (its property a VISUALID) gets the icon on that
// visual, drawn to the slot's corners.
TEST_F(X11Desktop, ATrayThatAsksForAnArgbVisualGetsTheIconOnIt) {
  ASSERT_TRUE(wshell::ShowTaskbar());
  HWND owner = Make({10, 10, 60, 60}, u"Owner");
  IconOwner icon(owner, u"Lumet");
  ASSERT_TRUE(icon.Add());
  tray_.AskIconsForArgb();
  std::string error;
  ASSERT_TRUE(StartTray(&error)) << error;
  ASSERT_TRUE(PumpUntil([&] { return tray_.Docked().size() == 1; }));
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(client_, tray_.Docked()[0], &a), 0);
  EXPECT_EQ(a.depth, 32);
  const unsigned long iconColour = kIconColour & 0xFFFFFF;
  EXPECT_TRUE(PumpUntil([&] {
    return ScreenPixel(kTrayLeft + 1, 1) == iconColour && ScreenPixel(kTrayLeft + kTraySlot - 2, kTraySlot - 2) == iconColour;
  }));
}

// In a tray's slots of any size (the very size the icon asks for, as trayer and icewm give it, which
// comes with no ConfigureNotify; a larger or a smaller one), on the screen's visual or the tray's 32-bit
// one, the icon shows its own picture: each quarter in its colour, from the middle to the slot's corner.
TEST_F(X11Desktop, TheIconShowsItsPictureInATraysSlotOfAnySize) {
  struct Case {
    int slot;
    bool argb;
  };
  const Case cases[] = {
      {wshell::kIconButtonSize, false}, {wshell::kIconButtonSize, true}, {32, false}, {16, true}};
  ASSERT_TRUE(wshell::ShowTaskbar());
  HWND owner = Make({10, 10, 60, 60}, u"Owner");
  IconOwner icon(owner, u"Lumet", QuarteredPicture());
  ASSERT_TRUE(icon.Add());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.slot) + (c.argb ? " px, 32-bit visual" : " px, the screen's visual"));
    TrayManager tray;
    if (c.argb) tray.AskIconsForArgb();
    const int left = kScreenWidth - c.slot * kTraySlots;
    std::string error;
    ASSERT_TRUE(tray.Start(display_, left, 0, c.slot, kTraySlots, &error)) << error;
    ASSERT_TRUE(PumpUntil([&] { return tray.Docked().size() == 1; }));
    // Each quarter's middle, and its pixel next to the slot's corner.
    std::string wrong;
    const auto showsPicture = [&] {
      wrong.clear();
      for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
          const POINT middle{c.slot / 4 + column * c.slot / 2, c.slot / 4 + row * c.slot / 2};
          const POINT corner{column == 0 ? 1 : c.slot - 2, row == 0 ? 1 : c.slot - 2};
          for (const POINT at : {middle, corner}) {
            const unsigned long shown = ScreenPixel(left + at.x, at.y);
            if (shown == (kQuarters[row][column] & 0xFFFFFF)) continue;
            std::ostringstream text;
            text << " " << at.x << "," << at.y << ": " << std::hex << shown;
            wrong += text.str();
          }
        }
      return wrong.empty();
    };
    EXPECT_TRUE(PumpUntil(showsPicture)) << "the slot shows" << wrong;
  }
}

TEST_F(X11Desktop, TheWorkAreaIsTheOneTheDesktopPublishesWithoutTheProgramsOwnBar) {
  const long area[4] = {0, 24, kScreenWidth, kScreenHeight - 24};
  XChangeProperty(client_, DefaultRootWindow(client_), XInternAtom(client_, "_NET_WORKAREA", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
  ASSERT_TRUE(PumpUntil([&] { return Same(WorkArea(), RECT{0, 24, kScreenWidth, kScreenHeight}); }));
  ASSERT_TRUE(wshell::ShowTaskbar());
  EXPECT_TRUE(Same(WorkArea(), RECT{0, 24, kScreenWidth, kScreenHeight - wshell::kTaskbarThickness}));
}

TEST_F(X11Desktop, WithoutACompositorPixelsShowOpaqueInTheirOwnColourOrShowWhatLiesBelow) {
  const Window root = DefaultRootWindow(client_);
  XSetWindowBackground(client_, root, kWhite);
  XClearWindow(client_, root);
  constexpr std::uint32_t kStraight = 0x3366CC;
  HWND w = CreateWindowExW(WS_EX_LAYERED, u"Recording", u"Edges", WS_POPUP, 100, 100, 40, 20, nullptr, nullptr, nullptr,
                           nullptr);
  made_.push_back(w);
  std::vector<std::uint32_t> pixels(40 * 20, 0xFF000000u | kStraight);
  pixels[0] = Premultiplied(kStraight, 0xC0);  // an anti-aliased edge, mostly covered
  pixels[1] = Premultiplied(kStraight, 0x40);  // one barely covered
  wwin::SetLayeredContent(w, nullptr, 40, 20, pixels, 128);  // the window's own transparency: half
  ShowWindow(w, SW_SHOWNA);
  // Once its content shows (not darkened by the transparency it cannot show):
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable && ScreenPixel(120, 110) == kStraight; }))
      << std::hex << ScreenPixel(120, 110);
  EXPECT_TRUE(Near(ScreenPixel(100, 100), kStraight)) << std::hex << ScreenPixel(100, 100);
  EXPECT_EQ(ScreenPixel(101, 100), kWhite);
}

// The straight colour `rgb` at `alpha` over `below`, as a compositing manager blends it.
unsigned long Over(std::uint32_t rgb, unsigned alpha, unsigned long below) {
  unsigned long out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned long blended = (((rgb >> shift) & 0xFF) * alpha + ((below >> shift) & 0xFF) * (255 - alpha) + 127) / 255;
    out |= blended << shift;
  }
  return out;
}

bool Composed() {
  BOOL composed = FALSE;
  return DwmIsCompositionEnabled(&composed) == S_OK && composed != FALSE;
}

// A compositing manager that starts and ends while the program runs: every window shows the other way
// at once, both ways (blended with its own transparency, or opaque and cut to its shape: the corners
// show what lies below), the layer hears of each change, and a window shown after the end has no black
// corners either.
TEST_F(X11Desktop, ACompositorThatStartsOrEndsWhileTheProgramRunsChangesHowEveryWindowShows) {
  const Window root = DefaultRootWindow(client_);
  XSetWindowBackground(client_, root, kWhite);
  XClearWindow(client_, root);
  constexpr unsigned kHalf = 128;
  const unsigned long straight = kOpaque & 0xFFFFFF;
  HWND w = CreateWindowExW(WS_EX_LAYERED, u"Recording", u"Composed", WS_POPUP, 100, 100, kSide, kSide, nullptr, nullptr,
                           nullptr, nullptr);
  made_.push_back(w);
  wwin::SetLayeredContent(w, nullptr, kSide, kSide, Content(kSide, kSide), kHalf);
  ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  const POINT middle{100 + kSide / 2, 100 + kSide / 2};
  EXPECT_FALSE(Composed());
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(middle.x, middle.y) == straight; }));
  EXPECT_EQ(ScreenPixel(100, 100), kWhite);

  // The compositing manager paints the desktop's background its own way: the blend is over that.
  std::string error;
  ASSERT_TRUE(compositor_.Start(display_, &error)) << error;
  const auto below = [&] { return ScreenPixel(10, 10); };
  // The layer hears of it (posted to the window, which may show the new way before it takes that).
  const auto told = [&] { return !SeenOf(w, WM_DWMCOMPOSITIONCHANGED).empty(); };
  EXPECT_TRUE(PumpUntil([&] {
    return Composed() && told() && Near(ScreenPixel(middle.x, middle.y), Over(straight, kHalf, below()));
  })) << std::hex << ScreenPixel(middle.x, middle.y) << " over " << below();
  EXPECT_EQ(ScreenPixel(100, 100), below());

  g_seen.clear();
  compositor_.Stop();
  EXPECT_TRUE(PumpUntil([&] { return !Composed() && told() && ScreenPixel(middle.x, middle.y) == straight; }))
      << std::hex << ScreenPixel(middle.x, middle.y);
  EXPECT_EQ(ScreenPixel(100, 100), kWhite);
  HWND later = Make({300, 100, 300 + kSide, 100 + kSide}, u"Later");
  ASSERT_TRUE(PumpUntil([&] { return MapState(later) == IsViewable && ScreenPixel(300 + kSide / 2, 130) == straight; }));
  EXPECT_EQ(ScreenPixel(300, 100), kWhite);
}

TEST_F(X11Desktop, AWindowShowsOnlyOnceTheMessagesThatChangeItAreHandled) {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = &PaintingProc;
  cls.lpszClassName = u"Painting";
  ASSERT_NE(RegisterClassExW(&cls), 0);
  HWND w = CreateWindowExW(WS_EX_LAYERED, u"Painting", u"Painting", WS_POPUP, 100, 100, kSide, kSide, nullptr, nullptr,
                           nullptr, nullptr);
  made_.push_back(w);
  SendMessageW(w, kRepaint, 0xFF808080, 0);
  ShowWindow(w, SW_SHOWNA);
  ASSERT_TRUE(PumpUntil([&] { return MapState(w) == IsViewable; }));
  const unsigned long frames = presenter_->FramesOf(w);
  for (const std::uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) PostMessageW(w, kRepaint, colour, 0);
  Pump();
  EXPECT_EQ(presenter_->FramesOf(w), frames + 1);
  EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(100 + kSide / 2, 100 + kSide / 2) == 0x0000FF; }));
}

TEST_F(X11Desktop, TheEventThreadSleepsWithoutATimeOutAndStillHearsTheServer) {
  HWND w = Make({100, 100, 300, 200}, u"Idle");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  EXPECT_TRUE(PumpUntil([&] { return presenter_->SleepsWithoutTimeout(); }));
  ASSERT_TRUE(FakeKeysym(client_, XK_q));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"q"; }));
}

}  // namespace
