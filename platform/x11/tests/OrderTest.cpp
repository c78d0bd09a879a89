// Input in the order the user made it, however late the program takes it: keys typed right after a
// click reach the field the click chose, in the same window or in another, while the program's thread
// is busy; also when a window manager's grab holds the click until after the keys reached the program
// (a manager that focuses on a click does), with a second click and its key made while the grab still
// holds the first (the pointer moving on before the grab lets go), and with the focus at PointerRoot; with and without an input-method server taking
// the keys. Of two clicks in two windows taken together, the last one's window keeps the focus. A press
// is judged where it was made (outside, then a move back at once; on the icon's tip), and the input
// after a press another client holds waits until that client lets the pointer go, at most for the
// patience.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <vector>

#include "Fixture.h"
#include "InputMethodServer.h"
#include "state.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/keysym.h>

namespace {

using namespace x11test;

// A window with two text fields side by side, as a skinned window's controls are (one X window): a
// press chooses the field under it, and typed characters go to the chosen one.
struct Fields {
  int chosen = 0;
  std::array<std::u16string, 2> text;
};
std::map<HWND, Fields> g_fields;

LRESULT FieldsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    RECT r{};
    GetWindowRect(window, &r);
    g_fields[window].chosen = GET_X_LPARAM(lParam) < (r.right - r.left) / 2 ? 0 : 1;
  }
  if (message == WM_CHAR) g_fields[window].text[static_cast<size_t>(g_fields[window].chosen)] += static_cast<char16_t>(wParam);
  return RecordingProc(window, message, wParam, lParam);
}

constexpr RECT kFirst{50, 50, 350, 150};
constexpr RECT kSecond{450, 50, 750, 150};

POINT FieldCentre(const RECT& r, int field) {
  const int width = r.right - r.left;
  return POINT{r.left + width / 4 + field * width / 2, (r.top + r.bottom) / 2};
}

class X11InputOrder : public X11Desktop {
 protected:
  // Whether the top-level X window `upper` is stacked above `lower`.
  bool StackedAbove(Window upper, Window lower) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(client_, DefaultRootWindow(client_), &root, &parent, &children, &count) == 0) return false;
    const std::vector<Window> order(children, children + count);
    XFree(children);
    const auto up = std::find(order.begin(), order.end(), upper), low = std::find(order.begin(), order.end(), lower);
    return up != order.end() && low != order.end() && up > low;
  }
  HWND MakeFields(const RECT& r, const char16_t* title) {
    HWND w = Make(r, title);
    SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldsProc));
    return w;
  }
  void Click(POINT at) { FakeClick(client_, at.x, at.y); }
  // Waits until the windows made take keys as the fixture types them.
  virtual void AwaitKeys() {}
  void TypeRightAfterClicks();
};

void X11InputOrder::TypeRightAfterClicks() {
  struct Case {
    const char* name;
    bool pointerRoot;  // the focus given to no window: keys go to the window under the pointer
    bool otherWindow;  // the click chooses a field of the other window, else the other field of the first
    bool held;         // a client's grab holds the click until the keys reached the program
    // While the grab still holds that click, a second click (back on the first field) and a key after it
    // are made, and the pointer moves on: the server holds the pointer's events meanwhile (and gives
    // them with the place the pointer has when it lets them go), the keys it does not.
    bool clickedBack = false;
  };
  const Case cases[] = {
      {"another window", false, true, false},
      {"the same window", false, false, false},
      {"another window, the click held", false, true, true},
      {"the same window, the click held", false, false, true},
      {"another window, the click held, a click back while it is held", false, true, true, true},
      {"the same window, the click held, a click back while it is held", false, false, true, true},
      {"PointerRoot, another window", true, true, false},
      {"PointerRoot, the same window", true, false, false},
      {"PointerRoot, another window, the click held", true, true, true},
      {"PointerRoot, the same window, the click held", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_fields.clear();
    const size_t seenBefore = g_seen.size();
    FakeMove(client_, kScreenWidth - 1, kScreenHeight - 1);  // where no window of ours will be
    HWND first = MakeFields(kFirst, u"First");
    HWND second = MakeFields(kSecond, u"Second");
    ASSERT_TRUE(PumpUntil([&] { return MapState(first) == IsViewable && MapState(second) == IsViewable; }));
    ASSERT_NO_FATAL_FAILURE(AwaitKeys());
    if (c.pointerRoot) {
      XSetInputFocus(client_, PointerRoot, RevertToPointerRoot, CurrentTime);
      FakeMove(client_, FieldCentre(kFirst, 0).x, FieldCentre(kFirst, 0).y);
      ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
    } else {
      SetForegroundWindow(first);
      ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(first); }));
    }
    Click(FieldCentre(kFirst, 0));
    ASSERT_TRUE(FakeKeysym(client_, XK_a));
    ASSERT_TRUE(PumpUntil([&] { return g_fields[first].text[0] == u"a"; }));

    HWND target = c.otherWindow ? second : first;
    const RECT& place = c.otherWindow ? kSecond : kFirst;
    const int field = c.otherWindow ? 0 : 1;
    if (c.held) {
      for (HWND grabbed : {first, second})
        XGrabButton(client_, AnyButton, AnyModifier, XOf(grabbed), False, ButtonPressMask, GrabModeSync,
                    GrabModeAsync, None, None);
      XSync(client_, False);
    }
    Click(FieldCentre(place, field));
    ASSERT_TRUE(FakeKeysym(client_, XK_x));
    if (c.clickedBack) {
      Click(FieldCentre(kFirst, 0));
      ASSERT_TRUE(FakeKeysym(client_, XK_y));
      FakeMove(client_, FieldCentre(kSecond, 1).x, FieldCentre(kSecond, 1).y);
    }
    if (c.held) {  // the keys reached the program; then each click goes on to its window
      for (int click = 0; click < (c.clickedBack ? 2 : 1); ++click) {
        XSync(client_, False);
        XAllowEvents(client_, ReplayPointer, CurrentTime);
      }
      for (HWND grabbed : {first, second}) XUngrabButton(client_, AnyButton, AnyModifier, XOf(grabbed));
    }
    ASSERT_TRUE(Queued(c.clickedBack ? 2 : 1));
    std::u16string& chosen = g_fields[target].text[static_cast<size_t>(field)];
    std::u16string& before = g_fields[first].text[0];
    const std::u16string back = c.clickedBack ? u"ay" : u"a";
    EXPECT_TRUE(PumpUntil([&] { return chosen == u"x" && before == back; }))
        << wtext::ToUtf8(chosen) << " " << wtext::ToUtf8(before);
    EXPECT_TRUE(g_fields[second].text[1].empty()) << wtext::ToUtf8(g_fields[second].text[1]);
    // The case ends once the program took every click's release, so that none of them comes late into
    // the next case's windows, made where these were.
    const auto releases = [&] {
      return std::count_if(g_seen.begin() + static_cast<std::ptrdiff_t>(seenBefore), g_seen.end(),
                           [](const Seen& s) { return s.message == WM_LBUTTONUP; });
    };
    const long clicks = c.clickedBack ? 3 : 2;
    EXPECT_TRUE(PumpUntil([&] { return releases() >= clicks; })) << releases() << " releases";
    EXPECT_EQ(releases(), clicks);
    // Each click whole before the next one (a release made before the second press comes before it).
    UINT last = WM_LBUTTONUP;
    for (size_t i = seenBefore; i < g_seen.size(); ++i) {
      const UINT m = g_seen[i].message;
      if (m != WM_LBUTTONDOWN && m != WM_LBUTTONUP) continue;
      EXPECT_NE(m, last) << "button messages out of order at " << i;
      last = m;
    }
    DestroyWindow(first);
    DestroyWindow(second);
    Pump();
  }
}

TEST_F(X11InputOrder, KeysTypedRightAfterAClickReachTheFieldItChoseHoweverLateTheProgramTakesThem) {
  TypeRightAfterClicks();
}

// Clicks in one window and then in another, taken together before the server told of the focus the
// first click gave (the server busy with another client meanwhile): the second window keeps the focus,
// and the keys typed after reach it.
TEST_F(X11InputOrder, OfTwoClicksTakenTogetherTheLastOnesWindowKeepsTheFocus) {
  HWND first = MakeFields(kFirst, u"First");
  HWND second = MakeFields(kSecond, u"Second");
  ASSERT_TRUE(PumpUntil([&] { return MapState(first) == IsViewable && MapState(second) == IsViewable; }));
  SetForegroundWindow(first);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(first); }));
  Click(FieldCentre(kSecond, 0));
  Click(FieldCentre(kFirst, 0));
  ASSERT_TRUE(Queued(2, WM_LBUTTONUP));
  XGrabServer(client_);
  XSync(client_, False);
  Pump();
  XUngrabServer(client_);
  EXPECT_TRUE(PumpUntil([&] { return Focus() == XOf(first) && GetForegroundWindow() == first; }))
      << Focus() << " " << GetForegroundWindow();
  ASSERT_TRUE(FakeKeysym(client_, XK_z));
  EXPECT_TRUE(PumpUntil([&] { return g_fields[first].text[0] == u"z"; })) << wtext::ToUtf8(g_fields[first].text[0]);
  EXPECT_TRUE(g_fields[second].text[0].empty());
}

// A press made outside the program's windows and a move back onto a window right after it, both made
// while the program's event thread waits for the server (which serves another client meanwhile): the
// press is judged where it was made. The popup of ours that had the focus closes, no input waits for
// the press, and a key typed after it reaches the window the popup was opened over.
TEST_F(X11InputOrder, APressOutsideFollowedAtOnceByAMoveBackIsOneOutside) {
  HWND w = Make(kFirst, u"Window");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  HWND popup = MakePopup({50, 200, 150, 300}, w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(popup); }));
  const POINT on = FieldCentre(kFirst, 0);
  FakeMove(client_, on.x, on.y);
  ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_MOUSEMOVE).empty(); }));
  const unsigned long awaited = presenter_->PressesAwaited();
  XGrabServer(client_);
  FakeClick(client_, kScreenWidth - 100, kScreenHeight - 100);  // nothing of ours there
  FakeMove(client_, on.x, on.y);
  XUngrabServer(client_);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(popup) && Focus() == XOf(w) && GetForegroundWindow() == w; }))
      << Focus();
  ASSERT_TRUE(FakeKeysym(client_, XK_q));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"q"; })) << wtext::ToUtf8(Typed(w));
  EXPECT_TRUE(Typed(popup).empty());
  EXPECT_EQ(presenter_->PressesAwaited(), awaited);
}

// A press on the notification icon's tip, which takes no presses, is one outside the program's windows:
// no input waits for it, also where a window of ours lies under the tip (the pointer in it once the
// tip, which the press's move off the icon hides, is gone).
TEST_F(X11InputOrder, APressOnTheIconsTipHoldsNoInput) {
  ASSERT_TRUE(wshell::ShowTaskbar());
  HWND w = Make(kFirst, u"Window");
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = w;
  data.uID = 7;
  data.uFlags = NIF_TIP;
  const std::u16string tip = u"Lumet volume";
  std::copy(tip.begin(), tip.end(), data.szTip);
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w) && wshell::Icons().size() == 1; }));
  const RECT icon = wshell::Icons()[0].rect;
  FakeMove(client_, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return presenter_->TipWindow() != 0; }));
  XWindowAttributes a{};
  ASSERT_NE(XGetWindowAttributes(client_, presenter_->TipWindow(), &a), 0);
  constexpr int kAround = 20;
  SetWindowPos(w, nullptr, a.x - kAround, a.y - kAround, a.width + 2 * kAround, a.height + 2 * kAround,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes under{};
    return XGetWindowAttributes(client_, XOf(w), &under) != 0 && under.width == a.width + 2 * kAround;
  }));
  ASSERT_NE(presenter_->TipWindow(), 0u);
  ASSERT_TRUE(StackedAbove(presenter_->TipWindow(), XOf(w)));
  const unsigned long awaited = presenter_->PressesAwaited();
  XGrabServer(client_);  // the tip stays while the press is made on it
  FakeClick(client_, a.x + a.width / 2, a.y + a.height / 2);
  XUngrabServer(client_);
  ASSERT_TRUE(FakeKeysym(client_, XK_q));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"q"; })) << wtext::ToUtf8(Typed(w));
  EXPECT_EQ(presenter_->PressesAwaited(), awaited);
  data.uFlags = 0;
  Shell_NotifyIconW(NIM_DELETE, &data);
}

// A press on a window of ours that another client keeps for itself (a window manager's drag): the input
// after it waits until that client lets the pointer go (the drag ends), not for the patience, and comes
// then in order, the press not among it.
TEST_F(X11InputOrder, InputAfterAPressAnotherClientKeepsWaitsUntilItLetsThePointerGo) {
  g_fields.clear();
  HWND w = MakeFields(kFirst, u"Window");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  Click(FieldCentre(kFirst, 0));
  ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_LBUTTONUP).empty(); }));
  const unsigned long awaited = presenter_->PressesAwaited(), givenUp = presenter_->PressWaitsGivenUp();
  XGrabButton(client_, Button1, AnyModifier, XOf(w), False, ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
              GrabModeAsync, None, None);
  XSync(client_, False);
  const POINT kept = FieldCentre(kFirst, 1);
  FakeMove(client_, kept.x, kept.y);
  FakeButton(client_, Button1, true);
  ASSERT_TRUE(FakeKeysym(client_, XK_x));
  FakeButton(client_, Button1, false);
  XUngrabButton(client_, Button1, AnyModifier, XOf(w));
  EXPECT_TRUE(PumpUntil([&] { return g_fields[w].text[0] == u"x"; })) << wtext::ToUtf8(g_fields[w].text[0]);
  EXPECT_TRUE(g_fields[w].text[1].empty());
  EXPECT_EQ(presenter_->PressesAwaited(), awaited + 1);
  EXPECT_EQ(presenter_->PressWaitsGivenUp(), givenUp);
}

// A press on a window of ours that another client holds and never lets go: the input after it waits the
// patience, no longer (and, as its wait began once the press was made, no less). Its release, made later elsewhere and kept by that client too, is not taken
// for the release of the next click: that one comes where it was made.
TEST_F(X11InputOrder, InputAfterAPressNoOneLetsGoGoesOnAfterThePatience) {
  HWND w = Make(kFirst, u"Window");
  SetForegroundWindow(w);
  ASSERT_TRUE(PumpUntil([&] { return Focus() == XOf(w); }));
  const unsigned long givenUp = presenter_->PressWaitsGivenUp();
  XGrabButton(client_, Button1, AnyModifier, XOf(w), False, ButtonPressMask, GrabModeSync, GrabModeAsync, None, None);
  XSync(client_, False);
  const POINT on = FieldCentre(kFirst, 0);
  FakeMove(client_, on.x, on.y);
  const auto pressed = std::chrono::steady_clock::now();
  FakeButton(client_, Button1, true);
  ASSERT_TRUE(FakeKeysym(client_, XK_x));
  EXPECT_TRUE(PumpUntil([&] { return Typed(w) == u"x"; })) << wtext::ToUtf8(Typed(w));
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, wx11::kPressPatience);
  EXPECT_EQ(presenter_->PressWaitsGivenUp(), givenUp + 1);
  XAllowEvents(client_, AsyncPointer, CurrentTime);
  const POINT dragEnd = FieldCentre(kFirst, 1);
  FakeMove(client_, dragEnd.x, dragEnd.y);
  FakeButton(client_, Button1, false);
  XUngrabButton(client_, Button1, AnyModifier, XOf(w));
  XSync(client_, False);
  Click(on);
  ASSERT_TRUE(PumpUntil([&] { return !SeenOf(w, WM_LBUTTONUP).empty(); }));
  ASSERT_EQ(SeenOf(w, WM_LBUTTONDOWN).size(), 1u);
  EXPECT_EQ(SeenOf(w, WM_LBUTTONUP)[0].lParam, SeenOf(w, WM_LBUTTONDOWN)[0].lParam);
}

// The same with uim-xim taking every key (its method off: it gives them back).
class X11InputOrderThroughAServer : public X11InputOrder {
 protected:
  void StartDesktop() override {
    ASSERT_NO_FATAL_FAILURE(X11InputOrder::StartDesktop());
    setenv("XMODIFIERS", InputMethodServer::kModifiers, 1);
    std::string error;
    ASSERT_TRUE(method_.Start(display_, &error)) << error;
  }
  void TearDown() override {
    method_.Stop();
    X11InputOrder::TearDown();
    unsetenv("XMODIFIERS");
  }
  void AwaitKeys() override { ASSERT_TRUE(PumpUntil([&] { return presenter_->UsesChosenInputMethod(); })); }

  InputMethodServer method_;
};

TEST_F(X11InputOrderThroughAServer, KeysTypedRightAfterAClickReachTheFieldItChoseHoweverLateTheProgramTakesThem) {
  TypeRightAfterClicks();
}

}  // namespace
