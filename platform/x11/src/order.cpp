// The events in the order the user made them. A window manager that focuses on a click holds each press
// on a client window with a grab until it let it go, while the keys typed after the press reach the
// program at once: a key would overtake the click that moves the focus. The server tells of every press
// at once (the input extension's raw event of the device itself, which no grab holds back): after a
// press on a window of ours the events that come wait until its own event came, or until no other
// client holds the pointer (the grab that held the press ended without giving it: the manager kept it,
// as for a drag), at most until the patience ends; the pointer's own events, which come in the order its
// device made them, go on (one before the press's own event was made before the press). A press or
// release the grab held back comes with the place the pointer has when the grab lets it go, and maybe
// the time: it is taken where the device made it.

#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "state.h"

namespace wx11 {

namespace {

// Whether the server time `a` is not before `b` (X times are 32 bits that wrap).
bool NotBefore(Time a, Time b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)) >= 0;
}

bool IsPointerOrder(int type) {
  return type == ButtonPress || type == ButtonRelease || type == MotionNotify || type == EnterNotify ||
         type == LeaveNotify;
}

// The awaited press's own event: the next press that comes to a window of ours, with the press's time or
// a later one (the server gives a press a grab held back the time the grab let it go).
bool Releases(const XEvent& e, Time press) { return e.type == ButtonPress && NotBefore(e.xbutton.time, press); }

// A time the server takes for one still to come (its own is earlier), as X times wrap: about twelve days
// after the press.
constexpr Time kAhead = Time{1} << 30;
constexpr Time kTimeMask = 0xFFFFFFFF;
constexpr size_t kButtonsMadeKept = 64;  // presses and releases made whose core event has not come yet
// How long a press or release made waits for its core event at most (server time, ms): one that came
// no sooner went elsewhere.
constexpr Time kMadeWait = 1000;

}  // namespace

std::vector<XEvent> State::ReadQueued() {
  std::vector<XEvent> batch;
  Locked locked(*this);
  while (XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == GenericEvent && XGetEventData(display, &e.xcookie) && NoteDeviceButtonLocked(e.xcookie)) {
      XFreeEventData(display, &e.xcookie);
      continue;
    }
    batch.push_back(e);  // a cookie's data freed once translated
  }
  return batch;
}

// A pointer device's own press or release in a window of ours (as it is made, whatever grab holds the
// pointer's core events): where it was made, for the core event that comes for it. True when it was one.
bool State::NoteDeviceButtonLocked(const XGenericEventCookie& cookie) {
  if (cookie.extension != inputOpcode || (cookie.evtype != XI_ButtonPress && cookie.evtype != XI_ButtonRelease))
    return false;
  const auto* made = static_cast<const XIDeviceEvent*>(cookie.data);
  if (cookie.evtype == XI_ButtonRelease && releasesKept > 0) {  // a kept press's, which the grab has too
    --releasesKept;
    return true;
  }
  buttonsMade.push_back(ButtonMade{cookie.evtype == XI_ButtonPress ? ButtonPress : ButtonRelease, made->time,
                                   POINT{static_cast<LONG>(std::lround(made->root_x)), static_cast<LONG>(std::lround(made->root_y))}});
  if (buttonsMade.size() > kButtonsMadeKept) buttonsMade.pop_front();
  return true;
}

// A press or release at the place it was made: the server gives one a grab held back (a window manager
// deciding on a click) with the place the pointer has when the grab lets it go, which may be another
// control's, or another window's, and maybe the time it let it go. The core events come in the order
// the devices made them: a core press or release is the first one of its kind made at its time or
// before (those older than the wait went elsewhere).
void State::PlaceMadeAt(XButtonEvent* e) {
  while (!buttonsMade.empty() && !NotBefore(buttonsMade.front().time + kMadeWait, e->time)) buttonsMade.pop_front();
  const auto made = std::find_if(buttonsMade.begin(), buttonsMade.end(),
                                 [e](const ButtonMade& b) { return b.type == e->type && NotBefore(e->time, b.time); });
  if (made == buttonsMade.end()) return;
  e->x += made->screen.x - e->x_root;
  e->y += made->screen.y - e->y_root;
  e->x_root = made->screen.x;
  e->y_root = made->screen.y;
  buttonsMade.erase(made);
}

// A press made in a window of ours whose own event did not come (a window manager kept it, as for a
// drag): neither does its release's.
void State::ForgetPressMade(Time press) {
  const auto made = std::find_if(buttonsMade.begin(), buttonsMade.end(),
                                 [press](const ButtonMade& b) { return b.type == ButtonPress && b.time == press; });
  if (made == buttonsMade.end()) return;
  const auto at = made - buttonsMade.begin();
  const auto release = std::find_if(made, buttonsMade.end(), [](const ButtonMade& b) { return b.type == ButtonRelease; });
  if (release != buttonsMade.end()) buttonsMade.erase(release);  // after the press, which stays at `at`
  else ++releasesKept;  // still to be made (a long drag)
  buttonsMade.erase(buttonsMade.begin() + at);
}

void State::Deliver(const XEvent& e) {
  if (pressAwaited && !Releases(e, *pressAwaited)) {
    // The pointer's own events come in the order its device made them: one that comes before the
    // press's own event was made before the press (a release, a move) and goes on. The rest waits.
    if (IsPointerOrder(e.type)) Translate(e);
    else heldBehindPress.push_back(e);
    return;
  }
  const bool released = pressAwaited.has_value();
  pressAwaited.reset();
  Translate(e);  // a raw press on a window of ours makes what follows wait
  if (released) DeliverHeld();
}

void State::AwaitPress(Time time) {
  pressAwaited = time;
  pressDeadline = Clock::now() + kPressPatience;
  ++pressesAwaited;
}

void State::DeliverHeld() {
  std::deque<XEvent> held;
  held.swap(heldBehindPress);
  for (const XEvent& e : held) Deliver(e);  // a press among them holds the rest again
}

// Once no other client holds the pointer, whatever held the press let it go: its own event, had it gone
// to a window of ours, came before the server's answer that says so, and is delivered with what came
// with it; the wait ends either way. So it does when the patience ended with the pointer still held.
void State::LookAtPressGrab() {
  if (!pressAwaited) return;
  const Time press = *pressAwaited;
  bool held = false;
  {
    Locked locked(*this);
    held = PointerHeldElsewhereLocked(press);
  }
  if (held && Clock::now() < pressDeadline) return;
  for (const XEvent& e : ReadQueued()) Deliver(e);
  if (!pressAwaited || *pressAwaited != press) return;  // it came (and another press may be awaited now)
  ForgetPressMade(press);
  if (held) ++pressWaitsGivenUp;
  pressAwaited.reset();
  DeliverHeld();
}

// Whether a client other than the presenter holds the pointer (a window manager's grab holding a press
// until it lets it go, or keeping it). Asked as a grab for a time still to come, which the server
// refuses without grabbing (InvalidTime) once it found the pointer free of another client's grab
// (AlreadyGrabbed, Frozen); a server that grants it anyway has it let go at once.
bool State::PointerHeldElsewhereLocked(Time press) {
  const Time later = (press + kAhead) & kTimeMask;
  const int status = XGrabPointer(display, root, False, 0, GrabModeAsync, GrabModeAsync, None, None, later);
  if (status == GrabSuccess) XUngrabPointer(display, CurrentTime);
  return status == AlreadyGrabbed || status == GrabFrozen;
}

}  // namespace wx11
