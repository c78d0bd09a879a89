// Input: injection in screen coordinates, routing to windows (capture, z-order, transparent pixels of
// layered windows), double clicks, mouse activation, activation and focus, capture, the cursor, key
// state, the caption-drag move loop and the default window procedure.

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "clock/clock.h"
#include "desktop_internal.h"
#include "handles.h"
#include "win32/clipboard.h"
#include "win32/sync.h"

namespace {

using winternal::Desktop;
using winternal::FindWindow;
using winternal::Guard;
using winternal::TheDesktop;
using winternal::Window;

bool Down(const Desktop& d, UINT key) { return (d.asyncKeys[key] & 0x80) != 0; }

WPARAM MouseKeys(const Desktop& d) {
  WPARAM keys = 0;
  if (Down(d, VK_LBUTTON)) keys |= MK_LBUTTON;
  if (Down(d, VK_RBUTTON)) keys |= MK_RBUTTON;
  if (Down(d, VK_MBUTTON)) keys |= MK_MBUTTON;
  if (Down(d, VK_SHIFT)) keys |= MK_SHIFT;
  if (Down(d, VK_CONTROL)) keys |= MK_CONTROL;
  return keys;
}

// Lock held. Queues a pointer event at the screen point `pt` that arrived in `window` at its `client`
// point (`extra`: a wheel's delta; `kind` Into: for that window whatever the capture), with the buttons
// and keys down as it is made.
void QueuePointerIn(HWND window, UINT message, POINT client, POINT pt, WPARAM extra,
                    winternal::RawInput::Kind kind = winternal::RawInput::Kind::Pointer) {
  Desktop& d = TheDesktop();
  d.cursorPos = pt;
  WPARAM wParam = MouseKeys(d);
  LPARAM lParam = 0;
  if (message == WM_MOUSEWHEEL) {
    wParam = MAKEWPARAM(static_cast<int>(wParam), static_cast<int>(extra));
    lParam = MAKELPARAM(pt.x, pt.y);  // wheel positions are in screen coordinates
  }
  winternal::RawInput in;
  in.kind = kind;
  in.message = MSG{nullptr, message, wParam, lParam, winternal::MessageTime(), pt};
  in.window = window;
  in.client = client;
  winternal::QueueInputLocked(std::move(in));
}

// Lock held. The same at a screen point, in the window the user saw under it then.
void QueuePointerAt(UINT message, POINT pt, WPARAM extra) {
  const HWND under = winternal::WindowAtLocked(pt);
  const Window* w = FindWindow(under);
  QueuePointerIn(under, message, w != nullptr ? POINT{pt.x - w->rect.left, pt.y - w->rect.top} : POINT{}, pt, extra);
}

// Lock held. The window of the family that owns no window (the window itself when it has no owner).
Window* RootOwner(Window* w) {
  while (Window* owner = FindWindow(w->owner)) w = owner;
  return w;
}

// Lock held. The window an activation of `window` reaches: the window itself, or, while it is disabled
// (a modal box or dialog runs over it), the window of its family that was active last (that box); null
// when that one is hidden or disabled too.
HWND ActivationTarget(HWND window) {
  Window* w = FindWindow(window);
  if (w != nullptr && (w->style & WS_DISABLED)) w = FindWindow(RootOwner(w)->lastActive);
  return w != nullptr && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED) ? w->handle : nullptr;
}

// Lock held. A key message, with its layout text.
winternal::RawInput KeyInput(UINT message, WPARAM wParam, LPARAM lParam, std::optional<std::u16string> text = {}) {
  winternal::RawInput in;
  in.kind = winternal::RawInput::Kind::Key;
  in.message = MSG{nullptr, message, wParam, lParam, winternal::MessageTime(), TheDesktop().cursorPos};
  in.text = std::move(text);
  return in;
}

// Lock held. Queues a key message for the focus.
void QueueKey(UINT message, WPARAM wParam, LPARAM lParam, std::optional<std::u16string> text = {}) {
  winternal::QueueInputLocked(KeyInput(message, wParam, lParam, std::move(text)));
}

void SetKey(Desktop& d, UINT key, bool down) {
  BYTE& state = d.asyncKeys[key & 0xFF];
  if (down && !(state & 0x80)) state ^= 0x01;
  state = static_cast<BYTE>(down ? (state | 0x80) : (state & ~0x80));
}

// Lock held. A key pressed or released now.
winternal::RawInput KeyStroke(UINT key, bool down, std::optional<std::u16string> layoutText) {
  const bool repeat = down && Down(TheDesktop(), key);
  SetKey(TheDesktop(), key, down);
  // lParam: repeat count 1, bit 30 the previous state, bit 31 released.
  const LPARAM flags = 1 | (repeat || !down ? (1 << 30) : 0) | (down ? 0 : static_cast<LPARAM>(1u << 31));
  return KeyInput(down ? WM_KEYDOWN : WM_KEYUP, key, flags, down ? std::move(layoutText) : std::nullopt);
}

// Queues a key pressed or released (`arrived`: the window a display delivered it to).
void PostKey(UINT key, bool down, std::optional<std::u16string> layoutText, HWND arrived = nullptr) {
  Guard guard(TheDesktop().lock);
  winternal::RawInput in = KeyStroke(key, down, std::move(layoutText));
  in.window = arrived;
  winternal::QueueInputLocked(std::move(in));
}

UINT ButtonKey(wwin::Button button) {
  switch (button) {
    case wwin::Button::Left: return VK_LBUTTON;
    case wwin::Button::Right: return VK_RBUTTON;
    default: return VK_MBUTTON;
  }
}

UINT ButtonMessage(wwin::Button button, bool down) {
  const UINT base = button == wwin::Button::Left ? WM_LBUTTONDOWN
                    : button == wwin::Button::Right ? WM_RBUTTONDOWN
                                                    : WM_MBUTTONDOWN;
  return down ? base : base + 1;
}

void RaiseWithOwned(HWND window) {
  std::vector<HWND> owned;
  {
    Guard guard(TheDesktop().lock);
    auto& z = TheDesktop().zorder;
    if (FindWindow(window) == nullptr) return;
    z.erase(std::remove(z.begin(), z.end(), window), z.end());
    auto at = z.begin();
    if (!(FindWindow(window)->exStyle & WS_EX_TOPMOST))
      while (at != z.end() && (FindWindow(*at)->exStyle & WS_EX_TOPMOST)) ++at;
    z.insert(at, window);
    for (HWND h : z)
      if (FindWindow(h)->owner == window) owned.push_back(h);
  }
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) RaiseWithOwned(*it);
}

// Runs `action` on the window's thread: at once on its own; on another thread's window without
// waiting for it, in order with what else is sent to that thread and before its posted messages, as
// Windows sends messages: a deactivation from another thread (the display's focus going to another
// program) is never taken after an activation that came later.
void OnThreadOf(HWND window, std::function<void()> action) {
  {
    Guard guard(TheDesktop().lock);
    const Window* w = FindWindow(window);
    if (w == nullptr) return;
    if (w->thread != GetCurrentThreadId()) {
      winternal::QueueActionLocked(window, std::move(action));
      return;
    }
  }
  action();
}

// Tells a window of its activation or capture change, on its own thread.
void Tell(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  OnThreadOf(window, [=] {
    if (IsWindow(window)) SendMessageW(window, message, wParam, lParam);
  });
}

// On a thread that lost the activation to another program's window (or another thread's): the
// keyboard focus goes with it, as on Windows, so that a window that hides when it loses the focus (a
// combo box's list) closes as one that hides when it loses the activation (a menu) does. A thread
// active again meanwhile keeps its focus.
void DropFocusOfInactiveThread() {
  {
    Guard guard(TheDesktop().lock);
    if (winternal::CurrentQueue().active != nullptr) return;
  }
  SetFocus(nullptr);
}

constexpr std::uintptr_t kFirstSystemCursor = 32512;

// On the window's thread: someone else's activation, as the user's switch to a window makes it the
// foreground window, unless it is already; a box's target window of another thread takes it on its
// own thread.
void TakeOutsideActivation(HWND window) {
  HWND target = nullptr;
  {
    Guard guard(TheDesktop().lock);
    Window* w = FindWindow(window);
    if (w == nullptr || !std::exchange(w->outsideActivation, false)) return;
    target = ActivationTarget(window);
    if (target == nullptr || target == TheDesktop().foreground) return;
    if (FindWindow(target)->thread != GetCurrentThreadId()) {
      winternal::ActivateFromOutsideLocked(target);
      return;
    }
  }
  winternal::ActivateWindow(target, WA_ACTIVE);
}

}  // namespace

namespace winternal {

const Window* KeyTargetLocked(HWND arrived) { return KeyTargetLocked(arrived, TheDesktop().foreground); }

const Window* KeyTargetLocked(HWND arrived, HWND foreground) {
  const Window* fg = FindWindow(foreground);
  if (fg == nullptr) return FindWindow(ActivationTarget(arrived));
  const Window* focus = FindWindow(QueueOf(fg->thread).focus);
  // Between the foreground's change and the new window's WM_ACTIVATE taking the focus, the thread's
  // focus is still in the window that was active: a key then is the new foreground window's.
  const Window* within = focus;
  while (within != nullptr && within != fg) within = FindWindow(within->parent);
  return within != nullptr ? focus : fg;
}

void InjectButtonInto(HWND target, wwin::Button button, bool down, POINT client, POINT screen) {
  Guard guard(TheDesktop().lock);
  SetKey(TheDesktop(), ButtonKey(button), down);
  QueuePointerIn(target, ButtonMessage(button, down), client, screen, 0, RawInput::Kind::Into);
}

void ActivateWindow(HWND window, WPARAM how) {
  HWND old;
  bool threadLeft = false;  // the old foreground window's thread has no active window after this
  {
    Guard guard(TheDesktop().lock);
    Desktop& d = TheDesktop();
    old = d.foreground;
    // An activation from outside not yet taken is older than the program's own: one that would bring
    // the foreground window has, and one that would bring another is superseded.
    for (auto& [key, w] : d.windows)
      if (w->outsideActivation && (old != window || ActivationTarget(w->handle) == window)) w->outsideActivation = false;
    if (old == window) return;
    d.foreground = window;
    Window* w = FindWindow(window);
    if (const Window* previous = FindWindow(old)) {
      QueueOf(previous->thread).active = nullptr;
      threadLeft = w == nullptr || w->thread != previous->thread;
    }
    if (w != nullptr) {
      QueueOf(w->thread).active = window;
      RootOwner(w)->lastActive = window;
    }
  }
  if (window != nullptr) RaiseWithOwned(window);
  NotifyPresenterOfForeground(window);
  if (old != nullptr) {
    Tell(old, WM_NCACTIVATE, FALSE, 0);
    Tell(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(window));
    if (threadLeft) OnThreadOf(old, DropFocusOfInactiveThread);
  }
  if (window != nullptr && IsWindow(window)) {
    SendMessageW(window, WM_NCACTIVATE, TRUE, 0);
    SendMessageW(window, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(old));
  }
}

void ActivateFromOutsideLocked(HWND window) {
  Window* w = FindWindow(window);
  if (w == nullptr || std::exchange(w->outsideActivation, true)) return;
  QueueActionLocked(window, [window] { TakeOutsideActivation(window); });
}

void WindowHidden(HWND window) {
  Guard guard(TheDesktop().lock);
  Window* w = FindWindow(window);
  if (w == nullptr) return;
  Window* root = RootOwner(w);
  if (root->lastActive != window) return;
  const Window* owner = FindWindow(w->owner);
  const bool activatable = owner != nullptr && (owner->style & WS_VISIBLE) && !(owner->style & WS_DISABLED);
  root->lastActive = activatable ? owner->handle : nullptr;
}

void ForgetWindowInputState(HWND window) {
  Guard guard(TheDesktop().lock);
  Desktop& d = TheDesktop();
  if (d.capture == window) d.capture = nullptr;
  if (d.foreground == window) d.foreground = nullptr;
  if (d.activating == window) d.activating = nullptr;
  if (d.lastPressWindow == window) d.lastPressWindow = nullptr;
  for (auto& [thread, q] : d.queues) {
    if (q->focus == window) q->focus = nullptr;
    if (q->active == window) q->active = nullptr;
  }
}

namespace {

// Whether the press reaches its window, once the window said whether it activates it.
bool AskMouseActivation(const MSG& press) {
  if (!IsWindow(press.hwnd)) return false;
  if (GetForegroundWindow() == press.hwnd) return true;
  const LRESULT answer =
      SendMessageW(press.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(press.hwnd), MAKELPARAM(HTCLIENT, press.message));
  if ((answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) && IsWindow(press.hwnd))
    ActivateWindow(press.hwnd, WA_CLICKACTIVE);
  return answer != MA_ACTIVATEANDEAT && answer != MA_NOACTIVATEANDEAT && IsWindow(press.hwnd);
}

}  // namespace

bool MouseActivate(const MSG& press) {
  const bool delivered = AskMouseActivation(press);
  Guard guard(TheDesktop().lock);
  Desktop& d = TheDesktop();
  if (d.activating == press.hwnd) d.activating = nullptr;  // the input behind it goes where the foreground is now
  d.changed.notify_all();
  return delivered;
}

void RunMoveLoop(HWND window, POINT start) {
  RECT origin;
  if (!GetWindowRect(window, &origin)) return;
  SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(window);
  MSG m;
  for (;;) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the loop that called us sees it too
      break;
    }
    if (m.message == WM_MOUSEMOVE && m.hwnd == window) {
      SetWindowPos(window, nullptr, origin.left + m.pt.x - start.x, origin.top + m.pt.y - start.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      SetWindowPos(window, nullptr, origin.left, origin.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    } else if (m.message == WM_LBUTTONUP) {
      break;
    } else if (!(m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) &&
               !(m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)) {
      DispatchMessageW(&m);
    }
    if (GetCapture() != window) break;
  }
  if (GetCapture() == window) ReleaseCapture();
  if (IsWindow(window)) SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace winternal

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (winternal::DefaultImeHandling(window, message, wParam, lParam, &result)) return result;
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETTEXT: {
      bool renamed = false;
      {
        Guard guard(TheDesktop().lock);
        Window* w = FindWindow(window);
        const std::u16string text = lParam == 0 ? u"" : reinterpret_cast<LPCWSTR>(lParam);
        if (w == nullptr || w->text == text) return TRUE;
        w->text = text;
        renamed = w->parent == nullptr;  // a top-level window's caption is what the desktop lists
      }
      if (renamed) winternal::NotifyPresenter(window);
      return TRUE;
    }
    case WM_PAINT: ValidateRect(window, nullptr); return 0;
    case WM_ERASEBKGND: return 0;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) SetFocus(window);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == static_cast<WPARAM>(HTCAPTION)) SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MOVE: winternal::RunMoveLoop(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}); break;
        case SC_CLOSE: SendMessageW(window, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(window, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(window, SW_RESTORE); break;
      }
      return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_SETICON:
    case WM_GETICON: {
      HICON old = nullptr;
      bool changed = false;
      {
        Guard guard(TheDesktop().lock);
        Window* w = FindWindow(window);
        if (w == nullptr || wParam > ICON_BIG) return 0;
        HICON& slot = w->icons[wParam];
        old = slot;
        if (message == WM_SETICON) slot = reinterpret_cast<HICON>(lParam);
        changed = slot != old && w->parent == nullptr;  // a top-level window's icon is the desktop's to show
      }
      if (changed) winternal::NotifyPresenter(window);
      return reinterpret_cast<LRESULT>(old);
    }
    default: return 0;
  }
}

HWND SetFocus(HWND window) {
  if (window != nullptr) {
    if (!IsWindow(window)) return winternal::Fail(ERROR_INVALID_WINDOW_HANDLE, HWND{nullptr});
    winternal::RequireOwner(window, "SetFocus");
  }
  HWND old;
  {
    Guard guard(TheDesktop().lock);
    winternal::Queue& q = winternal::CurrentQueue();
    old = q.focus;
    if (old == window) return old;
    q.focus = window;
  }
  if (old != nullptr && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window != nullptr && IsWindow(window)) SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  Guard guard(TheDesktop().lock);
  return winternal::CurrentQueue().focus;
}

HWND SetCapture(HWND window) {
  if (!IsWindow(window)) return nullptr;
  winternal::RequireOwner(window, "SetCapture");
  HWND old;
  {
    Guard guard(TheDesktop().lock);
    old = std::exchange(TheDesktop().capture, window);
  }
  if (old != nullptr && old != window) Tell(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
  return old;
}

BOOL ReleaseCapture() {
  HWND old = GetCapture();
  if (old == nullptr) return TRUE;
  {
    Guard guard(TheDesktop().lock);
    TheDesktop().capture = nullptr;
  }
  SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  Guard guard(TheDesktop().lock);
  const Window* w = FindWindow(TheDesktop().capture);
  return w != nullptr && w->thread == GetCurrentThreadId() ? w->handle : nullptr;
}

HWND SetActiveWindow(HWND window) {
  if (window != nullptr) winternal::RequireOwner(window, "SetActiveWindow");
  HWND old = GetActiveWindow();
  winternal::ActivateWindow(window, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() {
  Guard guard(TheDesktop().lock);
  return winternal::CurrentQueue().active;
}

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  winternal::RequireOwner(window, "SetForegroundWindow");
  winternal::ActivateWindow(window, WA_ACTIVE);
  return TRUE;
}

HWND GetForegroundWindow() {
  Guard guard(TheDesktop().lock);
  return TheDesktop().foreground;
}

HWND WindowFromPoint(POINT point) {
  Guard guard(TheDesktop().lock);
  return winternal::WindowAtLocked(point);
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (instance == nullptr) {
    if (!IS_INTRESOURCE(name)) return winternal::Fail(ERROR_INVALID_PARAMETER, HCURSOR{nullptr});
    // System cursors are shared: the same value for the same id, never freed.
    return reinterpret_cast<HCURSOR>(reinterpret_cast<std::uintptr_t>(name) - kFirstSystemCursor + 1);
  }
  return static_cast<HCURSOR>(
      winternal::InsertHandle(winternal::HandleKind::Cursor, std::make_shared<winternal::HandleObject>()));
}

BOOL DestroyCursor(HCURSOR cursor) {
  if (reinterpret_cast<std::uintptr_t>(cursor) < 0x1000) return TRUE;  // a shared system cursor
  return winternal::RemoveHandle(cursor, winternal::HandleKind::Cursor) ? TRUE : winternal::Fail(ERROR_INVALID_HANDLE, FALSE);
}

HCURSOR SetCursor(HCURSOR cursor) {
  Guard guard(TheDesktop().lock);
  return std::exchange(TheDesktop().cursor, cursor);
}

HCURSOR GetCursor() {
  Guard guard(TheDesktop().lock);
  return TheDesktop().cursor;
}

BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  Guard guard(TheDesktop().lock);
  const winternal::Queue& q = winternal::CurrentQueue();
  *point = q.hasCursor ? q.cursor : TheDesktop().cursorPos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  Guard guard(TheDesktop().lock);
  TheDesktop().cursorPos = POINT{x, y};
  winternal::CurrentQueue().hasCursor = false;
  return TRUE;
}

SHORT GetKeyState(int key) {
  Guard guard(TheDesktop().lock);
  const BYTE state = winternal::CurrentQueue().keys[static_cast<size_t>(key) & 0xFF];
  return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int key) {
  Guard guard(TheDesktop().lock);
  return (TheDesktop().asyncKeys[static_cast<size_t>(key) & 0xFF] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

HKL ActivateKeyboardLayout(HKL layout, UINT) { return layout; }

namespace wwin {

void InjectMouseMove(int x, int y) {
  Guard guard(TheDesktop().lock);
  QueuePointerAt(WM_MOUSEMOVE, POINT{x, y}, 0);
}

void InjectMouseButton(Button button, bool down, int x, int y) {
  Guard guard(TheDesktop().lock);
  SetKey(TheDesktop(), ButtonKey(button), down);
  QueuePointerAt(ButtonMessage(button, down), POINT{x, y}, 0);
}

void InjectMouseWheel(int delta, int x, int y) {
  Guard guard(TheDesktop().lock);
  QueuePointerAt(WM_MOUSEWHEEL, POINT{x, y}, static_cast<WPARAM>(delta));
}

void InjectMouseMoveIn(HWND window, POINT client, POINT screen) {
  Guard guard(TheDesktop().lock);
  QueuePointerIn(window, WM_MOUSEMOVE, client, screen, 0);
}

void InjectMouseButtonIn(HWND window, Button button, bool down, POINT client, POINT screen) {
  Guard guard(TheDesktop().lock);
  SetKey(TheDesktop(), ButtonKey(button), down);
  QueuePointerIn(window, ButtonMessage(button, down), client, screen, 0);
}

void InjectMouseWheelIn(HWND window, int delta, POINT client, POINT screen) {
  Guard guard(TheDesktop().lock);
  QueuePointerIn(window, WM_MOUSEWHEEL, client, screen, static_cast<WPARAM>(delta));
}

void InjectKey(UINT key, bool down) { PostKey(key, down, std::nullopt); }

void InjectKey(UINT key, bool down, const std::u16string& layoutText) { PostKey(key, down, layoutText); }

void InjectKeyIn(HWND window, UINT key, bool down, const std::u16string& layoutText) {
  PostKey(key, down, layoutText, window);
}

std::uint64_t HoldKeyPlace(HWND window) {
  Guard guard(TheDesktop().lock);
  return winternal::HoldPlaceLocked(window);
}

void InjectLateKeyIn(std::uint64_t place, UINT key, bool down, const std::u16string& layoutText) {
  Guard guard(TheDesktop().lock);
  winternal::QueueAnswerLocked(place, KeyStroke(key, down, layoutText));
}

void DropKeyPlace(std::uint64_t place) {
  Guard guard(TheDesktop().lock);
  winternal::DropPlaceLocked(place);
}

void InjectKeyReleasedElsewhere(UINT key) {
  Guard guard(TheDesktop().lock);
  Desktop& d = TheDesktop();
  const BYTE up = static_cast<BYTE>(~0x80);
  d.asyncKeys[key & 0xFF] &= up;
  for (auto& [thread, q] : d.queues) q->keys[key & 0xFF] &= up;
}

void InjectForeignActivation() {
  HWND foreground;
  {
    Guard guard(TheDesktop().lock);
    foreground = TheDesktop().foreground;
    for (auto& [key, w] : TheDesktop().windows) w->outsideActivation = false;  // older than this one
  }
  if (foreground != nullptr) winternal::ActivateWindow(nullptr, WA_INACTIVE);
}

void InjectWindowActivation(HWND window) {
  Guard guard(TheDesktop().lock);
  winternal::ActivateFromOutsideLocked(window);
}

void InjectChar(WCHAR character) {
  Guard guard(TheDesktop().lock);
  QueueKey(WM_CHAR, character, 1);
}

void InjectImeResult(const std::u16string& text) {
  Guard guard(TheDesktop().lock);
  QueueKey(WM_IME_STARTCOMPOSITION, 0, 0);
  QueueKey(WM_IME_COMPOSITION, text.empty() ? 0 : text.back(), GCS_RESULTSTR, text);
  QueueKey(WM_IME_ENDCOMPOSITION, 0, 0);
}

void InjectDrag(POINT from, POINT to, int steps) {
  InjectMouseMove(from.x, from.y);
  InjectMouseButton(Button::Left, true, from.x, from.y);
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i)
    InjectMouseMove(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps);
  InjectMouseButton(Button::Left, false, to.x, to.y);
}

void InjectClick(int x, int y, Button button) {
  InjectMouseMove(x, y);
  InjectMouseButton(button, true, x, y);
  InjectMouseButton(button, false, x, y);
}

}  // namespace wwin
