/*
 * Drives the server's own pointer and keyboard through XTest, with an XSync after the input so
 * that the server has taken it on return. Keys are looked up in the current mapping before they
 * are pressed, so a keysym without a key presses nothing. FakeAltTab also watches the focus events
 * of the caller's window for a keyboard grab that outlasts the Tab press.
 */
#include "XTestInput.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace {

// How long Alt is held at most for a window manager to take the keyboard: a bound for a loaded
// machine, not a timing; and how often it is looked at meanwhile.
constexpr auto kHoldPatience = std::chrono::seconds(30);
constexpr auto kHoldPoll = std::chrono::milliseconds(5);

}  // namespace

bool HasTestInput(Display* display) {
  int event = 0, error = 0, major = 0, minor = 0;
  return XTestQueryExtension(display, &event, &error, &major, &minor) != 0;
}

void FakeMove(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void FakeButton(Display* display, unsigned button, bool down) {
  XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
  XSync(display, False);
}

void FakeClick(Display* display, int x, int y, unsigned button) {
  FakeMove(display, x, y);
  FakeButton(display, button, true);
  FakeButton(display, button, false);
}

bool FakeKeysym(Display* display, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return false;
  // On a US layout '!' is the second level of the 1 key, so Shift goes around it; 'q' is on the
  // first level and goes without.
  const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != sym && XkbKeycodeToKeysym(display, code, 0, 1) == sym;
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  if (shifted) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XSync(display, False);
  return true;
}

bool FakeKey(Display* display, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(display, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  XSync(display, False);
  return true;
}

bool FakeType(Display* display, const std::string& text) {
  // Going through unsigned char keeps byte 0xE9 as keysym 0xE9 where char is signed. Characters
  // before a failing one stay typed.
  for (const char c : text)
    if (!FakeKeysym(display, static_cast<KeySym>(static_cast<unsigned char>(c)))) return false;
  return true;
}

bool FakeAltTab(Display* display, Window focused) {
  const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L), tab = XKeysymToKeycode(display, XK_Tab);
  if (alt == 0 || tab == 0) return false;
  // Must precede the key presses, or their focus events would be missed. It replaces the events
  // this connection had selected on the window.
  XSelectInput(display, focused, FocusChangeMask);
  XTestFakeKeyEvent(display, alt, True, CurrentTime);
  XTestFakeKeyEvent(display, tab, True, CurrentTime);
  XTestFakeKeyEvent(display, tab, False, CurrentTime);
  // The press starts the manager's passive grab, which the release ends unless the manager has taken
  // the keyboard for itself meanwhile (or does so later).
  bool held = false;
  const auto end = std::chrono::steady_clock::now() + kHoldPatience;
  for (;;) {
    XSync(display, False);
    XEvent e;
    // The last queued event decides: FocusOut with NotifyGrab sets held, a FocusIn with
    // NotifyUngrab clears it, and another grab sets it again.
    while (XCheckWindowEvent(display, focused, FocusChangeMask, &e))
      held = e.xfocus.mode == NotifyWhileGrabbed || (e.type == FocusOut && e.xfocus.mode == NotifyGrab);
    if (held || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(kHoldPoll);
  }
  // Reached after a time-out too, so Alt does not stay down for later input.
  XTestFakeKeyEvent(display, alt, False, CurrentTime);
  XSync(display, False);
  return held;
}

bool KeyboardFree(Display* display) {
  // A grab held by this same connection does not make this fail, and the ungrab below would end
  // it.
  if (XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
    return false;
  XUngrabKeyboard(display, CurrentTime);
  XSync(display, False);
  return true;
}
