// The simulated taskbar with its notification icons, application desktop toolbars and the system
// broadcasts.

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <optional>

#include "desktop_internal.h"
#include "handles.h"
#include "shell_internal.h"
#include "win32/desktop.h"
#include "win32/icon.h"

namespace {

constexpr const char16_t* kTaskbarClass = u"Shell_TrayWnd";
constexpr int kAreaPadding = wshell::kNotificationAreaPadding;
constexpr int kMaxIcons = wshell::kMaxNotifyIcons;
constexpr int kAreaLength = wshell::kNotificationAreaLength;
constexpr std::size_t kTipOffset = offsetof(NOTIFYICONDATAW, szTip);
// The size up to the end of the tip text. Callers with a shorter form of the structure are
// accepted, as no field behind the tip is read.
constexpr std::size_t kMinimumDataSize = kTipOffset + sizeof(NOTIFYICONDATAW::szTip);
// The colours hold alpha in the top byte; 0xFF makes them opaque.
constexpr std::uint32_t kBarColour = 0xFF1F2933;
constexpr std::uint32_t kBorderColour = 0xFF3E4C59;
constexpr std::uint32_t kAreaColour = 0xFF2A3642;

// An icon is known by its window and id together. A callback of 0 means that it gets no mouse
// messages. The scaled image is for drawing on the bar, while the picture is what Icons reports.
struct TrayIcon {
  HWND window;
  UINT id;
  UINT callback = 0;
  wicon::Image image;  // at kIconSize
  wicon::Image picture;  // as given
  std::u16string tip;
  RECT hosted{};  // where the icon host shows it
};

// State of the one taskbar, guarded by its lock. The four window handles are null while no bar
// exists. While a host is set, it shows the icons and the bar is not drawn.
struct Shell {
  std::mutex lock;
  HWND taskbar = nullptr;
  HWND notify = nullptr;
  HWND pager = nullptr;
  HWND toolbar = nullptr;
  int edge = wshell::kBottom;
  RECT bar{};
  RECT area{};  // the notification area, screen coordinates
  std::vector<TrayIcon> icons;
  std::vector<wshell::AppBar> appBars;
  std::vector<std::string> appBarCalls;
  wshell::IconHost* host = nullptr;
  std::optional<RECT> desktopArea;  // the desktop's work area, once it gave one
};

Shell& TheShell() {
  static auto* shell = new Shell();
  return *shell;
}

bool Horizontal(int edge) { return edge == wshell::kTop || edge == wshell::kBottom; }

// With a thickness of 40 on a screen 1000 wide, the right edge gives a bar from x = 960 to 1000
// over the full height. An edge that is none of the three named counts as the bottom.
RECT BarRect(int edge, int width, int height) {
  const int t = wshell::kTaskbarThickness;
  switch (edge) {
    case wshell::kLeft: return RECT{0, 0, t, height};
    case wshell::kTop: return RECT{0, 0, width, t};
    case wshell::kRight: return RECT{width - t, 0, width, height};
    default: return RECT{0, height - t, width, height};
  }
}

// The counterpart of BarRect: the screen without the strip that the bar covers on the same edge.
RECT WorkArea(int edge, int width, int height) {
  const int t = wshell::kTaskbarThickness;
  switch (edge) {
    case wshell::kLeft: return RECT{t, 0, width, height};
    case wshell::kTop: return RECT{0, t, width, height};
    case wshell::kRight: return RECT{0, 0, width - t, height};
    default: return RECT{0, 0, width, height - t};
  }
}

// The notification area at the far end of the bar.
RECT AreaRect(int edge, const RECT& bar) {
  if (Horizontal(edge)) return RECT{bar.right - kAreaLength, bar.top, bar.right, bar.bottom};
  return RECT{bar.left, bar.bottom - kAreaLength, bar.right, bar.bottom};
}

// Lock held. The button of the icon at `index` (where the host shows it), in screen coordinates.
RECT ButtonRect(const Shell& s, size_t index) {
  // The host's rectangle stays empty until PlaceHostedIcon has been called for the icon.
  if (s.host != nullptr) return s.icons[index].hosted;
  const int size = wshell::kIconButtonSize;
  // Icons stand in a row along the bar in list order: the third one starts two button sizes behind
  // the padding. Across the bar they are centred.
  const int offset = kAreaPadding + static_cast<int>(index) * size;
  if (Horizontal(s.edge)) {
    const int top = (s.area.top + s.area.bottom - size) / 2;
    return RECT{s.area.left + offset, top, s.area.left + offset + size, top + size};
  }
  const int left = (s.area.left + s.area.right - size) / 2;
  return RECT{left, s.area.top + offset, left + size, s.area.top + offset + size};
}

// Lays one pixel over another with colours already multiplied by their alpha, so the top is added
// whole and the bottom is scaled by 255 - alpha. 0x40 with alpha 0x80 over 0x33 gives 64 + (51 *
// 127 + 127) / 255 = 64 + 25 = 89. The limit of 255 catches colours brighter than their alpha
// allows.
std::uint32_t Over(std::uint32_t top, std::uint32_t bottom) {
  const unsigned alpha = top >> 24;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const unsigned value = ((top >> shift) & 0xFF) + (((bottom >> shift) & 0xFF) * (255 - alpha) + 127) / 255;
    out |= std::min(255u, value) << shift;
  }
  return out;
}

// Does not clip: the rectangle has to lie within the picture. Its right and bottom ends are not
// filled.
void Fill(std::vector<std::uint32_t>* pixels, int width, const RECT& r, std::uint32_t colour) {
  for (int y = r.top; y < r.bottom; ++y)
    std::fill_n(pixels->begin() + static_cast<std::ptrdiff_t>(y) * width + r.left, r.right - r.left, colour);
}

// Lock held. The bar's picture: the bar, its border towards the screen, the area and the icons.
void Redraw(const Shell& s) {
  if (s.taskbar == nullptr || s.host != nullptr) return;
  const int width = s.bar.right - s.bar.left, height = s.bar.bottom - s.bar.top;
  std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, kBarColour);
  const RECT border = s.edge == wshell::kLeft    ? RECT{width - 1, 0, width, height}
                      : s.edge == wshell::kTop   ? RECT{0, height - 1, width, height}
                      : s.edge == wshell::kRight ? RECT{0, 0, 1, height}
                                                 : RECT{0, 0, width, 1};
  Fill(&pixels, width, border, kBorderColour);
  RECT area = s.area;
  // The area is kept in screen coordinates and the picture starts at the bar's corner, so the
  // bar's origin is taken off.
  OffsetRect(&area, -s.bar.left, -s.bar.top);
  // Negative amounts shrink the area by 4 pixels on both sides across the bar, so 40 becomes 32.
  InflateRect(&area, Horizontal(s.edge) ? 0 : -4, Horizontal(s.edge) ? -4 : 0);
  Fill(&pixels, width, area, kAreaColour);
  for (size_t i = 0; i < s.icons.size(); ++i) {
    const wicon::Image& image = s.icons[i].image;
    // An icon without an image keeps its place in the row and still answers the mouse.
    if (image.width == 0) continue;
    RECT button = ButtonRect(s, i);
    OffsetRect(&button, -s.bar.left, -s.bar.top);
    const int left = button.left + (wshell::kIconButtonSize - image.width) / 2;
    const int top = button.top + (wshell::kIconButtonSize - image.height) / 2;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        std::uint32_t& dst = pixels[static_cast<size_t>(top + y) * width + left + x];
        dst = Over(image.pixels[static_cast<size_t>(y) * image.width + x], dst);
      }
  }
  wwin::SetWindowContent(s.taskbar, width, height, std::move(pixels));
}

// The wheel message is left out: it carries screen coordinates, while TaskbarProc takes the
// position as relative to the bar.
bool IsMouse(UINT message) { return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL; }

// Passes mouse messages over an icon on to the window that added it. The icon's callback message
// carries the icon id in wParam and the mouse message in lParam, so a press on icon 7 arrives as
// (callback, 7, WM_LBUTTONDOWN).
LRESULT TaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsMouse(message)) return DefWindowProcW(window, message, wParam, lParam);
  HWND target = nullptr;
  UINT callback = 0, id = 0;
  {
    Shell& s = TheShell();
    std::lock_guard<std::mutex> guard(s.lock);
    // Client coordinates plus the bar's corner give screen coordinates, in which ButtonRect
    // answers.
    const POINT at{s.bar.left + GET_X_LPARAM(lParam), s.bar.top + GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < s.icons.size() && target == nullptr; ++i) {
      const RECT button = ButtonRect(s, i);
      if (!PtInRect(&button, at) || s.icons[i].callback == 0) continue;
      target = s.icons[i].window;
      callback = s.icons[i].callback;
      id = s.icons[i].id;
    }
  }
  // Posted and not sent, after the lock is released: the bar does not wait for the icon's owner.
  if (target != nullptr) PostMessageW(target, callback, id, static_cast<LPARAM>(message));
  return 0;
}

std::u16string TipOf(const NOTIFYICONDATAW& data) {
  // The search ends with the array, so a tip that fills it without a terminator is taken whole.
  const WCHAR* end = std::find(std::begin(data.szTip), std::end(data.szTip), u'\0');
  return std::u16string(std::begin(data.szTip), end);
}

// Lock held.
void Apply(TrayIcon* icon, const NOTIFYICONDATAW& data) {
  if (data.uFlags & NIF_MESSAGE) icon->callback = data.uCallbackMessage;
  if (data.uFlags & NIF_TIP) icon->tip = TipOf(data);
  wicon::Image image;
  if ((data.uFlags & NIF_ICON) && wicon::ImageOf(data.hIcon, &image)) {
    // The scaled copy has to be made first, since the next step moves the image away.
    icon->image = wicon::Scale(image, wshell::kIconSize, wshell::kIconSize);
    icon->picture = std::move(image);
  }
}

// Lock held. The layer's work area: the desktop's (or the layer's default), without the bar's edge
// while the bar shows.
RECT WorkAreaLocked(const Shell& s) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  // Before the desktop has given an area, the strip at the bottom is kept free even when no bar
  // shows or a host has taken over.
  if (!s.desktopArea) return WorkArea(s.taskbar != nullptr && s.host == nullptr ? s.edge : wshell::kBottom, width, height);
  RECT area = *s.desktopArea;
  if (s.taskbar == nullptr || s.host != nullptr) return area;
  // A desktop area of {0, 30, 1000, 800} with a bar 40 thick at the bottom of an 800 high screen
  // leaves {0, 30, 1000, 760}.
  const RECT free = WorkArea(s.edge, width, height);
  IntersectRect(&area, &area, &free);
  return area;
}

// Tells the host, outside the lock, that the icons changed.
void TellHost(wshell::IconHost* host) {
  if (host != nullptr) host->IconsChanged();
}

// Lock held.
std::vector<TrayIcon>::iterator Find(Shell& s, HWND window, UINT id) {
  return std::find_if(s.icons.begin(), s.icons.end(), [&](const TrayIcon& i) { return i.window == window && i.id == id; });
}

void RegisterTaskbarClass() {
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.style = CS_DBLCLKS;
  cls.lpfnWndProc = &TaskbarProc;
  cls.lpszClassName = kTaskbarClass;
  RegisterClassExW(&cls);  // already registered is fine
}

// Calls `send` for each top-level window, from a list copied under the desktop lock. A window
// destroyed by an earlier handler is skipped.
template <typename F>
void SendToAll(F&& send) {
  std::vector<HWND> windows;
  {
    winternal::Guard guard(winternal::TheDesktop().lock);
    windows = winternal::TopLevelWindows();
  }
  for (HWND window : windows)
    if (IsWindow(window)) send(window);
}

}  // namespace

namespace winternal {

TrayPart TrayPartOf(HWND window) {
  Shell& s = TheShell();
  std::lock_guard<std::mutex> guard(s.lock);
  // Has to come first: without a bar the stored handles are null, and a null window would match
  // one of them.
  if (window == nullptr) return TrayPart::None;
  if (window == s.notify) return TrayPart::Notify;
  if (window == s.pager) return TrayPart::Pager;
  if (window == s.toolbar) return TrayPart::Toolbar;
  return TrayPart::None;
}

bool TrayHasPager() {
  std::lock_guard<std::mutex> guard(TheShell().lock);
  return TheShell().pager != nullptr;
}

HWND TrayToolbar() {
  std::lock_guard<std::mutex> guard(TheShell().lock);
  return TheShell().toolbar;
}

// Delivers on the window's own thread and returns when it is handled. For another thread this
// waits without a time limit, so that thread has to retrieve messages. The answer is dropped.
void SendToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD thread = 0;
  {
    Guard guard(TheDesktop().lock);
    const Window* w = FindWindow(window);
    if (w == nullptr) return;
    thread = w->thread;
  }
  LRESULT ignored;
  if (thread == GetCurrentThreadId()) SendMessageW(window, message, wParam, lParam);
  else SendToThread(window, message, wParam, lParam, nullptr, -1, &ignored);
}

}  // namespace winternal

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (data == nullptr || data->cbSize < kMinimumDataSize) return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
  Shell& s = TheShell();
  wshell::IconHost* host;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = Find(s, data->hWnd, data->uID);
    switch (message) {
      case NIM_ADD:
        // An icon needs a bar to stand on. The same window and id cannot be added twice, and a
        // full row takes no more.
        if (s.taskbar == nullptr || it != s.icons.end() || s.icons.size() >= kMaxIcons) return FALSE;
        s.icons.emplace_back();
        s.icons.back().window = data->hWnd;
        s.icons.back().id = data->uID;
        Apply(&s.icons.back(), *data);
        break;
      case NIM_MODIFY:
        if (it == s.icons.end()) return FALSE;
        Apply(&*it, *data);
        break;
      case NIM_DELETE:
        if (it == s.icons.end()) return FALSE;
        s.icons.erase(it);
        break;
      default: return FALSE;
    }
    Redraw(s);
    host = s.host;
  }
  TellHost(host);
  return TRUE;
}

// Keeps a list of the registered bars and a log of the calls. A call is logged before its outcome
// is known, so a refused second registration appears there too.
UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data) {
  if (data == nullptr) return 0;
  Shell& s = TheShell();
  std::lock_guard<std::mutex> guard(s.lock);
  const auto it = std::find_if(s.appBars.begin(), s.appBars.end(),
                               [&](const wshell::AppBar& a) { return a.window == data->hWnd; });
  switch (message) {
    case ABM_NEW:
      s.appBarCalls.push_back("new");
      if (it != s.appBars.end()) return FALSE;
      s.appBars.push_back({data->hWnd, data->uCallbackMessage});
      return TRUE;
    case ABM_REMOVE:
      s.appBarCalls.push_back("remove");
      // Removing a window that was never registered still reports success.
      if (it != s.appBars.end()) s.appBars.erase(it);
      return TRUE;
    default: s.appBarCalls.push_back("message " + std::to_string(message)); return 0;
  }
}

namespace wshell {

bool ShowTaskbar(const TaskbarOptions& options) {
  // Relies on left being the lowest and right the highest of the four edge numbers.
  if (options.edge < kLeft || options.edge > kRight) return false;
  // An earlier bar goes first, together with its icons; their owners have to add them again.
  HideTaskbar();
  RegisterTaskbarClass();
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  const RECT bar = BarRect(options.edge, width, height);
  const RECT area = AreaRect(options.edge, bar);
  HWND taskbar = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kTaskbarClass, u"", WS_POPUP, bar.left, bar.top,
                                 bar.right - bar.left, bar.bottom - bar.top, nullptr, nullptr, nullptr, nullptr);
  if (taskbar == nullptr) return false;
  HWND notify = winternal::CreateChildWindow(taskbar, u"TrayNotifyWnd", u"", area);
  HWND pager = options.pager ? winternal::CreateChildWindow(notify, u"SysPager", u"", area) : nullptr;
  // The toolbar sits inside the pager when there is one, otherwise directly in the notification
  // window.
  HWND toolbar = winternal::CreateChildWindow(pager != nullptr ? pager : notify, u"ToolbarWindow32", u"", area);
  bool hosted;
  {
    Shell& s = TheShell();
    std::lock_guard<std::mutex> guard(s.lock);
    s.taskbar = taskbar;
    s.notify = notify;
    s.pager = pager;
    s.toolbar = toolbar;
    s.edge = options.edge;
    s.bar = bar;
    s.area = area;
    Redraw(s);
    wwin::SetWorkArea(WorkAreaLocked(s));
    hosted = s.host != nullptr;
  }
  // SW_SHOWNA shows the bar without taking the activation from the current window.
  if (!hosted) ShowWindow(taskbar, SW_SHOWNA);  // a host shows the icons instead
  return true;
}

void HideTaskbar() {
  HWND taskbar;
  IconHost* host;
  {
    Shell& s = TheShell();
    std::lock_guard<std::mutex> guard(s.lock);
    taskbar = s.taskbar;
    host = s.host;
    // Cleared before the window is destroyed, so messages during its end find no bar, and before
    // WorkAreaLocked, which then gives the bar's strip back.
    s.taskbar = s.notify = s.pager = s.toolbar = nullptr;
    s.icons.clear();
    if (taskbar != nullptr) wwin::SetWorkArea(WorkAreaLocked(s));
  }
  if (taskbar == nullptr) return;
  // The window may already have been destroyed by other means.
  if (IsWindow(taskbar)) DestroyWindow(taskbar);
  TellHost(host);
}

// Hands the showing of the icons to a host, or back to the bar for null. The new host is told at
// the end; the one it replaces hears nothing.
void SetIconHost(IconHost* host) {
  HWND taskbar;
  RECT own{};
  {
    Shell& s = TheShell();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.host == host) return;
    // Set ahead of Redraw and WorkAreaLocked, since both decide by it.
    s.host = host;
    taskbar = s.taskbar;
    if (host == nullptr) {  // the bar along its own edge again
      // PlaceHostedIcon overwrites the bar and area with the host's rectangles, so they are worked
      // out again from the edge.
      s.bar = own = BarRect(s.edge, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
      s.area = AreaRect(s.edge, s.bar);
    }
    Redraw(s);
    wwin::SetWorkArea(WorkAreaLocked(s));
  }
  if (taskbar != nullptr) {
    if (host == nullptr) winternal::SetShellWindowRect(taskbar, own);
    winternal::SetShellWindowShown(taskbar, host == nullptr);
  }
  TellHost(host);
}

// Takes from the host where an icon and its bar are on the screen. The hidden taskbar window is
// moved there as well, so that clicks on it map to the right icon. Calls without a host or for an
// unknown icon are ignored.
void PlaceHostedIcon(HWND window, UINT id, const RECT& icon, const RECT& bar) {
  HWND taskbar;
  {
    Shell& s = TheShell();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = Find(s, window, id);
    if (s.host == nullptr || it == s.icons.end()) return;
    it->hosted = icon;
    s.bar = s.area = bar;
    taskbar = s.taskbar;
  }
  winternal::SetShellWindowRect(taskbar, bar);
}

void InjectIconButton(HWND window, UINT id, wwin::Button button, bool down) {
  HWND taskbar;
  RECT place{}, bar{};
  {
    Shell& s = TheShell();
    std::lock_guard<std::mutex> guard(s.lock);
    const auto it = Find(s, window, id);
    if (it == s.icons.end()) return;
    taskbar = s.taskbar;
    place = ButtonRect(s, static_cast<size_t>(it - s.icons.begin()));
    bar = s.bar;
  }
  // At the middle of the icon, on the bar that holds it: the bar's own handling posts the message.
  const POINT at{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  // Passes the point relative to the bar and also on the screen. An icon at {900, 760, 924, 784}
  // on a bar at {0, 752, 1000, 792} gives (912, 20) and (912, 772).
  winternal::InjectButtonInto(taskbar, button, down, POINT{at.x - bar.left, at.y - bar.top}, at);
}

void SetDesktopWorkArea(const RECT& area) {
  Shell& s = TheShell();
  std::lock_guard<std::mutex> guard(s.lock);
  // Remembered until Reset, so that later changes to the bar are worked out from it.
  s.desktopArea = area;
  wwin::SetWorkArea(WorkAreaLocked(s));
}

HWND Taskbar() {
  std::lock_guard<std::mutex> guard(TheShell().lock);
  return TheShell().taskbar;
}

std::vector<Icon> Icons() {
  Shell& s = TheShell();
  std::lock_guard<std::mutex> guard(s.lock);
  std::vector<Icon> icons;
  for (size_t i = 0; i < s.icons.size(); ++i)
    icons.push_back(
        {s.icons[i].window, s.icons[i].id, s.icons[i].callback, s.icons[i].tip, ButtonRect(s, i), s.icons[i].picture});
  return icons;
}

std::vector<AppBar> AppBars() {
  std::lock_guard<std::mutex> guard(TheShell().lock);
  return TheShell().appBars;
}

std::vector<std::string> AppBarCalls() {
  std::lock_guard<std::mutex> guard(TheShell().lock);
  return TheShell().appBarCalls;
}

void DeliverFullScreen(bool opened) {
  // AppBars returns a copy, so no lock is held while the handlers run, and they may register or
  // remove bars.
  for (const AppBar& bar : AppBars())
    winternal::SendToWindow(bar.window, bar.callbackMessage, ABN_FULLSCREENAPP, opened ? 1 : 0);
}

void DeliverPowerBroadcast(WPARAM event) {
  SendToAll([event](HWND w) { winternal::SendToWindow(w, WM_POWERBROADCAST, event, 0); });
}

void DeliverQueryEndSession() {
  SendToAll([](HWND w) { winternal::SendToWindow(w, WM_QUERYENDSESSION, 0, 0); });
}

void DeliverDisplayChange(int width, int height) {
  // Set before the messages go out, so handlers that ask for the screen size get the new one. The
  // 32 sent along is the colour depth in bits per pixel.
  wwin::SetScreenSize(width, height);
  SendToAll([&](HWND w) { winternal::SendToWindow(w, WM_DISPLAYCHANGE, 32, MAKELPARAM(width, height)); });
}

// Forgets the state and nothing more: no window is destroyed, no host is told and no work area is
// set.
void Reset() {
  Shell& s = TheShell();
  std::lock_guard<std::mutex> guard(s.lock);
  s.taskbar = s.notify = s.pager = s.toolbar = nullptr;
  s.icons.clear();
  s.appBars.clear();
  s.appBarCalls.clear();
  s.host = nullptr;
  s.desktopArea.reset();
}

}  // namespace wshell
