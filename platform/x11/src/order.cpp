// The events in the order the user made them. A window manager that focuses on a click holds each press
// on a client window with a grab until it let it go, while the keys typed after the press reach the
// program at once: a key would overtake the click that moves the focus. The server tells of every press
// at once (the input extension's raw event of the device itself, which no grab holds back): after a
// press on a window
// of ours the events that come wait until its own event came, or, should no one let it go, until the
// patience ends.

#include "state.h"

namespace wx11 {

namespace {

bool Releases(const XEvent& e, Time press) { return e.type == ButtonPress && e.xbutton.time == press; }

}  // namespace

void State::Deliver(const XEvent& e) {
  if (pressAwaited && !Releases(e, *pressAwaited)) {
    heldBehindPress.push_back(e);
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
}

void State::DeliverHeld() {
  std::deque<XEvent> held;
  held.swap(heldBehindPress);
  for (const XEvent& e : held) Deliver(e);  // a press among them holds the rest again
}

void State::EndPressWaitWhenDue() {
  if (!pressAwaited || Clock::now() < pressDeadline) return;
  pressAwaited.reset();
  DeliverHeld();
}

}  // namespace wx11
