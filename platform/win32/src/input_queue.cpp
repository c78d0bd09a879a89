// The desktop's one input queue: every input event in the order it was made, each routed when a thread
// takes it, as focus, capture and activation stand after every input before it was taken (a click's
// activation, focus or capture is in effect for the keys and moves made after it, however late its
// thread handles it). Input for another thread's window keeps its place for that thread, which takes
// it in its turn; the input after it goes on as that input leaves things: a click activates its window
// for the keys typed after it, whose thread takes them, and has the pointer until its button is
// released, as Windows gives the input a thread does not take to that thread alone.

#include <algorithm>
#include <cstdlib>

#include "clock/clock.h"
#include "desktop_internal.h"

namespace winternal {

namespace {

bool IsPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

bool IsButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

bool IsButtonUp(UINT message) { return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP; }

// What the input not yet taken leaves for the input after it, as a look goes through the queue: the
// window a click activates, whose thread the keys typed after it go to, and the window a button was
// pressed in, which has the pointer until the button is released (its thread sets the capture, if
// any, once it takes the press).
struct Ahead {
  HWND foreground = nullptr;
  HWND pressed = nullptr;

  void Pass(const RawInput& in, const MSG& m) {
    if (IsPress(m.message)) {
      if (in.order > TheDesktop().activationOrder) foreground = m.hwnd;  // unless a later click's was decided
      pressed = m.hwnd;
    } else if (IsButtonUp(m.message) && (LOWORD(m.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) {
      pressed = nullptr;
    }
  }
};

// Lock held. Whether the window takes the mouse at a point of its own.
bool TakesClientPoint(const Window& w, POINT client) {
  if (!IsShown(w) || (w.exStyle & WS_EX_TRANSPARENT)) return false;
  const int x = client.x, y = client.y;
  if (x < 0 || y < 0 || x >= w.rect.right - w.rect.left || y >= w.rect.bottom - w.rect.top) return false;
  if (!(w.exStyle & WS_EX_LAYERED)) return true;
  const Layered& l = w.layered;
  if (!l.set || l.alpha == 0 || x >= l.width || y >= l.height) return false;
  return (l.pixels[static_cast<size_t>(y) * l.width + x] >> 24) != 0;
}

// Lock held. Whether a press repeats the last one taken closely enough to be a double click.
bool RepeatsLastPress(const Window& w, const RawInput& press) {
  const Desktop& d = TheDesktop();
  const wwin::Parameters p = CurrentParameters();
  const POINT pt = press.message.pt;
  return (w.classStyle & CS_DBLCLKS) && d.lastPressWindow == w.handle && d.lastPressMessage == press.message.message &&
         d.lastPressTime >= 0 &&
         press.tick - d.lastPressTime <= static_cast<std::int64_t>(p.doubleClickMs) * sysclock::kTicksPerMs &&
         std::abs(pt.x - d.lastPressPoint.x) <= p.doubleClickWidth / 2 &&
         std::abs(pt.y - d.lastPressPoint.y) <= p.doubleClickHeight / 2;
}

// Lock held. A pointer event for the capture window, else for the window a button is pressed in, else
// for the window it arrived in when that takes it at its point, else for the window that takes the
// screen point; `client` is the point in the window's own coordinates.
HWND PointerTarget(const RawInput& in, const Ahead& ahead, POINT* client) {
  const POINT pt = in.message.pt;
  HWND target = in.kind == RawInput::Kind::Into ? in.window : TheDesktop().capture;
  if (target == nullptr) target = ahead.pressed;
  if (target == nullptr) {
    const Window* arrived = FindWindow(in.window);
    target = arrived != nullptr && TakesClientPoint(*arrived, in.client) ? in.window : WindowAtLocked(pt);
  }
  const Window* w = FindWindow(target);
  if (w == nullptr) return nullptr;
  *client = target == in.window ? in.client : POINT{pt.x - w->rect.left, pt.y - w->rect.top};
  return target;
}

// Lock held. The message an input event becomes now, for its window; null hwnd when it goes to none (a
// disabled window takes none: a press on it brings forward the box that runs over it).
MSG Route(const RawInput& in, const Ahead& ahead) {
  MSG m = in.message;
  if (in.kind == RawInput::Kind::Key) {
    const Window* w = KeyTargetLocked(in.window, ahead.foreground);
    m.hwnd = w != nullptr ? w->handle : nullptr;
    return m;
  }
  if (in.kind == RawInput::Kind::KeyTo) {
    m.hwnd = in.window;
    return m;
  }
  POINT client{};
  m.hwnd = PointerTarget(in, ahead, &client);
  const Window* w = FindWindow(m.hwnd);
  if (w == nullptr || (w->style & WS_DISABLED)) {
    if (w != nullptr && IsButtonDown(m.message)) ActivateFromOutsideLocked(m.hwnd);
    m.hwnd = nullptr;
    return m;
  }
  if (m.message != WM_MOUSEWHEEL) m.lParam = MAKELPARAM(client.x, client.y);  // a wheel's is on the screen
  if (IsButtonDown(m.message) && RepeatsLastPress(*w, in)) m.message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  return m;
}

// The thread's key state follows the input it retrieves.
void FollowInput(Queue& q, const MSG& m) {
  const auto set = [&q](UINT key, bool down) {
    BYTE& state = q.keys[key & 0xFF];
    if (down && !(state & 0x80)) state ^= 0x01;
    state = static_cast<BYTE>(down ? (state | 0x80) : (state & ~0x80));
  };
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: set(static_cast<UINT>(m.wParam), true); break;
    case WM_KEYUP: case WM_SYSKEYUP: set(static_cast<UINT>(m.wParam), false); break;
    default:
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        q.hasCursor = true;
        q.cursor = m.pt;
      }
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST && m.message != WM_MOUSEWHEEL) {
        const WORD keys = LOWORD(m.wParam);
        set(VK_LBUTTON, keys & MK_LBUTTON);
        set(VK_RBUTTON, keys & MK_RBUTTON);
        set(VK_MBUTTON, keys & MK_MBUTTON);
      }
  }
}

// Lock held. The thread takes the input event as the message `m`.
void Commit(Queue& q, const RawInput& in, const MSG& m) {
  Desktop& d = TheDesktop();
  if (IsButtonDown(m.message)) {  // a double click's press starts again: a third press is a first one
    d.lastPressWindow = m.hwnd;
    d.lastPressMessage = m.message;
    d.lastPressPoint = m.pt;
    d.lastPressTime = in.tick;
  } else if (IsPress(m.message)) {
    d.lastPressTime = -1;
  }
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) q.lastKey = InputMessage{m, in.text};
  if (m.message == WM_IME_COMPOSITION) q.imeResult = in.text.value_or(std::u16string());
  FollowInput(q, m);
}

// Lock held. Input fixed for the thread as its thread takes it: a key to the window the keys reach
// now if that is the thread's (the click before it activated it, and the thread moved the focus on
// it), a pointer event to the thread's capture.
MSG Refined(const Queue& q, const RawInput& in, MSG m) {
  if (in.kind == RawInput::Kind::Key) {
    const Window* now = KeyTargetLocked(in.window);
    if (now != nullptr && now->thread == q.thread) m.hwnd = now->handle;
    return m;
  }
  const Window* capture = FindWindow(TheDesktop().capture);
  if (in.kind != RawInput::Kind::Pointer || capture == nullptr || capture->thread != q.thread) return m;
  m.hwnd = capture->handle;
  if (m.message != WM_MOUSEWHEEL) m.lParam = MAKELPARAM(m.pt.x - capture->rect.left, m.pt.y - capture->rect.top);
  return m;
}

// Lock held. A press taken: unless a later press's activation was decided first (its thread took it
// sooner), the keys behind it go to its window until the window said whether the press activates it.
bool DecideActivation(HWND window, std::uint64_t order) {
  Desktop& d = TheDesktop();
  if (order < d.activationOrder) return false;
  d.activationOrder = order;
  d.activating = window;
  return true;
}

bool SameMove(const RawInput& a, const RawInput& b) {
  return a.kind == RawInput::Kind::Pointer && b.kind == RawInput::Kind::Pointer && a.message.message == WM_MOUSEMOVE &&
         b.message.message == WM_MOUSEMOVE && a.window == b.window && a.message.wParam == b.message.wParam &&
         !a.fixed;
}

}  // namespace

HWND WindowAtLocked(POINT pt) {
  for (HWND h : TheDesktop().zorder) {
    const Window& w = *FindWindow(h);
    if (TakesClientPoint(w, POINT{pt.x - w.rect.left, pt.y - w.rect.top})) return h;
  }
  return nullptr;
}

void QueueInputLocked(RawInput input) {
  Desktop& d = TheDesktop();
  input.tick = sysclock::Now();
  input.order = ++d.lastOrder;
  if (!d.input.empty() && SameMove(d.input.back(), input)) d.input.back() = std::move(input);
  else d.input.push_back(std::move(input));
  d.changed.notify_all();
}

// A key's place is taken once the input before it was: its late answers go where the key would then.
std::uint64_t HoldPlaceLocked(HWND window) {
  Desktop& d = TheDesktop();
  RawInput in;
  in.kind = RawInput::Kind::Place;
  in.window = window;
  in.place = ++d.lastPlace;
  QueueInputLocked(in);
  return in.place;
}

// An answer for a place already taken goes to the window the place went to; for one not yet taken,
// in its turn just before it, as a key.
void QueueAnswerLocked(std::uint64_t place, RawInput answer) {
  Desktop& d = TheDesktop();
  if (const auto taken = d.places.find(place); taken != d.places.end()) {
    answer.kind = RawInput::Kind::KeyTo;
    answer.window = taken->second;
    QueueInputLocked(std::move(answer));
    return;
  }
  const auto waiting = std::find_if(d.input.begin(), d.input.end(), [place](const RawInput& in) {
    return in.kind == RawInput::Kind::Place && in.place == place;
  });
  if (waiting == d.input.end()) return;  // dropped: it answers nothing more
  answer.kind = RawInput::Kind::Key;
  answer.window = waiting->window;
  answer.tick = sysclock::Now();
  answer.order = waiting->order;
  d.input.insert(waiting, std::move(answer));
  d.changed.notify_all();
}

void DropPlaceLocked(std::uint64_t place) {
  Desktop& d = TheDesktop();
  d.places.erase(place);
  std::erase_if(d.input, [place](const RawInput& in) { return in.kind == RawInput::Kind::Place && in.place == place; });
}

Found TakeInputLocked(Queue& q, const std::function<bool(const MSG&)>& matches, bool remove, MSG* out) {
  Desktop& d = TheDesktop();
  Ahead ahead{d.activating != nullptr ? d.activating : d.foreground};
  for (auto it = d.input.begin(); it != d.input.end();) {
    if (it->kind == RawInput::Kind::Place) {
      if (it != d.input.begin()) {  // input before it is not yet taken
        ++it;
        continue;
      }
      const Window* w = KeyTargetLocked(it->window);
      d.places[it->place] = w != nullptr ? w->handle : nullptr;
      it = d.input.erase(it);
      continue;
    }
    MSG m = it->fixed ? *it->fixed : Route(*it, ahead);
    const Window* w = FindWindow(m.hwnd);
    // Nobody's now, or a window whose thread ended: it would reach no one later either.
    if (w == nullptr || ThreadEndedLocked(w->thread)) {
      it = d.input.erase(it);
      d.changed.notify_all();
      continue;
    }
    if (w->thread != q.thread) {  // its thread's, wherever the input taken before it leaves things
      it->fixed = m;
      ahead.Pass(*it, m);
      ++it;
      continue;
    }
    if (it->fixed) m = Refined(q, *it, m);
    if (!matches(m)) {
      ahead.Pass(*it, m);
      ++it;
      continue;
    }
    *out = m;
    if (!remove) return Found::Message;
    Commit(q, *it, m);
    const std::uint64_t order = it->order;
    d.input.erase(it);
    d.changed.notify_all();  // what comes next may be another thread's
    return IsPress(m.message) && DecideActivation(m.hwnd, order) ? Found::Press : Found::Message;
  }
  return Found::None;
}

void ForgetInputOfLocked(HWND window) {
  Desktop& d = TheDesktop();
  const auto into = [window](const RawInput& in) { return in.kind == RawInput::Kind::Into && in.window == window; };
  d.input.erase(std::remove_if(d.input.begin(), d.input.end(), into), d.input.end());
  for (RawInput& in : d.input)
    if (in.window == window) in.window = nullptr;
}

}  // namespace winternal

long wwin::InputWaiting(UINT message) {
  winternal::Guard guard(winternal::TheDesktop().lock);
  const auto& input = winternal::TheDesktop().input;
  return static_cast<long>(std::count_if(input.begin(), input.end(), [message](const winternal::RawInput& in) {
    return in.kind != winternal::RawInput::Kind::Place && (message == 0 || in.message.message == message);
  }));
}
