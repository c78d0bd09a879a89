// The event thread: X events become the window layer's input, and what the window manager does to a
// managed window (moving it, iconifying or restoring it, closing it) reaches the layer as Windows
// reports it. The thread sleeps in poll until the server or another thread of the presenter wakes it.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "keys.h"
#include "state.h"
#include "win32/text.h"

namespace wx11 {

namespace {

constexpr int kWheelStep = 120;
constexpr char kDelete = 0x7F;  // Xlib's text for the Delete key; Windows gives that key no character
constexpr size_t kMaxPlacements = 64;
constexpr int kWakeBytes = 64;
constexpr int kTextBytes = 64;

bool IsPointerEvent(int type) { return type == ButtonPress || type == ButtonRelease || type == MotionNotify; }

wwin::Button ButtonOf(unsigned button) {
  return button == Button1 ? wwin::Button::Left : button == Button3 ? wwin::Button::Right : wwin::Button::Middle;
}

bool IsWheel(unsigned button) { return button == Button4 || button == Button5; }

// What `key` types through the input context `input` of Xlib's own method, as the keyboard gives it
// (no compose sequence: those are filtered before); a release types no text.
TypedKey LookUpKey(XIC input, XKeyEvent key) {
  TypedKey typed{key, XLookupKeysym(&key, 0), NoSymbol, {}};
  char buffer[kTextBytes];
  int length = 0;
  if (key.type != KeyPress) {
    XLookupString(&key, buffer, sizeof buffer, &typed.sym, nullptr);
  } else if (input != nullptr) {
    Status status = 0;
    length = Xutf8LookupString(input, &key, buffer, sizeof buffer, &typed.sym, &status);
    if (status != XLookupChars && status != XLookupBoth) length = 0;
    if (status == XLookupChars) typed.sym = typed.base;
  } else {
    length = XLookupString(&key, buffer, sizeof buffer, &typed.sym, nullptr);  // Latin-1 without an input method
  }
  typed.text.assign(buffer, static_cast<size_t>(std::max(length, 0)));
  return typed;
}

}  // namespace

// Every key goes to the user's input-method server's thread, which gives back what it and the keys
// before it type, in order (within kServerPatience, else later); a key of code 0 is a text Xlib's own
// method composed. A key the server may still speak of when the input after it goes on (it has the
// key, or answered it last in its window's context) keeps its place among the input, where what it
// says of the key goes when it comes.
void State::TypeKey(const XKeyEvent& key) {
  std::vector<Served> served;
  std::uint64_t held = 0;
  if (key.keycode == 0) served.push_back(Served{Served::Kind::Own, key, {}, NoSymbol, false});
  else held = inputServer->Type(key, &served);
  TypeServed(std::move(served));
  if (held != 0) HoldPlace(key.window, held);
}

void State::TypeServed(std::vector<Served> served) {
  for (Served& s : served) {
    s.key.display = display;
    TranslateKey(s);
  }
}

// The key with the text the user's server gave it, else Xlib's own method's: to its key's place, else
// as typed now.
void State::TranslateKey(const Served& served) {
  TypedKey typed;
  HWND hwnd;
  {
    Locked locked(*this);
    // The server gives a key to a window of ours only while the keys are the program's (the focus in
    // that window, or on the root or PointerRoot with the pointer in it): the layer decides, when it
    // takes the key, which of its windows and fields that is.
    hwnd = WindowOfLocked(served.key.window);
    if (hwnd == nullptr || !TypedLocked(hwnd, served, &typed)) return;
  }
  const auto place = keyPlaces.find(served.ticket);
  InjectTyped(hwnd, typed, place != keyPlaces.end() ? std::optional(place->second) : std::nullopt);
}

void State::HoldPlace(Window window, std::uint64_t ticket) {
  HWND hwnd;
  {
    Locked locked(*this);
    hwnd = WindowOfLocked(window);
  }
  if (hwnd != nullptr) keyPlaces[ticket] = wwin::HoldKeyPlace(hwnd);
}

// The places of the keys the server is done with (`finished`: every key up to that number) and will
// say nothing more of.
void State::DropPlaces(std::uint64_t finished) {
  for (auto it = keyPlaces.begin(); it != keyPlaces.end() && it->first <= finished;) {
    if (inputServer->MayAnswer(it->first)) {
      ++it;
      continue;
    }
    wwin::DropKeyPlace(it->second);
    it = keyPlaces.erase(it);
  }
}

// What a served key types: the text a server committed; a key it gave back, as the keyboard gives it;
// a key no server took, through Xlib's own method, which keeps a dead key or a compose sequence (false).
bool State::TypedLocked(HWND hwnd, const Served& served, TypedKey* typed) {
  if (served.kind == Served::Kind::Text) {
    *typed = TypedKey{served.key, NoSymbol, served.sym, served.text};
    return true;
  }
  XEvent e{};
  e.xkey = served.key;
  if (served.kind == Served::Kind::Own && XFilterEvent(&e, None)) return false;
  *typed = LookUpKey(shown[hwnd].input, served.key);
  return true;
}

void State::InjectTyped(HWND hwnd, const TypedKey& typed, std::optional<std::uint64_t> place) {
  const bool down = typed.key.type == KeyPress;
  std::string text = down ? typed.text : std::string();
  text.erase(std::remove(text.begin(), text.end(), kDelete), text.end());
  UINT vk = VirtualKey(typed.base, typed.sym);
  if (vk == 0 && text.empty()) return;
  if (vk == 0) vk = VK_PACKET;
  if (down) keysDown[typed.key.keycode] = vk;
  else keysDown.erase(typed.key.keycode);
  // To the window the server gave it to, should the layer not yet have taken that window's activation.
  if (place) wwin::InjectLateKeyIn(*place, vk, down, wtext::FromUtf8(text));
  else wwin::InjectKeyIn(hwnd, vk, down, wtext::FromUtf8(text));
}

// A pointer event goes to the layer window it arrived in, at the place the server gives within it (the
// layer may not yet know where the window manager put the window); one on a docked notification icon
// goes to the icon.
void State::TranslatePointer(const XEvent& e) {
  const bool motion = e.type == MotionNotify;
  const Window window = motion ? e.xmotion.window : e.xbutton.window;
  const POINT client = motion ? POINT{e.xmotion.x, e.xmotion.y} : POINT{e.xbutton.x, e.xbutton.y};
  const POINT screen = motion ? POINT{e.xmotion.x_root, e.xmotion.y_root} : POINT{e.xbutton.x_root, e.xbutton.y_root};
  HWND hwnd;
  bool onTaskbar = false;
  std::optional<DockedIcon> icon;
  // A click raises the window it lands in where no window manager does.
  const bool click = e.type == ButtonPress && !IsWheel(e.xbutton.button);
  const std::vector<HWND> order = click ? wwin::StackingOrder() : std::vector<HWND>();
  {
    Locked locked(*this);
    if (!motion) HideTipLocked();
    hwnd = WindowOfLocked(window);
    if (click && RaisesLocked(hwnd)) RestackLocked(order, true);
    onTaskbar = hwnd != nullptr && shown[hwnd].taskbar;
    if (const DockedIcon* d = DockedLocked(window)) icon = *d;
  }
  if (icon) {
    const TipTarget target{icon->owner, icon->id};
    if (motion) {
      if (!(target == tipTarget)) PlaceDockedIcon(*icon, screen, client);  // where the tip goes
      TrackTip(target);
    } else if (!IsWheel(e.xbutton.button)) {
      PlaceDockedIcon(*icon, screen, client);  // where the popup and the menu go
      wshell::InjectIconButton(icon->owner, icon->id, ButtonOf(e.xbutton.button), e.type == ButtonPress);
    }
    return;
  }
  if (motion) {
    TipTarget target;
    if (onTaskbar)
      for (const wshell::Icon& i : wshell::Icons())
        if (PtInRect(&i.rect, screen)) target = TipTarget{i.window, i.id};
    TrackTip(target);
  }
  if (motion) {
    if (hwnd != nullptr) wwin::InjectMouseMoveIn(hwnd, client, screen);
    else wwin::InjectMouseMove(screen.x, screen.y);
  } else if (IsWheel(e.xbutton.button)) {
    if (e.type != ButtonPress) return;
    const int delta = e.xbutton.button == Button4 ? kWheelStep : -kWheelStep;
    if (hwnd != nullptr) wwin::InjectMouseWheelIn(hwnd, delta, client, screen);
    else wwin::InjectMouseWheel(delta, screen.x, screen.y);
  } else {
    const wwin::Button button = ButtonOf(e.xbutton.button);
    if (hwnd != nullptr) wwin::InjectMouseButtonIn(hwnd, button, e.type == ButtonPress, client, screen);
    else wwin::InjectMouseButton(button, e.type == ButtonPress, screen.x, screen.y);
  }
}

void State::Translate(const XEvent& e) {
  if (e.type == ButtonPress || e.type == KeyPress) {
    Locked locked(*this);
    userTime = e.type == ButtonPress ? e.xbutton.time : e.xkey.time;
    UserActedLocked(e.xany.window);
  }
  if (IsPointerEvent(e.type)) {
    XEvent placed = e;
    if (e.type != MotionNotify) PlaceMadeAt(&placed.xbutton);
    TranslatePointer(placed);
    return;
  }
  switch (e.type) {
    case EnterNotify:
      TrackPointer(e.xcrossing);
      FollowPointerFocus(e.xcrossing);
      return;
    case LeaveNotify:
      TrackPointer(e.xcrossing);
      TrackTip(TipTarget{});
      FollowPointerFocus(e.xcrossing);
      return;
    case MappingNotify: {  // another keyboard layout
      Locked locked(*this);
      XMappingEvent mapping = e.xmapping;
      XRefreshKeyboardMapping(&mapping);
      return;
    }
    case KeyPress:
    case KeyRelease: TypeKey(e.xkey); return;
    // The focus as the server moves it (a grab's own start and end move none): what the server says the
    // focus is when the event is taken decides, so that a report overtaken by a later move changes nothing.
    case FocusIn:
      TrackFocus(e.xfocus);
      if (e.xfocus.mode != NotifyGrab) OnFocusIn(e.xfocus.window);
      return;
    case FocusOut:
      TrackFocus(e.xfocus);
      if (e.xfocus.mode != NotifyGrab && e.xfocus.mode != NotifyUngrab && e.xfocus.detail != NotifyInferior)
        OnFocusOut(e.xfocus.window);
      return;
    case KeymapNotify: OnKeymap(e.xkeymap); return;
    case ConfigureNotify: OnConfigure(e.xconfigure); return;
    case ReparentNotify: OnReparent(e.xreparent); return;
    case MapNotify: OnMap(e.xmap); return;
    case UnmapNotify: OnUnmap(e.xunmap); return;
    case Expose: OnIconExposed(e.xexpose); return;  // only the docked icons' windows ask for it
    case PropertyNotify: {
      const Atom property = e.xproperty.atom;
      if (e.xproperty.window == root) {
        if (property == Intern("_NET_WORKAREA") || property == Intern("_NET_CURRENT_DESKTOP")) ReadWorkArea();
      } else if (e.xproperty.window == settingsOwner && property == settingsProperty) {
        FollowSettings();
      } else if (property == Intern("WM_STATE")) {
        OnWindowState(e.xproperty);
      }
      return;
    }
    case DestroyNotify:
      if (e.xdestroywindow.window == pointerIn) pointerIn = 0;  // a window of ours that went
      if (e.xdestroywindow.window == tray && tray != 0) DropTray();
      if (e.xdestroywindow.window == settingsOwner && settingsOwner != 0) FollowSettings();
      return;
    case ClientMessage: {
      const XClientMessageEvent& m = e.xclient;
      if (m.window == root && m.message_type == Intern("MANAGER") && static_cast<Atom>(m.data.l[1]) == trayAtom) {
        AdoptTray(static_cast<Window>(m.data.l[2]));  // a system tray started
        return;
      }
      if (m.window == root && m.message_type == Intern("MANAGER") && static_cast<Atom>(m.data.l[1]) == settingsAtom) {
        FollowSettings();  // a settings manager started
        return;
      }
      HWND hwnd;
      {
        Locked locked(*this);
        hwnd = WindowOfLocked(m.window);
        if (static_cast<Atom>(m.data.l[0]) != Intern("WM_DELETE_WINDOW")) hwnd = nullptr;
      }
      if (hwnd != nullptr) PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);  // the window manager's close
      return;
    }
    case GenericEvent: {
      XGenericEventCookie cookie = e.xcookie;  // its data claimed when it was read
      const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
      // A device's own event (a pointer's; not its master's copy, which a grab holds back with the
      // master's core events while the keys go on). A raw release only wakes a wait for a press's grab.
      if (cookie.extension == inputOpcode && cookie.evtype == XI_RawButtonPress && raw != nullptr &&
          raw->deviceid == raw->sourceid)
        OnRawPress(raw->time);
      Locked locked(*this);
      if (cookie.extension == inputOpcode && cookie.evtype == XI_HierarchyChanged) FollowPointerDevicesLocked();
      XFreeEventData(display, &cookie);
      return;
    }
    default:
      if (inputServer->FollowOwner(e)) return;  // among the keys, in the order reported
      if (fixesEvent >= 0 && e.type == fixesEvent + XFixesSelectionNotify) {
        FollowCompositor();
        FollowSettings();
      }
      return;
  }
}

// A compositing manager started or ended: every window shows the other way from its next content on.
// The shape of the other kind goes back to the whole window, the content and its shape are given
// anew, and the layer hears of it (DwmIsCompositionEnabled, WM_DWMCOMPOSITIONCHANGED to every
// top-level window), which wakes the windows' threads to give their content at their idle moment.
void State::FollowCompositor() {
  bool now = false;
  {
    Locked locked(*this);
    now = XGetSelectionOwner(display, compositorAtom) != None;
    if (now == compositor) return;
    compositor = now;
    for (auto& [hwnd, s] : shown) {
      if (shape) XShapeCombineMask(display, s.window, compositor ? ShapeBounding : ShapeInput, 0, 0, None, ShapeSet);
      s.shape.clear();
      s.content.clear();
      changed.insert(hwnd);
    }
  }
  wwin::SetComposition(now);
}

// A managed window moved (by the window manager or the user through it): the layer is told where it
// lies now. Reports from before the presenter's own last move of it are out of date.
void State::OnConfigure(const XConfigureEvent& e) {
  HWND hwnd;
  POINT at{};
  {
    Locked locked(*this);
    if (DockedIcon* icon = DockedLocked(e.window)) {
      if (e.width == icon->width && e.height == icon->height) return;  // its picture is this size already
      icon->width = e.width;
      icon->height = e.height;
      DrawIconLocked(*icon);
      return;
    }
    hwnd = WindowOfLocked(e.window);
    if (hwnd == nullptr) return;
    Shown& s = shown[hwnd];
    if (!s.managed || s.state != XState::Normal || static_cast<long>(e.serial - s.moveSerial) < 0) return;
    if (e.send_event) {
      at = POINT{e.x, e.y};  // the window manager's report is in root coordinates
    } else {
      Window child = 0;
      int x = 0, y = 0;
      if (!XTranslateCoordinates(display, e.window, root, 0, 0, &x, &y, &child)) return;
      at = POINT{x, y};
    }
    if (at.x == s.place.x && at.y == s.place.y) return;
    s.place = at;
    s.placements.push_back(at);
    if (s.placements.size() > kMaxPlacements) s.placements.pop_front();
  }
  wwin::InjectWindowPlacement(hwnd, at);
}

// A window manager gave a managed window its state (WM_STATE), or took it away. Whoever it is (it need
// not own WM_S<screen>), a window it gives Normal or Iconic is kept by it: from then on the layer's
// minimise iconifies the window, until the manager withdraws it or deletes its state.
//
// A change between Normal and Iconic (the manager iconified or restored the window) is taken in the
// order it comes: the layer minimises or restores the window as the taskbar's commands do. A report
// from before the presenter's own last request of the window is out of date (that request brings its
// own); a state it is in already (asked for, or taken before) changes nothing, and a window the
// presenter unmapped is not the window manager's to show.
//
// The foreground window that took the keys by the pointer while no manager kept it was left the
// pointer's focus; a manager that keeps it now (its state may come well after the map and the pointer's
// crossing) expects the program to ask for the focus: it is asked for now, as at a map.
void State::OnWindowState(const XPropertyEvent& e) {
  Locked locked(*this);
  const HWND hwnd = WindowOfLocked(e.window);
  if (hwnd == nullptr) return;
  Shown& s = shown[hwnd];
  if (!s.managed) return;
  const Atom wmState = Intern("WM_STATE");
  const std::vector<long> items = PropertyItems(display, e.window, wmState, wmState, 1);
  const bool byPointer = !s.kept && s.window == pointerFocus;
  s.kept = !items.empty() && (items[0] == NormalState || items[0] == IconicState);
  if (byPointer && s.kept && hwnd == focusWanted) FocusLocked(true);
  if (!s.kept || s.state == XState::Unmapped || static_cast<long>(e.serial - s.stateSerial) < 0) return;
  const XState state = items[0] == IconicState ? XState::Iconic : XState::Normal;
  if (state == s.state) return;
  s.state = state;
  wwin::InjectWindowState(hwnd, state == XState::Iconic);
}

// A managed window put in a window manager's frame, or given back to the root: the window manager that
// kept it let it go (it ended, or is being replaced). Until one gives it a state again, the layer's
// minimise unmaps it.
void State::OnReparent(const XReparentEvent& e) {
  Locked locked(*this);
  const HWND hwnd = WindowOfLocked(e.window);
  if (hwnd == nullptr) return;
  Shown& s = shown[hwnd];
  s.framed = e.parent != root;
  if (!s.framed) s.kept = false;
}

// A window mapped: the foreground window takes the focus now that it can. An iconified window mapped
// by someone else since the presenter's own last request of it (a window manager restored it, or one
// that ended gave it back): the layer restores it as the taskbar's command does, whether or not a
// WM_STATE says so.
void State::OnMap(const XMapEvent& e) {
  Locked locked(*this);
  const HWND hwnd = WindowOfLocked(e.window);
  if (hwnd == nullptr) return;
  Shown& s = shown[hwnd];
  s.viewable = true;
  if (hwnd == focusWanted) FocusLocked(true);
  if (s.state != XState::Iconic || static_cast<long>(e.serial - s.stateSerial) < 0) return;
  s.state = XState::Normal;
  wwin::InjectWindowState(hwnd, false);
}

void State::OnUnmap(const XUnmapEvent& e) {
  Locked locked(*this);
  if (const HWND hwnd = WindowOfLocked(e.window)) shown[hwnd].viewable = false;
  if (pointerIn == e.window) pointerIn = 0;
}

// Where the server's focus is, event by event: in a window of ours while a FocusIn of its own is not yet
// followed by its FocusOut (a grab moves it too: keys go to the grabber meanwhile); the pointer's window
// takes the keys while the one it gets with the focus on the root or PointerRoot is not.
void State::TrackFocus(const XFocusChangeEvent& e) {
  const bool own = e.detail == NotifyAncestor || e.detail == NotifyInferior || e.detail == NotifyNonlinear;
  if (!own && e.detail != NotifyPointer) return;
  Locked locked(*this);
  Window& slot = own ? focused : pointerFocus;
  if (e.type == FocusIn) slot = e.window;
  else if (slot == e.window) slot = 0;
}

// The pointer came into a window of ours that takes presses, or left it (for another window, or for a
// grab's window: the presses go to the grab then).
void State::TrackPointer(const XCrossingEvent& e) {
  if (e.detail == NotifyInferior) return;
  Locked locked(*this);
  if (WindowOfLocked(e.window) == nullptr && DockedLocked(e.window) == nullptr) return;
  if (e.type == EnterNotify) pointerIn = e.window;
  else if (pointerIn == e.window) pointerIn = 0;
}

// The pointer came into or left a window of ours while the keys follow it (the focus on the root or
// PointerRoot, where no focus event tells of it): that window takes the keys, or no longer does, as
// when the focus comes or goes.
void State::FollowPointerFocus(const XCrossingEvent& e) {
  if (!e.focus || e.mode != NotifyNormal || e.detail == NotifyInferior) return;
  const bool entered = e.type == EnterNotify;
  {
    Locked locked(*this);
    if (WindowOfLocked(e.window) == nullptr || (KeysWindowLocked() == e.window) != entered) return;
    if (entered) pointerFocus = e.window;
    else if (pointerFocus == e.window) pointerFocus = 0;
  }
  if (entered) OnFocusIn(e.window);
  else OnFocusOut(e.window);
}

// One of the program's X windows takes the keys: the window manager gave it the focus (a task button,
// Alt+Tab, a click, a restore) or another client did, or the focus is on the root or PointerRoot and
// the pointer came into it (the X convention: the window under the pointer is the active one). The layer activates that window as the user's switch to it
// does, so that keys reach it again; a window disabled under a box hands the activation to the box. The
// foreground window is the layer's own, asked of it (its changes reach the presenter after they are
// made, from more than one thread): a window that is that already changes nothing, nor does one the
// focus comes to while the foreground window's focus is still to come (the presenter's request for the
// window, which the server takes after it, or the window not yet mapped). A disabled window the focus
// came to while the program is active gives it back to the foreground window (its box).
void State::OnFocusIn(Window gained) {
  HWND hwnd;
  {
    Locked locked(*this);
    hwnd = WindowOfLocked(gained);
  }
  if (hwnd == nullptr) return;
  // Asked of the layer outside the presenter's lock.
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  const HWND foreground = GetForegroundWindow();
  {
    Locked locked(*this);
    if (WindowOfLocked(gained) != hwnd || hwnd == foreground || shown[hwnd].state != XState::Normal) return;
    const auto active = shown.find(foreground);
    const bool toCome = active == shown.end() || active->second.state != XState::Normal;
    if (foreground != nullptr && (gained == focusGiven || toCome)) return;
    if (KeysWindowLocked() != gained) return;
    if (!enabled && foreground != nullptr) {
      FocusLocked();
      return;
    }
    focusGiven = 0;  // someone else's: the keys that arrive in the window are its own
  }
  wwin::InjectWindowActivation(hwnd);
}

// A window of ours no longer takes the keys: when they went to another program's window (or to none),
// the program is left, unless the layer's foreground window is still to be mapped (the presenter
// focuses it then).
void State::OnFocusOut(Window lost) {
  const HWND foreground = GetForegroundWindow();  // the layer's own, asked outside the presenter's lock
  {
    Locked locked(*this);
    if (WindowOfLocked(lost) == nullptr || KeysWindowLocked() != 0) return;
    focusGiven = 0;  // whoever gives the focus back to a window of the program, it is not the presenter
    const auto active = shown.find(foreground);
    if (foreground != nullptr && (active == shown.end() || active->second.state != XState::Normal)) return;
  }
  wwin::InjectForeignActivation();
}

// The keyboard as the server has it when the focus comes to a window of the program: a key it saw
// pressed whose release went to another window meanwhile (a window manager's Alt+Tab holds the
// keyboard, another program had the focus) is up again in the layer, so that its next press is not
// taken for a repeat (a button ignores a repeated Enter or Space).
void State::OnKeymap(const XKeymapEvent& e) {
  constexpr unsigned kBitsPerByte = 8;
  for (auto it = keysDown.begin(); it != keysDown.end();) {
    const unsigned code = it->first;
    if (static_cast<unsigned char>(e.key_vector[code / kBitsPerByte]) & (1u << (code % kBitsPerByte))) {
      ++it;
      continue;
    }
    wwin::InjectKeyReleasedElsewhere(it->second);
    it = keysDown.erase(it);
  }
}

// Whether an X window is one of ours (a layer window's, a docked icon, the icon's tip).
bool State::OursLocked(Window x) {
  return x != 0 && (WindowOfLocked(x) != nullptr || DockedLocked(x) != nullptr || x == tip);
}

// The window of ours the pointer is on (in a window manager's frame, in the tray), else 0, by the
// server's windows from the root down to the one under the pointer (its input shape decides).
Window State::PointerWindowLocked() {
  for (Window at = root;;) {
    Window rootOfPointer = 0, child = None;
    int x = 0, y = 0, windowX = 0, windowY = 0;
    unsigned buttons = 0;
    if (!XQueryPointer(display, at, &rootOfPointer, &child, &x, &y, &windowX, &windowY, &buttons) || child == None)
      return 0;
    if (OursLocked(child)) return child;
    at = child;
  }
}

// The window of ours the server gives keys to now, else 0: the focus window, or, with the focus on the
// root or PointerRoot, the window under the pointer.
Window State::KeysWindowLocked() {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  if (focus == PointerRoot || focus == root) return PointerWindowLocked();
  return OursLocked(focus) ? focus : 0;
}

// A button pressed anywhere, judged where it was made: in the window of ours the crossing events before
// it put the pointer in. There the events after it wait for its own event, which another client's grab
// may hold (a window manager's, which lets the press go to the window once it focused it).
// Outside the program's windows (on the bare desktop, on another program's window, on the icon's tip)
// it deactivates nothing: the program stays active exactly while the window manager leaves it the
// focus. A popup of ours that has the focus gives it back where it came from, so that it closes
// (the window it opened over is activated) or the program is left; as of just before the press, so
// that the window manager or a program that moves the focus on this press has its way.
// The X server orders focus changes by the millisecond: one as of just before the press is refused
// when the popup took the focus within the press's own millisecond. With the server grabbed, a popup
// that still has the focus then took it last, and no one's change for this press has come yet: it
// gives the focus back as of the press itself, which a later change for the press still overrides.
void State::OnRawPress(Time time) {
  Locked locked(*this);
  if (pointerIn != 0) {
    AwaitPress(time);  // until its own event came, or no one holds the pointer any more
    return;
  }
  if (!PopupHasFocusLocked()) return;
  XGrabServer(display);
  for (const Time asOf : {time - 1, time}) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (!PopupLocked(focus)) break;
    ReturnFocusLocked(asOf);
  }
  XUngrabServer(display);
}

// Reads X events and turns them into the layer's input, until the presenter closes.
void State::Run() {
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
  while (!stopping) {
    for (const XEvent& e : ReadQueued()) Deliver(e);
    LookAtPressGrab();
    std::uint64_t finished = 0;
    TypeServed(inputServer->TakeServed(&finished));  // what the server served late (it woke this thread)
    DropPlaces(finished);
    {
      Locked locked(*this);
      XFlush(display);
    }
    const int timeout = PollTimeout();
    sleepsWithoutTimeout = timeout < 0;
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) return;
    if (fds[1].revents & POLLIN) {
      char bytes[kWakeBytes];
      while (read(wake[0], bytes, sizeof bytes) > 0) {
      }
    }
    ShowTip();
  }
}

// No time-out unless an icon's tip is due or a press's own event is awaited (the grab that holds it is
// looked at again soon).
int State::PollTimeout() {
  Locked locked(*this);
  if (XEventsQueued(display, QueuedAlready) > 0) return 0;
  std::optional<Clock::time_point> due;
  if (!tipTarget.Empty() && tip == 0) due = tipDue;
  if (pressAwaited) {
    const Clock::time_point look = std::min(pressDeadline, Clock::now() + kGrabLook);
    due = due ? std::min(*due, look) : look;
  }
  if (!due) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

}  // namespace wx11
