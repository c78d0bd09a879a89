#pragma once
// The presenter's tests share this: a private X server with the presenter on it (a system tray started
// first when a test asks; a suite may share one server and window manager among its tests), windows
// of a recording class, a pump that waits for what the server delivers, and what a desktop reads of
// the X windows.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Compositor.h"
#include "TrayManager.h"
#include "WindowManager.h"
#include "Xvfb.h"
#include "win32/desktop.h"
#include "win32/shell.h"
#include "win32/text.h"
#include "win32/window.h"
#include "x11/presenter.h"

// Last: Xlib defines names (Status, None, ...) that the other layers use.
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "XEvents.h"
#include "XTestInput.h"

namespace x11test {

constexpr int kScreenWidth = 1024, kScreenHeight = 600;
constexpr auto kPatience = std::chrono::seconds(30);  // a bound for a loaded machine, not a timing
constexpr std::uint32_t kOpaque = 0xFF336699;
constexpr int kCorner = 6;  // transparent square at each corner of a window's content

struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
inline std::vector<Seen> g_seen;

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({window, message, wParam, lParam});
  return DefWindowProcW(window, message, wParam, lParam);
}

// A popup of the program's (a menu, a drop list, the notification icon's popup) hides when it loses
// the activation, as those do.
inline LRESULT AutoHidingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) ShowWindow(window, SW_HIDE);
  return RecordingProc(window, message, wParam, lParam);
}

// A popup that hides when it loses the keyboard focus, as a combo box's drop list does.
inline LRESULT FocusLosingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KILLFOCUS) ShowWindow(window, SW_HIDE);
  return RecordingProc(window, message, wParam, lParam);
}

// Opaque content with a transparent square at each corner.
inline std::vector<std::uint32_t> Content(int width, int height, std::uint32_t colour = kOpaque) {
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, colour);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x < kCorner || x >= width - kCorner) && (y < kCorner || y >= height - kCorner))
        pixels[static_cast<size_t>(y) * width + x] = 0;
  return pixels;
}

// The window layer's work area.
inline RECT WorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

inline bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// What the desktop runs before the presenter opens.
struct DesktopOptions {
  bool tray = false;
  // The test's client owns the window manager's selection and plays its part itself (its WM_STATE).
  bool playsWindowManager = false;
  // How the server takes the program's shared memory (a remote display offers none, or refuses it).
  SharedMemory sharedMemory = SharedMemory::Taken;
};
// The test tray: at the screen's top right, slots of this size.
constexpr int kTraySlot = 32;
constexpr int kTraySlots = 4;
constexpr int kTrayLeft = kScreenWidth - kTraySlot * kTraySlots;

class X11Desktop : public testing::Test {
 protected:
  virtual DesktopOptions Options() const { return {}; }

  // The test's desktop: a server of its own, with what Options() asks for (`display_` names it). A
  // suite whose tests share one desktop gives that instead.
  virtual void StartDesktop() {
    std::string error;
    ASSERT_TRUE(server_.Start(kScreenWidth, kScreenHeight, &error, Options().sharedMemory)) << error;
    display_ = server_.Display();
    if (Options().tray) {
      ASSERT_TRUE(StartTray(&error)) << error;
    }
  }

  void SetUp() override {
    g_seen.clear();
    ASSERT_NO_FATAL_FAILURE(StartDesktop());
    client_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(client_, nullptr);
    ASSERT_TRUE(HasTestInput(client_));
    if (Options().playsWindowManager) {
      const std::string selection = "WM_S" + std::to_string(DefaultScreen(client_));
      const Window owner = XCreateSimpleWindow(client_, DefaultRootWindow(client_), 0, 0, 1, 1, 0, 0, 0);
      XSetSelectionOwner(client_, XInternAtom(client_, selection.c_str(), False), owner, CurrentTime);
      XSync(client_, False);
    }
    presenter_ = wx11::Presenter::Open(display_.c_str());
    ASSERT_NE(presenter_, nullptr);
    wwin::SetPresenter(presenter_.get());
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof cls;
    cls.lpfnWndProc = &RecordingProc;
    cls.lpszClassName = u"Recording";
    ASSERT_NE(RegisterClassExW(&cls), 0);
  }
  void TearDown() override {
    ClosePresenter();
    compositor_.Stop();
    tray_.Stop();
    windowManager_.Stop();
    if (client_ != nullptr) XCloseDisplay(client_);
    server_.Stop();
  }

  // The windows made go, then the presenter closes.
  void ClosePresenter() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    wshell::HideTaskbar();
    Pump();
    wwin::SetPresenter(nullptr);
    presenter_.reset();
  }

  bool StartTray(std::string* error) { return tray_.Start(display_, kTrayLeft, 0, kTraySlot, kTraySlots, error); }

  // A shown layered window with content whose corners are transparent.
  HWND Make(RECT r, const char16_t* title, HWND owner = nullptr, DWORD exStyle = 0) {
    HWND w = CreateWindowExW(WS_EX_LAYERED | exStyle, u"Recording", title, WS_POPUP, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, owner, nullptr, nullptr, nullptr);
    made_.push_back(w);
    const int width = r.right - r.left, height = r.bottom - r.top;
    wwin::SetLayeredContent(w, nullptr, width, height, Content(width, height), 255);
    ShowWindow(w, SW_SHOWNA);
    return w;
  }

  // A popup of `owner` (an owned tool window, which no window manager keeps) shown as the active window:
  // it hides when it loses the activation (or, with FocusLosingProc, the keyboard focus).
  HWND MakePopup(RECT r, HWND owner, WNDPROC proc = &AutoHidingProc) {
    HWND popup = Make(r, u"Popup", owner, WS_EX_TOOLWINDOW);
    SetWindowLongPtrW(popup, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    SetForegroundWindow(popup);
    return popup;
  }

  // Retrieves and dispatches everything queued; the queue found empty, the presenter shows what changed.
  void Pump(HWND dialog = nullptr) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (dialog != nullptr && IsDialogMessageW(dialog, &m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }

  // Pumps until the condition holds (the presenter's thread injects what the server delivers).
  bool PumpUntil(const std::function<bool()>& done, HWND dialog = nullptr) { return PumpWithin(kPatience, done, dialog); }
  // The same within `bound`, a time the behaviour under test sets itself.
  bool PumpWithin(std::chrono::steady_clock::duration bound, const std::function<bool()>& done, HWND dialog = nullptr) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
      XSync(client_, False);
      Pump(dialog);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Waits, without taking any input, until the layer holds the input the server delivered up to the
  // last key's release (`count` of them, or of another input message): the program's thread is busy
  // meanwhile.
  bool Queued(long count = 1, UINT message = WM_KEYUP) {
    XSync(client_, False);
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (wwin::InputWaiting(message) < count) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  Window XOf(HWND w) { return presenter_->XWindowOf(w); }
  Window Focus() { return FocusedWindow(client_); }
  int MapState(Window x) {
    XWindowAttributes a{};
    return x != 0 && XGetWindowAttributes(client_, x, &a) != 0 ? a.map_state : IsUnmapped;
  }
  int MapState(HWND w) { return MapState(XOf(w)); }
  // Where the server has the X window's top-left corner on the screen.
  POINT ScreenPlace(Window x) {
    Window child = 0;
    int left = 0, top = 0;
    XTranslateCoordinates(client_, x, DefaultRootWindow(client_), 0, 0, &left, &top, &child);
    return POINT{left, top};
  }
  // The screen's pixel at a point (0xRRGGBB).
  unsigned long ScreenPixel(int x, int y) {
    XImage* image = XGetImage(client_, DefaultRootWindow(client_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
  }
  std::string Text(Window w, const char* property) {
    XTextProperty text{};
    if (XGetTextProperty(client_, w, &text, XInternAtom(client_, property, False)) == 0) return "";
    std::string value(reinterpret_cast<const char*>(text.value), text.nitems);
    XFree(text.value);
    return value;
  }
  Atom AtomOf(Window w, const char* property) {
    const std::vector<long> items = Items(w, property, AnyPropertyType, 1);
    return items.size() == 1 ? static_cast<Atom>(items[0]) : 0;
  }
  // The first `count` 32-bit items of a window's property of that type.
  std::vector<long> Items(Window w, const char* property, Atom type, long count) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(client_, w, XInternAtom(client_, property, False), 0, count, False, type, &actual, &format,
                           &items, &after, &data) == Success && data != nullptr && format == 32)
      values.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + items);
    if (data != nullptr) XFree(data);
    return values;
  }
  // The state a window manager gave the window's X window (WM_STATE: NormalState, IconicState), -1
  // without one.
  long WindowState(HWND w) {
    const std::vector<long> items = Items(XOf(w), "WM_STATE", XInternAtom(client_, "WM_STATE", False), 1);
    return items.empty() ? -1 : items[0];
  }
  // A taskbar's command to activate an X window (restoring it when it is iconified).
  void Activate(Window x) { AskWindowManagerToActivate(client_, x); }
  std::vector<Seen> SeenOf(HWND w, UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
      if (s.window == w && s.message == message) out.push_back(s);
    return out;
  }
  std::u16string Typed(HWND w) {
    std::u16string text;
    for (const Seen& s : SeenOf(w, WM_CHAR)) text += static_cast<char16_t>(s.wParam);
    return text;
  }
  // What every window was typed, in the order typed.
  std::u16string TypedAnywhere() {
    std::u16string text;
    for (const Seen& s : g_seen)
      if (s.message == WM_CHAR) text += static_cast<char16_t>(s.wParam);
    return text;
  }
  std::vector<WPARAM> Pressed(HWND w) {
    std::vector<WPARAM> keys;
    for (const Seen& s : SeenOf(w, WM_KEYDOWN)) keys.push_back(s.wParam);
    return keys;
  }
  // Whether `upper` lies above `lower` in the server's stacking (both children of the root).
  bool LiesAbove(Window upper, Window lower) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(client_, DefaultRootWindow(client_), &root, &parent, &children, &count) == 0) return false;
    int upperAt = -1, lowerAt = -1;
    for (unsigned i = 0; i < count; ++i) {
      if (children[i] == upper) upperAt = static_cast<int>(i);
      if (children[i] == lower) lowerAt = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
  }
  // Another program's window, shown (and managed where a window manager runs), that can take the focus.
  Window OtherProgram(RECT r) {
    const auto width = static_cast<unsigned>(r.right - r.left), height = static_cast<unsigned>(r.bottom - r.top);
    const Window root = DefaultRootWindow(client_);
    const Window w = XCreateSimpleWindow(client_, root, r.left, r.top, width, height, 0, 0, 0xFFFFFF);
    XMapWindow(client_, w);
    XSync(client_, False);
    return w;
  }
  // Waits until the server has taken every request the presenter made so far: a caption the window is
  // given now reaches the server through the same connection, after them.
  bool PresenterCaughtUp(HWND w) {
    const std::string token = "caught up " + std::to_string(++catchUps_);
    SetWindowTextW(w, wtext::FromUtf8(token).c_str());
    return PumpUntil([&] { return Text(XOf(w), "_NET_WM_NAME") == token; });
  }

  XvfbServer server_;
  std::string display_;  // the display the test runs on
  WindowManagerProcess windowManager_;
  CompositorProcess compositor_;
  TrayManager tray_;
  Display* client_ = nullptr;
  std::unique_ptr<wx11::Presenter> presenter_;
  std::vector<HWND> made_;
  int catchUps_ = 0;
};

}  // namespace x11test
