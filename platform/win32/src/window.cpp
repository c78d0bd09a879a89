// Window classes and windows: creation, destruction, placement, z-order, visibility, window data,
// layered content and the pictures the presenters read.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "handles.h"
#include "win32/text.h"

namespace winternal {

namespace {
void OnClockMode(sysclock::Mode) { WakeAll(); }
}  // namespace

// Built on first use and not deleted, so it outlives the destructors of statics. The clock hooks
// are added in the same one-time step, which keeps each from being added twice.
Desktop& TheDesktop() {
  static Desktop* desktop = [] {
    sysclock::AddTickHook(&OnClockTick);
    sysclock::AddModeHook(&OnClockMode);
    return new Desktop();
  }();
  return *desktop;
}

// Lock held. The pointer is good only while the lock is held, because DestroyWindow on another
// thread can take the window out of the map.
Window* FindWindow(HWND handle) {
  auto& windows = TheDesktop().windows;
  const auto it = windows.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == windows.end() ? nullptr : it->second.get();
}

void Abort(const char* what) {
  std::fprintf(stderr, "window layer: %s\n", what);
  // Flushed by hand, since abort need not write out buffered streams.
  std::fflush(stderr);
  std::abort();
}

// Ends the process when a living thread other than the caller's owns the window. An unknown handle
// passes without complaint, so callers that need a real window test it with IsWindow first.
void RequireOwner(HWND window, const char* call) {
  DWORD owner = 0;
  {
    Guard guard(TheDesktop().lock);
    const Window* w = FindWindow(window);
    if (w == nullptr || ThreadEndedLocked(w->thread)) return;  // a window left by its thread is anyone's to end
    owner = w->thread;
  }
  const DWORD me = GetCurrentThreadId();
  if (owner == me) return;
  char text[160];
  std::snprintf(text, sizeof text, "%s on a window of thread %u called from thread %u", call, owner, me);
  Abort(text);
}

// A minimised window keeps WS_VISIBLE, so both bits decide here; WasVisible looks at WS_VISIBLE
// alone.
bool IsShown(const Window& w) { return (w.style & WS_VISIBLE) != 0 && (w.style & WS_MINIMIZE) == 0; }

// Lock held. Returns a copy, so that a caller can release the lock and then go through the
// windows, as SetComposition does.
std::vector<HWND> TopLevelWindows() { return TheDesktop().zorder; }

// The pointer is read under the lock and used after its release, so the presenter can call back
// into functions that take the lock, such as PictureOf. The presenter has to stay alive until
// calls under way have returned, because SetPresenter does not wait for them. The same holds for
// the two functions below.
void NotifyPresenter(HWND window) {
  wwin::Presenter* presenter;
  {
    Guard guard(TheDesktop().lock);
    presenter = TheDesktop().presenter;
  }
  if (presenter != nullptr) presenter->WindowChanged(window);
}

void NotifyPresenterOfForeground(HWND foreground) {
  wwin::Presenter* presenter;
  {
    Guard guard(TheDesktop().lock);
    presenter = TheDesktop().presenter;
  }
  if (presenter != nullptr) presenter->ForegroundChanged(foreground);
}

void NotifyPresenterIdle() {
  wwin::Presenter* presenter;
  {
    Guard guard(TheDesktop().lock);
    presenter = TheDesktop().presenter;
  }
  if (presenter != nullptr) presenter->QueueIdle();
}

}  // namespace winternal

namespace {

using winternal::Desktop;
using winternal::FindWindow;
using winternal::Guard;
using winternal::TheDesktop;
using winternal::Window;

constexpr UINT kDialogClassStyle = CS_DBLCLKS | CS_SAVEBITS;
// The desktop window: a value below every handle the layer hands out.
const HWND kDesktopWindow = reinterpret_cast<HWND>(0x10);
// Where Windows parks an iconic window.
constexpr int kIconicPosition = -32000;

// NewWindow copies these into each window, so unregistering a class leaves its existing windows
// working.
struct WindowClass {
  UINT style;
  WNDPROC proc;
  HCURSOR cursor;
};

// Guarded by the desktop's lock, like the windows themselves.
std::map<std::u16string, WindowClass>& Classes() {
  static auto* classes = new std::map<std::u16string, WindowClass>();
  return *classes;
}

// An integer atom becomes "#" followed by one unit of that value, so atoms and names can share one
// map.
std::u16string ClassKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)));
  return name;
}

bool IsOwnedBy(const Window& w, HWND owner) { return w.owner == owner; }

// Lock held. Windows owned by `owner`, topmost first.
std::vector<HWND> OwnedWindows(HWND owner) {
  std::vector<HWND> owned;
  for (HWND h : TheDesktop().zorder)
    if (IsOwnedBy(*FindWindow(h), owner)) owned.push_back(h);
  return owned;
}

// Lock held. Puts the window on top of its band (top-most windows above the others).
void RaiseLocked(HWND window) {
  auto& z = TheDesktop().zorder;
  // Erasing a handle that is not in the list does nothing, which lets NewWindow use this function
  // to add a window.
  z.erase(std::remove(z.begin(), z.end(), window), z.end());
  const bool topmost = (FindWindow(window)->exStyle & WS_EX_TOPMOST) != 0;
  auto at = z.begin();
  // The list runs from top to bottom with the top-most windows in front, so the place is found by
  // stepping over them: raising B in T1 T2 A B gives T1 T2 B A. Each handle in the list must still
  // be in the map, as the lookup is not tested for null.
  if (!topmost)
    while (at != z.end() && (FindWindow(*at)->exStyle & WS_EX_TOPMOST) != 0) ++at;
  z.insert(at, window);
}

// Lock held. The end of the list is the bottom of the stack.
void LowerLocked(HWND window) {
  auto& z = TheDesktop().zorder;
  z.erase(std::remove(z.begin(), z.end(), window), z.end());
  z.push_back(window);
}

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageW(window, message, wParam, lParam);
}

HWND NewWindow(const WindowClass& cls, const std::u16string& className, DWORD exStyle, DWORD style, RECT rect,
               HWND owner) {
  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(winternal::NewHandleValue());
  w->thread = GetCurrentThreadId();
  w->className = className;
  w->classStyle = cls.style;
  w->classCursor = cls.cursor;
  w->proc = cls.proc;
  // Created hidden whatever the caller's style says. CreateWindowExW and
  // CreateDialogIndirectParamW show the window through ShowWindow after the creation messages have
  // succeeded.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->owner = owner;
  w->rect = rect;
  // Read now, because `w` is empty once it has been moved into the map.
  HWND handle = w->handle;
  Guard guard(TheDesktop().lock);
  winternal::QueueOf(w->thread);
  TheDesktop().windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(w));
  // Comes after the insertion, since RaiseLocked looks the window up to read its extended style.
  RaiseLocked(handle);
  guard.unlock();
  winternal::StartPeerListener();  // a process with windows answers its peers
  return handle;
}

// CW_USEDEFAULT as x also sets y to 0, and as width also sets height to 0, whatever was passed for
// them. Negative sizes become 0: x 10, y 20, width -5, height 30 gives 10, 20, 10, 50.
RECT InitialRect(int x, int y, int width, int height) {
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  return RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
}

// Sends the creation messages; false when the window refused (it is destroyed then).
bool SendCreation(HWND handle, CREATESTRUCTW* create) {
  const auto cs = reinterpret_cast<LPARAM>(create);
  // WM_NCCREATE refuses with 0 and WM_CREATE with -1. After a refused WM_NCCREATE, WM_CREATE is
  // not sent.
  if (!Send(handle, WM_NCCREATE, 0, cs) || Send(handle, WM_CREATE, 0, cs) == -1) {
    // The normal path of destruction, so a refused window still gets WM_DESTROY and WM_NCDESTROY.
    // If its procedure has already destroyed it, this call merely fails.
    DestroyWindow(handle);
    return false;
  }
  return true;
}

HWND CreateOfClass(const WindowClass& cls, const std::u16string& key, DWORD exStyle, LPCWSTR className, LPCWSTR title,
                   DWORD style, RECT rect, HWND owner, LPVOID param) {
  HWND handle = NewWindow(cls, key, exStyle, style, rect, owner);
  // The text travels as WM_SETTEXT, so a window with a title sees that message before WM_NCCREATE.
  if (title != nullptr) SetWindowTextW(handle, title);
  // Carries the style as the caller gave it, WS_VISIBLE included, although the window itself is
  // still hidden.
  CREATESTRUCTW create{param, nullptr, nullptr, owner, static_cast<int>(rect.bottom - rect.top),
                       static_cast<int>(rect.right - rect.left), static_cast<int>(rect.top),
                       static_cast<int>(rect.left), static_cast<LONG>(style), title, className, exStyle};
  if (!SendCreation(handle, &create)) return nullptr;
  return handle;
}

// Lock held. Takes the handle out of the z-order and drops its posted messages and timers from the
// queues of all threads. It has to run before the window leaves the map, because code that walks
// the z-order dereferences FindWindow's result without a test.
void DetachLocked(HWND handle) {
  winternal::CancelSentMessages(handle);
  winternal::ForgetInputOfLocked(handle);
  Desktop& d = TheDesktop();
  auto& z = d.zorder;
  z.erase(std::remove(z.begin(), z.end(), handle), z.end());
  for (auto& [thread, queue] : d.queues) {
    auto& posted = queue->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [handle](const MSG& m) { return m.hwnd == handle; }),
                 posted.end());
    auto& timers = queue->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [handle](const winternal::Timer& t) { return t.window == handle; }),
                 timers.end());
  }
}

bool WasVisible(HWND window) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  return w != nullptr && (w->style & WS_VISIBLE) != 0;
}

// The visible window after hiding `hidden`: the top-most other visible and enabled window of the thread.
HWND NextActive(HWND hidden) {
  Guard guard(TheDesktop().lock);
  const Window* gone = FindWindow(hidden);
  // The window may have been destroyed by a message handler in the meantime.
  if (gone == nullptr) return nullptr;
  // A shown and enabled owner is preferred to windows that are higher in the z-order, so hiding an
  // owned window leads back to its owner.
  if (gone->owner != nullptr) {
    const Window* owner = FindWindow(gone->owner);
    if (owner != nullptr && winternal::IsShown(*owner) && !(owner->style & WS_DISABLED)) return gone->owner;
  }
  for (HWND h : TheDesktop().zorder) {
    const Window* w = FindWindow(h);
    if (h != hidden && w->thread == gone->thread && winternal::IsShown(*w) && !(w->style & WS_DISABLED)) return h;
  }
  return nullptr;
}

// Returns whether the bit changed, not the new state, so that callers act only on a real change. A
// window that is gone counts as unchanged.
bool SetVisible(HWND window, bool visible) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  if (w == nullptr) return false;
  const bool was = (w->style & WS_VISIBLE) != 0;
  if (visible) w->style |= WS_VISIBLE;
  else w->style &= ~WS_VISIBLE;
  return was != visible;
}

void Hide(HWND window) {
  // Sent while the window still has its old state. The procedure may destroy the window here;
  // SetVisible then returns false and the rest is skipped.
  Send(window, WM_SHOWWINDOW, FALSE, 0);
  if (!SetVisible(window, false)) return;
  winternal::WindowHidden(window);
  winternal::NotifyPresenter(window);
  // The activation moves on only when the hidden window held it. Hiding a background window leaves
  // the active one alone.
  if (GetActiveWindow() == window) {
    HWND next = NextActive(window);
    if (next != nullptr) winternal::ActivateWindow(next, WA_ACTIVE);
    else winternal::ActivateWindow(nullptr, WA_INACTIVE);
  }
}

// The presenter hears of it only when the window was hidden before, but activation is carried out
// even for a window that was already visible.
void Show(HWND window, bool activate) {
  Send(window, WM_SHOWWINDOW, TRUE, 0);
  if (SetVisible(window, true)) winternal::NotifyPresenter(window);
  if (activate) winternal::ActivateWindow(window, WA_ACTIVE);
}

// Parks the window iconic (true) or puts it back where it was; false when nothing changed.
bool SetIconic(HWND window, bool iconic, RECT* to) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  // Leaves a window alone that is already in the wanted state. Without this, minimising twice
  // would overwrite `restore` with the parked position.
  if (w == nullptr || ((w->style & WS_MINIMIZE) != 0) == iconic) return false;
  if (iconic) {
    w->restore = w->rect;
    w->style |= WS_MINIMIZE;
    // Shifts the rectangle and keeps its size: 100,50 to 300,200 becomes -32000,-32000 to
    // -31800,-31850.
    OffsetRect(&w->rect, kIconicPosition - w->rect.left, kIconicPosition - w->rect.top);
  } else {
    w->style &= ~WS_MINIMIZE;
    w->rect = w->restore;
  }
  *to = w->rect;
  return true;
}

// Also sets WS_VISIBLE, so minimising a hidden window makes it a visible iconic one. `to` is
// filled only when the state changed, and the code reads it only in that case.
void Minimize(HWND window) {
  RECT to;
  const bool changed = SetIconic(window, true, &to);
  Send(window, WM_SHOWWINDOW, TRUE, 0);
  const bool shown = SetVisible(window, true);
  if (changed) {
    Send(window, WM_MOVE, 0, MAKELPARAM(to.left, to.top));
    Send(window, WM_SIZE, SIZE_MINIMIZED, 0);
  }
  if (changed || shown) winternal::NotifyPresenter(window);
  // NextActive passes over iconic windows and this one, so the activation goes to another shown
  // window or, when there is none, to nobody.
  if (GetActiveWindow() == window) {
    HWND next = NextActive(window);
    winternal::ActivateWindow(next, next != nullptr ? WA_ACTIVE : WA_INACTIVE);
  }
}

// Does nothing for a window that is not iconic, which lets ShowWindow call it ahead of Show
// without a test.
void Restore(HWND window) {
  RECT to;
  if (!SetIconic(window, false, &to)) return;
  Send(window, WM_MOVE, 0, MAKELPARAM(to.left, to.top));
  Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(to.right - to.left, to.bottom - to.top));
  winternal::NotifyPresenter(window);  // shown again where it was
}

// Moves and sizes; sends WM_MOVE / WM_SIZE for what changed. A move comes after any placement by
// someone else that the window has not taken yet, which it replaces.
void Place(HWND window, RECT rect, UINT flags) {
  RECT old{};
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr) return;
    old = w->rect;
    // Only a real move replaces the waiting placement; a call with SWP_NOMOVE leaves it to be
    // taken later.
    if (!(flags & SWP_NOMOVE)) w->outsidePlace.reset();
    // Shifts the new rectangle back to the old corner. This comes before the size step, which
    // measures from the final left and top.
    if (flags & SWP_NOMOVE) OffsetRect(&rect, old.left - rect.left, old.top - rect.top);
    // With an old rectangle of 10,10 to 110,60, a move to 50,50 gives 50,50 to 150,100.
    if (flags & SWP_NOSIZE) {
      rect.right = rect.left + (old.right - old.left);
      rect.bottom = rect.top + (old.bottom - old.top);
    }
    w->rect = rect;
  }
  // Decided by comparing the rectangles rather than by the flags, so a call that changes nothing
  // sends no message and does not trouble the presenter.
  const bool moved = old.left != rect.left || old.top != rect.top;
  const bool sized = old.right - old.left != rect.right - rect.left || old.bottom - old.top != rect.bottom - rect.top;
  // Sent after the lock is released and the new rectangle is stored, so a procedure that asks for
  // the window's place gets the new one.
  if (moved) Send(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  if (sized) Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(rect.right - rect.left, rect.bottom - rect.top));
  if (moved || sized) winternal::NotifyPresenter(window);
}

// The top-most bit is settled first, because RaiseLocked reads it to choose the band. Every value
// except HWND_BOTTOM raises the window within its band.
void Restack(HWND window, HWND insertAfter) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  if (w == nullptr) return;
  if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
  if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
  if (insertAfter == HWND_BOTTOM) LowerLocked(window);
  else RaiseLocked(window);
}

BOOL WindowFails() { return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE); }

// On the window's thread: the latest placement by someone else, unless the window is minimised.
void TakeOutsidePlacement(HWND window) {
  RECT rect;
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    // The slot can be empty although the taking was queued: Place clears it when the window moves
    // itself first.
    if (w == nullptr || !w->outsidePlace) return;
    const POINT to = *w->outsidePlace;
    // Emptied under the same lock that read it, so the next placement from outside finds no value
    // and queues a new taking.
    w->outsidePlace.reset();
    // A minimised window's rectangle is the parked one, so the placement is dropped instead of
    // moving it.
    if (w->style & WS_MINIMIZE) return;
    rect = w->rect;
    OffsetRect(&rect, to.x - rect.left, to.y - rect.top);
  }
  Place(window, rect, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// On the window's thread: the latest minimise or restore by someone else, as the taskbar's command,
// when the window is not in that state already.
void TakeOutsideState(HWND window) {
  bool iconic = false;
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr || !w->outsideIconic) return;
    iconic = *w->outsideIconic;
    w->outsideIconic.reset();
    if (((w->style & WS_MINIMIZE) != 0) == iconic) return;
  }
  // Goes through the window's own procedure as a command, so the window can handle or ignore it as
  // it would a user's.
  SendMessageW(window, WM_SYSCOMMAND, iconic ? SC_MINIMIZE : SC_RESTORE, 0);
}

// Someone else's change of a window, kept in its `slot` until the window's thread takes it with `take`:
// only the latest counts, and only the first not yet taken queues the taking.
template <typename T>
void KeepOutsideChange(HWND window, std::optional<T> Window::*slot, T value, void (*take)(HWND)) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  if (w == nullptr) return;
  // A filled slot means that a taking is already queued and will read the new value. Placements A,
  // B and C arriving before the thread gets to them cause one action, which applies C.
  const bool queued = (w->*slot).has_value();
  w->*slot = value;
  if (!queued) winternal::QueueActionLocked(window, [window, take] { take(window); });
}

// A shell window changed from another thread: the presenter hears of it first, then the window's
// thread wakes, so that its next idle moment shows the change (woken first, it could go idle before
// the presenter knew).
void NotifyChangeAndWakeOwner(HWND window) {
  winternal::NotifyPresenter(window);
  Guard guard(TheDesktop().lock);
  // Looked up again, because the window may have been destroyed while the presenter was being
  // told.
  if (const Window* w = FindWindow(window))
    winternal::PostLocked(winternal::QueueOf(w->thread),
                          MSG{w->handle, WM_NULL, 0, 0, winternal::MessageTime(), TheDesktop().cursorPos});
}

// A dialog, as its initialisation placed it, moved into the work area: its top-left edge first when
// it is larger, so that its title stays reachable.
void KeepInWorkArea(HWND dialog) {
  RECT work{}, rect{};
  if (!GetWindowRect(dialog, &rect) || !SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // The inner step keeps the right edge inside and the outer one, applied last, lets the left edge
  // win. In a work area from 0 to 1000, a width of 300 at 900 goes to 700; a width of 1200 at 50
  // first gives -200 and then 0.
  const int left = std::max<int>(std::min<int>(rect.left, work.right - width), work.left);
  const int top = std::max<int>(std::min<int>(rect.top, work.bottom - height), work.top);
  if (left != rect.left || top != rect.top)
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* windowClass) {
  if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr)
    return winternal::Fail(ERROR_INVALID_PARAMETER, ATOM{0});
  Guard guard(TheDesktop().lock);
  const std::u16string key = ClassKey(windowClass->lpszClassName);
  if (Classes().count(key) != 0) return winternal::Fail(ERROR_CLASS_ALREADY_EXISTS, ATOM{0});
  Classes()[key] = {windowClass->style, windowClass->lpfnWndProc, windowClass->hCursor};
  return static_cast<ATOM>(0xC000 + Classes().size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  Guard guard(TheDesktop().lock);
  return Classes().erase(ClassKey(className)) != 0 ? TRUE : winternal::Fail(ERROR_CLASS_DOES_NOT_EXIST, FALSE);
}

// `parent` becomes the window's owner: the new window is a top-level one with a place in the
// z-order. Child windows are made by CreateChildWindow.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, void*, HINSTANCE, LPVOID param) {
  if (parent != nullptr && !IsWindow(parent)) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, HWND{nullptr});
  if (parent != nullptr) winternal::RequireOwner(parent, "CreateWindowExW with an owner");
  WindowClass cls{};
  const std::u16string key = className == nullptr ? u"" : ClassKey(className);
  {
    Guard guard(TheDesktop().lock);
    const auto it = Classes().find(key);
    if (it == Classes().end()) return winternal::Fail(ERROR_CANNOT_FIND_WND_CLASS, HWND{nullptr});
    // Copied out, so that the creation messages run without the lock and do not depend on the
    // class staying registered.
    cls = it->second;
  }
  HWND handle = CreateOfClass(cls, key, exStyle, className, title, style, InitialRect(x, y, width, height), parent,
                              param);
  if (handle != nullptr && (style & WS_VISIBLE)) ShowWindow(handle, SW_SHOW);
  return handle;
}

// The order matters: owned and child windows go first, then the window is hidden, then it gets its
// two last messages, and only then does it leave the map. Until that point its procedure can still
// use the handle.
BOOL DestroyWindow(HWND window) {
  if (!IsWindow(window)) return WindowFails();
  winternal::RequireOwner(window, "DestroyWindow");
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    // A procedure that calls DestroyWindow again while handling one of the messages below ends
    // here instead of starting a second round.
    if (w->destroying) return TRUE;
    w->destroying = true;
  }
  // The handles are collected before any is destroyed, because each destruction changes the map
  // and the z-order being walked.
  std::vector<HWND> owned;
  {
    Guard guard(TheDesktop().lock);
    owned = OwnedWindows(window);
    // Children are looked for in the map, since CreateChildWindow does not enter them in the
    // z-order.
    for (const auto& [value, w] : TheDesktop().windows)
      if (w->parent == window) owned.push_back(w->handle);
  }
  for (HWND h : owned) DestroyWindow(h);
  // Done while the window still exists, so that Hide can pass the activation to the owner or
  // another window.
  if (WasVisible(window)) ShowWindow(window, SW_HIDE);
  winternal::ForgetWindowInputState(window);
  Send(window, WM_DESTROY);
  Send(window, WM_NCDESTROY);
  // Declared outside the guarded block, so that the Window object is freed after the lock has been
  // released.
  std::unique_ptr<Window> gone;
  {
    Guard guard(TheDesktop().lock);
    DetachLocked(window);
    auto node = TheDesktop().windows.extract(reinterpret_cast<std::uintptr_t>(window));
    gone = std::move(node.mapped());
    winternal::WindowGoneLocked(gone->thread);
  }
  // The handle has left the map by now, so a presenter that asks PictureOf about it gets false.
  winternal::NotifyPresenter(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  // The desktop window has no entry in the map, hence the separate test.
  if (window == kDesktopWindow) return TRUE;
  Guard guard(TheDesktop().lock);
  return FindWindow(window) != nullptr ? TRUE : FALSE;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc == nullptr ? 0 : proc(window, message, wParam, lParam);
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR{0});
  switch (index) {
    // Cast to LONG first, so the 32 bits are sign-extended: a style with the top bit set comes
    // back as a negative number.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_USERDATA: return w->userData;
    case DWLP_MSGRESULT:
    case DWLP_DLGPROC:
    case DWLP_USER:
      // The index is a byte offset with eight bytes to a slot, so offsets 0, 8 and 16 select slots
      // 0, 1 and 2.
      if (w->dialog) return w->dialogLongs[static_cast<size_t>(index) / 8];
      break;
  }
  // Reached by an unknown index and by a dialog index on a window that is not a dialog.
  return winternal::Fail(ERROR_INVALID_INDEX, LONG_PTR{0});
}

// Returns the previous value. It only stores the new one: changing a style here sends no message
// and does not notify the presenter.
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, LONG_PTR{0});
    switch (index) {
      case GWL_STYLE: old = static_cast<LONG>(w->style); w->style = static_cast<DWORD>(value); break;
      case GWL_EXSTYLE: old = static_cast<LONG>(w->exStyle); w->exStyle = static_cast<DWORD>(value); break;
      case GWLP_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
      case GWLP_USERDATA: old = w->userData; w->userData = value; break;
      case DWLP_MSGRESULT:
      case DWLP_DLGPROC:
      case DWLP_USER:
        if (!w->dialog) return winternal::Fail(ERROR_INVALID_INDEX, LONG_PTR{0});
        old = std::exchange(w->dialogLongs[static_cast<size_t>(index) / 8], value);
        break;
      default: return winternal::Fail(ERROR_INVALID_INDEX, LONG_PTR{0});
    }
  }
  return old;
}

// Does not store the text itself: WM_SETTEXT goes through the window's procedure, whose zero
// answer is reported as failure.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) return WindowFails();
  return Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// Reads the stored text without sending the window a message. At most size - 1 units are copied,
// to leave room for the zero: "hello" with size 4 gives "hel" and returns 3.
int GetWindowTextW(HWND window, LPWSTR text, int size) {
  if (text == nullptr || size <= 0) return 0;
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, 0);
  const int count = std::min<int>(static_cast<int>(w->text.size()), size - 1);
  std::copy_n(w->text.begin(), count, text);
  text[count] = 0;
  return count;
}

int GetWindowTextLengthW(HWND window) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  return w == nullptr ? 0 : static_cast<int>(w->text.size());
}

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
  // Written before the lookup, so the caller gets a process number even when the window is unknown
  // and the result is 0.
  if (processId != nullptr) *processId = 1;
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  return w == nullptr ? 0 : w->thread;
}

HWND GetWindow(HWND window, UINT command) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  // GW_OWNER is the one command answered; the others give null, as an unknown window does.
  return (w == nullptr || command != GW_OWNER) ? nullptr : w->owner;
}

HWND GetParent(HWND window) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  return w == nullptr ? nullptr : w->parent;
}

// For GA_ROOTOWNER the owners are followed upwards to the last one that is still in the map, so an
// owner that has been destroyed ends the walk.
HWND GetAncestor(HWND window, UINT flags) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr) return nullptr;
  if (flags == GA_PARENT) return w->parent;
  if (flags != GA_ROOTOWNER) return window;
  while (w->owner != nullptr && FindWindow(w->owner) != nullptr) w = FindWindow(w->owner);
  return w->handle;
}

namespace {

// Lock held. A null class or title matches anything. Classes are compared without regard to case,
// and ClassKey lets an atom be used in place of a name; titles must be equal to the letter.
bool Matches(const Window& w, LPCWSTR className, LPCWSTR title) {
  if (className != nullptr && wtext::Upper(w.className) != wtext::Upper(ClassKey(className))) return false;
  return title == nullptr || w.text == title;
}

}  // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  if (HWND local = FindWindowExW(nullptr, nullptr, className, title)) return local;
  // Peers are asked by title alone, so a search that names a class ends with this process's own
  // windows.
  if (className != nullptr || title == nullptr) return nullptr;
  return winternal::FindPeerWindow(title);
}

HWND FindWindowExW(HWND parent, HWND after, LPCWSTR className, LPCWSTR title) {
  Guard guard(TheDesktop().lock);
  std::vector<HWND> candidates;
  if (parent == nullptr) {
    candidates = TheDesktop().zorder;
  } else {
    for (const auto& [value, w] : TheDesktop().windows)  // in creation order
      if (w->parent == parent) candidates.push_back(w->handle);
  }
  auto it = candidates.begin();
  if (after != nullptr) {
    // Starts behind `after`, so passing each result back in walks through all the matches. When
    // `after` is not a candidate the iterator is already at the end, and nothing is found.
    it = std::find(candidates.begin(), candidates.end(), after);
    if (it != candidates.end()) ++it;
  }
  for (; it != candidates.end(); ++it)
    if (Matches(*FindWindow(*it), className, title)) return *it;
  return nullptr;
}

HWND GetDesktopWindow() { return kDesktopWindow; }

HWND CreateDialogIndirectParamW(HINSTANCE, const DLGTEMPLATE* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  // A template with controls is refused; what can be built here is a dialog without any.
  if (dialogTemplate == nullptr || dialogTemplate->cdit != 0)
    return winternal::Fail(ERROR_INVALID_PARAMETER, HWND{nullptr});
  const DLGTEMPLATE& t = *dialogTemplate;
  // Made on the spot rather than looked up, so dialogs work without a registered class.
  const WindowClass cls{kDialogClassStyle, &DefDlgProcW, LoadCursorW(nullptr, IDC_ARROW)};
  HWND handle = NewWindow(cls, ClassKey(WC_DIALOG), t.dwExtendedStyle, t.style,
                          RECT{t.x, t.y, t.x + t.cx, t.y + t.cy}, owner);
  {
    // Set before the creation messages, so that DefDlgProcW finds the dialog procedure from
    // WM_NCCREATE on.
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(handle);
    w->dialog = true;
    w->dialogLongs[DWLP_DLGPROC / 8] = reinterpret_cast<LONG_PTR>(proc);
  }
  CREATESTRUCTW create{reinterpret_cast<LPVOID>(param), nullptr, nullptr, owner, t.cy, t.cx, t.y, t.x,
                       static_cast<LONG>(t.style), u"", WC_DIALOG, t.dwExtendedStyle};
  if (!SendCreation(handle, &create)) return nullptr;
  // The dialog is still hidden while its procedure sets it up. KeepInWorkArea then corrects the
  // place it chose, and only after that is it shown, so it does not appear in one place and jump
  // to another.
  Send(handle, WM_INITDIALOG, 0, param);
  KeepInWorkArea(handle);
  // The procedure may have ended the window's life during WM_INITDIALOG, so the handle is tested
  // here and once more for the result.
  if (IsWindow(handle) && (t.style & WS_VISIBLE)) ShowWindow(handle, SW_SHOW);
  return IsWindow(handle) ? handle : nullptr;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  // The dialog procedure sees each message first. A non-zero return means "handled", and the
  // answer to the sender is then what it stored under DWLP_MSGRESULT, except for WM_INITDIALOG.
  if (proc != nullptr && proc(dialog, message, wParam, lParam)) {
    if (message == WM_INITDIALOG) return TRUE;
    return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
  }
  if (message == WM_CLOSE) {
    // Posted rather than sent, so WM_CLOSE returns before the command is handled. Closing does not
    // destroy the dialog here; that is up to whoever handles the command.
    PostMessageW(dialog, WM_COMMAND, 2 /* IDCANCEL */, 0);
    return 0;
  }
  if (message == WM_INITDIALOG) return TRUE;
  return DefWindowProcW(dialog, message, wParam, lParam);
}

// Records the result, hides the dialog and leaves it in existence; the handle stays valid until
// DestroyWindow.
BOOL EndDialog(HWND dialog, LONG_PTR result) {
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(dialog);
    if (w == nullptr || !w->dialog) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    w->dialogEnded = true;
    w->dialogResult = result;
  }
  // As Windows does, the dialog hides at once, whether a modal loop runs it or not, and hands the
  // activation to its owner (which its modal loop may still keep disabled).
  if (!WasVisible(dialog)) return TRUE;
  const HWND owner = GetWindow(dialog, GW_OWNER);
  const bool active = GetActiveWindow() == dialog;
  // Hide chooses the next window through NextActive, which skips a disabled owner. The steps below
  // are for an active dialog whose owner is visible and not iconic, and activate that owner even
  // while it is disabled.
  if (!active || owner == nullptr || !IsWindowVisible(owner) || IsIconic(owner)) {
    Hide(dialog);
    return TRUE;
  }
  Send(dialog, WM_SHOWWINDOW, FALSE, 0);
  if (SetVisible(dialog, false)) winternal::NotifyPresenter(dialog);
  winternal::ActivateWindow(owner, WA_ACTIVE);
  return TRUE;
}

// TRUE means that the message has been dealt with and the caller must not dispatch it again.
// Messages for any window but the dialog itself are left to the caller.
BOOL IsDialogMessageW(HWND dialog, MSG* message) {
  if (message == nullptr || message->hwnd != dialog || !IsWindow(dialog)) return FALSE;
  if (message->message == WM_KEYDOWN) {
    // A window that wants all keys gets Enter and Escape as keys, and maps them itself; any other
    // dialog takes Enter as IDOK and Escape as IDCANCEL.
    const LRESULT code = Send(dialog, WM_GETDLGCODE, message->wParam, reinterpret_cast<LPARAM>(message));
    const bool wantsAll = (code & DLGC_WANTALLKEYS) != 0;
    // The comma discards the answer to the command: the key counts as handled whatever the dialog
    // returned.
    if (!wantsAll && message->wParam == VK_RETURN) return Send(dialog, WM_COMMAND, 1 /* IDOK */), TRUE;
    if (!wantsAll && message->wParam == VK_ESCAPE) return Send(dialog, WM_COMMAND, 2 /* IDCANCEL */), TRUE;
  }
  TranslateMessage(message);
  DispatchMessageW(message);
  return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
  if (!IsWindow(window)) return WindowFails();
  winternal::RequireOwner(window, "ShowWindow");
  // Taken before anything changes, because the result tells whether the window was visible
  // earlier, not whether the call succeeded.
  const BOOL was = WasVisible(window) ? TRUE : FALSE;
  switch (command) {
    case SW_HIDE: Hide(window); break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED: Minimize(window); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      // Put back in place first, so that the window is no longer iconic when Show activates it.
      Restore(window);
      Show(window, true);
      break;
    // All remaining commands show the window, but of these only SW_SHOW activates it.
    default: Show(window, command == SW_SHOW);
  }
  return was;
}

BOOL IsWindowVisible(HWND window) { return WasVisible(window) ? TRUE : FALSE; }

BOOL IsIconic(HWND window) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  return w != nullptr && (w->style & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled;
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr) return WindowFails();
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  // Already in the wanted state: enabling an enabled window makes both sides false, and no
  // WM_ENABLE is sent.
  if (wasDisabled == !enable) return wasDisabled;
  Send(window, WM_ENABLE, enable ? TRUE : FALSE);
  if (!enable) winternal::ForgetWindowInputState(window);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  return w != nullptr && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  // Has to come before IsWindow, which knows only the windows in this map. For a foreign window
  // the stacking and the flags are passed on, but not the position or size.
  if (winternal::IsForeignWindow(window)) return winternal::SetForeignWindowPos(window, insertAfter, flags);
  if (!IsWindow(window)) return WindowFails();
  winternal::RequireOwner(window, "SetWindowPos");
  // Hiding comes first and showing last, so that in both cases the new stacking and place are set
  // while the window is out of sight.
  if (flags & SWP_HIDEWINDOW) Hide(window);
  if (!(flags & SWP_NOZORDER)) Restack(window, insertAfter);
  Place(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, flags);
  if (flags & SWP_SHOWWINDOW) Show(window, !(flags & SWP_NOACTIVATE));
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (window == kDesktopWindow && rect != nullptr) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  // For a minimised window this is the parked rectangle, not the one it will return to.
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr || rect == nullptr) return WindowFails();
  *rect = w->rect;
  return TRUE;
}

// Windows have no frame in this layer, so the client area is the whole window moved to 0,0: 100,50
// to 300,200 gives 0,0 to 200,150. For the same reason the two conversions below shift by the
// window's corner alone.
BOOL GetClientRect(HWND window, RECT* rect) {
  if (!GetWindowRect(window, rect)) return FALSE;
  OffsetRect(rect, -rect->left, -rect->top);
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  RECT r;
  if (point == nullptr || !GetWindowRect(window, &r)) return FALSE;
  point->x += r.left;
  point->y += r.top;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  RECT r;
  if (point == nullptr || !GetWindowRect(window, &r)) return FALSE;
  point->x -= r.left;
  point->y -= r.top;
  return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  if (w == nullptr) return WindowFails();
  RECT area{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  // Clipped to the window, so an area wholly outside it is empty and leaves no update behind.
  if (rect != nullptr) IntersectRect(&area, &area, rect);
  if (IsRectEmpty(&area)) return TRUE;
  // The union can cover more than was asked for: 0,0 to 10,10 and 90,90 to 100,100 together give
  // 0,0 to 100,100.
  if (w->hasUpdate) UnionRect(&w->update, &w->update, &area);
  else w->update = area;
  w->hasUpdate = true;
  // No WM_PAINT is queued here. The flag set above is the record of the pending paint, and this
  // wakes whoever is waiting for a change.
  TheDesktop().changed.notify_all();
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  if (w == nullptr) return WindowFails();
  // The update area is kept as one rectangle: validating part of it validates all of it when it covers it.
  RECT covered{};
  // With an update area of 0,0 to 50,50, validating 0,0 to 100,100 clears it, while validating 0,0
  // to 50,25 leaves the whole area pending.
  if (rect == nullptr || (IntersectRect(&covered, &w->update, rect) && EqualRect(&covered, &w->update)))
    w->hasUpdate = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr) return FALSE;
  if (rect != nullptr) *rect = w->hasUpdate ? w->update : RECT{};
  return w->hasUpdate ? TRUE : FALSE;
}

// Sends WM_PAINT at once when something is pending. It does not clear the update area itself; that
// happens when the window's procedure validates it. With nothing pending, the result only tells
// whether the window exists.
BOOL UpdateWindow(HWND window) {
  if (!GetUpdateRect(window, nullptr, FALSE)) return IsWindow(window);
  Send(window, WM_PAINT);
  return TRUE;
}

HRESULT DwmIsCompositionEnabled(BOOL* enabled) {
  if (enabled == nullptr) return E_INVALIDARG;
  Guard guard(TheDesktop().lock);
  *enabled = TheDesktop().composition ? TRUE : FALSE;
  return S_OK;
}

namespace wwin {

BOOL SetLayeredContent(HWND window, const RECT* rect, int width, int height, std::vector<std::uint32_t> pixels,
                       BYTE constantAlpha) {
  // There must be one pixel value for each position. The product is formed in size_t, because
  // 50000 by 50000 is already too large for an int.
  if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr) return WindowFails();
    if (!(w->exStyle & WS_EX_LAYERED)) return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
    w->layered = {true, width, height, constantAlpha, std::move(pixels)};
    // Stored directly, without WM_MOVE or WM_SIZE. A null `rect` leaves the window where it is.
    if (rect != nullptr) w->rect = *rect;
  }
  winternal::NotifyPresenter(window);
  return TRUE;
}

// The counterpart for windows without WS_EX_LAYERED: the content has a constant alpha of 255 and
// the rectangle is left alone. Each of the two functions refuses the other's kind of window.
BOOL SetWindowContent(HWND window, int width, int height, std::vector<std::uint32_t> pixels) {
  if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
    return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr) return WindowFails();
    if (w->exStyle & WS_EX_LAYERED) return winternal::Fail(ERROR_INVALID_PARAMETER, FALSE);
    w->layered = {true, width, height, 255, std::move(pixels)};
  }
  winternal::NotifyPresenter(window);
  return TRUE;
}

// Everything is copied under one lock, so the fields belong to the same moment and the picture
// stays usable after the window has gone.
bool PictureOf(HWND window, WindowPicture* picture) {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(window);
  if (w == nullptr) return false;
  const Window* owner = FindWindow(w->owner);
  picture->window = window;
  picture->visible = winternal::IsShown(*w);
  picture->iconic = (w->style & WS_MINIMIZE) != 0 && (w->style & WS_VISIBLE) != 0;
  picture->rect = w->rect;
  picture->title = w->text;
  picture->className = w->className;
  picture->owner = w->owner;
  // A window without an owner, or whose owner is gone, counts as having an enabled one.
  picture->ownerEnabled = owner == nullptr || !(owner->style & WS_DISABLED);
  picture->exStyle = w->exStyle;
  picture->foreground = TheDesktop().foreground == window;
  picture->layered = (w->exStyle & WS_EX_LAYERED) != 0;
  picture->constantAlpha = w->layered.alpha;
  picture->width = w->layered.width;
  picture->height = w->layered.height;
  picture->pixels = w->layered.pixels;
  // Climbs from the window through its owners until one has an icon, preferring the big one at
  // each step. The loop does not start when `picture` already holds an icon, so callers pass a
  // fresh one.
  for (const Window* holder = w; holder != nullptr && picture->icon == nullptr; holder = FindWindow(holder->owner))
    picture->icon = holder->icons[ICON_BIG] != nullptr ? holder->icons[ICON_BIG] : holder->icons[ICON_SMALL];
  return true;
}

// Topmost first, without hidden and minimised windows.
std::vector<HWND> StackingOrder() {
  std::vector<HWND> shown;
  Guard guard(TheDesktop().lock);
  for (HWND h : TheDesktop().zorder)
    if (winternal::IsShown(*FindWindow(h))) shown.push_back(h);
  return shown;
}

std::vector<WindowPicture> VisibleWindows() {
  std::vector<HWND> visible;
  {
    Guard guard(TheDesktop().lock);
    // Walks the z-order backwards, so the bottom window comes first, the reverse of StackingOrder.
    // Drawn in this order, later pictures cover earlier ones.
    for (auto it = TheDesktop().zorder.rbegin(); it != TheDesktop().zorder.rend(); ++it)
      if (winternal::IsShown(*FindWindow(*it))) visible.push_back(*it);
  }
  std::vector<WindowPicture> pictures;
  for (HWND h : visible) {
    WindowPicture p;
    // PictureOf takes the lock for each window in turn, so a window destroyed since the list was
    // made gives false and is left out.
    if (PictureOf(h, &p)) pictures.push_back(std::move(p));
  }
  return pictures;
}

// Only keeps the position; the window's own thread carries out the move later in
// TakeOutsidePlacement. InjectWindowState works the same way through TakeOutsideState.
void InjectWindowPlacement(HWND window, POINT topLeft) {
  KeepOutsideChange(window, &Window::outsidePlace, topLeft, &TakeOutsidePlacement);
}

void InjectWindowState(HWND window, bool iconic) {
  KeepOutsideChange(window, &Window::outsideIconic, iconic, &TakeOutsideState);
}

void SetComposition(bool enabled) {
  std::vector<HWND> windows;
  {
    Guard guard(TheDesktop().lock);
    // Setting the current value again sends the windows nothing.
    if (TheDesktop().composition == enabled) return;
    TheDesktop().composition = enabled;
    windows = winternal::TopLevelWindows();
  }
  // Posted after the lock is released, so this call does not wait for any window's procedure.
  for (HWND window : windows) PostMessageW(window, WM_DWMCOMPOSITIONCHANGED, 0, 0);
}

// The desktop keeps the bare pointer and does not delete it. Null ends the notifications.
void SetPresenter(Presenter* presenter) {
  Guard guard(TheDesktop().lock);
  TheDesktop().presenter = presenter;
}

// Counts everything in the map, hidden and child windows included.
long LiveWindows() {
  Guard guard(TheDesktop().lock);
  return static_cast<long>(TheDesktop().windows.size());
}

}  // namespace wwin

namespace winternal {

// Enters the child in the map but not in the z-order, so StackingOrder and VisibleWindows do not
// list it. It is visible from the start and gets no creation messages. FindWindowExW finds it
// through its parent, and DestroyWindow on the parent destroys it too.
HWND CreateChildWindow(HWND parent, const std::u16string& className, const std::u16string& title, const RECT& rect) {
  const WindowClass cls{0, &DefWindowProcW, nullptr};
  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(winternal::NewHandleValue());
  w->thread = GetCurrentThreadId();
  w->className = className;
  w->proc = cls.proc;
  w->style = WS_VISIBLE;
  w->parent = parent;
  w->rect = rect;
  w->text = title;
  HWND handle = w->handle;
  Guard guard(TheDesktop().lock);
  TheDesktop().windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(w));
  return handle;
}

// Switches the bit without WM_SHOWWINDOW, a change of activation or a check of the calling thread.
// If the state is already the wanted one, nobody is notified.
void SetShellWindowShown(HWND window, bool shown) {
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr || ((w->style & WS_VISIBLE) != 0) == shown) return;
    if (shown) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
  }
  NotifyChangeAndWakeOwner(window);
}

// Stores the rectangle without WM_MOVE or WM_SIZE, again from any thread. An equal rectangle
// changes nothing and wakes nobody.
void SetShellWindowRect(HWND window, const RECT& rect) {
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr || EqualRect(&w->rect, &rect)) return;
    w->rect = rect;
  }
  NotifyChangeAndWakeOwner(window);
}

void ResetWindows() {
  // Declared before the guard, so it is destroyed after it: the Window objects swapped in below
  // are freed once the lock has been released.
  std::map<std::uintptr_t, std::unique_ptr<Window>> windows;
  Guard guard(TheDesktop().lock);
  Desktop& d = TheDesktop();
  CancelSentMessages(nullptr);
  // The windows vanish without WM_DESTROY or any other message to their procedures.
  windows.swap(d.windows);
  d.zorder.clear();
  d.queues.clear();
  d.foreground = d.capture = nullptr;
  d.cursorPos = POINT{};
  d.cursor = nullptr;
  d.asyncKeys = {};
  d.input.clear();
  d.places.clear();
  d.activating = nullptr;
  d.activationOrder = 0;
  d.endedThreads.clear();
  d.lastPressWindow = nullptr;
  d.lastPressTime = -1;
  d.presenter = nullptr;
  d.composition = true;
  // Registered classes go as well, so CreateWindowExW fails until they are registered again.
  Classes().clear();
}

}  // namespace winternal
