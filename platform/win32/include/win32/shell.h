#pragma once
// The shell of the desktop stand-in: a simulated taskbar with its notification area, the
// notification icons (Shell_NotifyIconW), application desktop toolbars (SHAppBarMessage, recorded),
// and the test calls that deliver the shell's and the system's broadcasts.
//
// The taskbar is a top-most plain window (class "Shell_TrayWnd") along one edge of the screen; the
// work area leaves it out. Its notification area is a child "TrayNotifyWnd" holding a "SysPager"
// that holds a "ToolbarWindow32" (or, without the pager, the toolbar directly), the classes that
// programs walk to find their icon; win32/oleacc.h gives their accessible objects. Each icon is a
// button drawn from its icon; the mouse on it posts the icon's callback message to its window
// (wParam the icon's id, lParam the mouse message). The taskbar shows in the compositor's pictures and
// on the presenters like any window, and its windows belong to the thread that showed it.
//
// Where the desktop has a notification area of its own (a system tray on X), an icon host shows the
// icons there instead: the bar is not shown, but its windows stay, lying where the host's bar lies,
// so that a program that walks them finds its icon where the host put it.

#include <string>
#include <vector>

#include "win32/desktop.h"
#include "win32/guid.h"
#include "win32/icon.h"
#include "win32/window.h"

// ---- notification icons -----------------------------------------------------------------------------
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  UINT uVersion;
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};
static_assert(sizeof(NOTIFYICONDATAW) == 976);

// NIM_ADD (a new window and id; fails while no taskbar is shown), NIM_MODIFY (the members the flags
// name) and NIM_DELETE (the window and id). The tip is read up to its terminator within its 128 units;
// the icon's picture is copied, so the caller may destroy its handle.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);

// ---- application desktop toolbars ------------------------------------------------------------------
constexpr DWORD ABM_NEW = 0x0;
constexpr DWORD ABM_REMOVE = 0x1;
constexpr WPARAM ABN_FULLSCREENAPP = 0x2;
struct APPBARDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uCallbackMessage;
  UINT uEdge;
  RECT rc;
  LPARAM lParam;
};
static_assert(sizeof(APPBARDATA) == 48);
// ABM_NEW registers the window with its callback message (FALSE when it already is), ABM_REMOVE
// forgets it; other messages answer 0. Every call is recorded.
UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data);

namespace wshell {

constexpr int kTaskbarThickness = 40;
constexpr int kIconButtonSize = 24;
constexpr int kIconSize = 16;
// The notification area at the far end of the bar: room for kMaxNotifyIcons buttons, the first one
// kNotificationAreaPadding from its start.
constexpr int kMaxNotifyIcons = 6;
constexpr int kNotificationAreaPadding = 8;
constexpr int kNotificationAreaLength = kMaxNotifyIcons * kIconButtonSize + 2 * kNotificationAreaPadding;

enum Edge { kLeft = 0, kTop = 1, kBottom = 2, kRight = 3 };
struct TaskbarOptions {
  int edge = kBottom;
  bool pager = true;  // the notification area holds a "SysPager" around the toolbar
};
// Shows the taskbar on the calling thread (replacing one shown before); false for an edge outside 0..3.
bool ShowTaskbar(const TaskbarOptions& options = {});
// Destroys it (icons forgotten) and gives the work area its default again.
void HideTaskbar();
HWND Taskbar();

struct Icon {
  HWND window;
  UINT id;
  UINT callbackMessage;
  std::u16string tip;
  RECT rect;  // the button (or where the icon host shows it), in screen coordinates
  wicon::Image image;  // the icon's picture as it was given (empty when it has none)
};
// The icons in the notification area, in their order.
std::vector<Icon> Icons();

// ---- a notification area of the desktop's own ------------------------------------------------------
// Shows the icons where the desktop keeps them. It hears of every icon added, changed or removed (and
// of all of them when it is set), on the thread that changed them, outside the shell's lock.
class IconHost {
 public:
  virtual ~IconHost() = default;
  virtual void IconsChanged() = 0;
};
// From any thread; null gives the icons back to the taskbar, which shows again. The caller keeps the
// host alive while it is set.
void SetIconHost(IconHost* host);
// Where the host shows an icon and the bar that holds it (the taskbar's windows take its place), in
// screen coordinates; from any thread.
void PlaceHostedIcon(HWND window, UINT id, const RECT& icon, const RECT& bar);
// The mouse on a hosted icon: its window gets the icon's callback message as from the bar (a second
// quick press is a double click); from any thread.
void InjectIconButton(HWND window, UINT id, wwin::Button button, bool down);
// The part of the screen the desktop leaves to windows (a window manager's work area): from now on the
// work area is that, without the taskbar's edge while the taskbar shows. Until it is given, the work
// area is the layer's own (the screen without a taskbar along the bottom).
void SetDesktopWorkArea(const RECT& area);

// The application desktop toolbars registered now, and every SHAppBarMessage call in order ("new",
// "remove", "message <number>").
struct AppBar {
  HWND window;
  UINT callbackMessage;
};
std::vector<AppBar> AppBars();
std::vector<std::string> AppBarCalls();
// A full-screen application opened (true) or closed: ABN_FULLSCREENAPP sent to every toolbar.
void DeliverFullScreen(bool opened);

// System broadcasts, sent to every top-level window: WM_POWERBROADCAST with the event;
// WM_QUERYENDSESSION; WM_DISPLAYCHANGE after the screen took the new size (32 bits per pixel).
void DeliverPowerBroadcast(WPARAM event);
void DeliverQueryEndSession();
void DeliverDisplayChange(int width, int height);

void Reset();

}  // namespace wshell
