/*
 * Sends synthetic input and activation requests with XSendEvent, and reads the focus state back
 * from the server. Both senders end in XSync, so the server has processed the event on return, but
 * its receiver may not have handled it yet. The focus queries ask the server afresh at each call
 * and can be polled for the outcome.
 */
#include "XEvents.h"

#include <X11/Xatom.h>

void SendPointerEvent(Display* display, Window window, int type, unsigned button, int x, int y, int originX,
                      int originY) {
  XEvent e{};
  e.type = type;
  const Window root = DefaultRootWindow(display);
  if (type == MotionNotify) {
    // The event carries the point twice, relative to the window and on the screen: x 130 with
    // originX 100 gives 30 and 130.
    e.xmotion = XMotionEvent{type, 0, True, display, window, root, 0, CurrentTime, x - originX, y - originY, x, y, 0, 0,
                             True};
  } else {
    e.xbutton = XButtonEvent{type, 0, True, display, window, root, 0, CurrentTime, x - originX, y - originY, x, y, 0,
                             button, True};
  }
  const long mask = type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
  XSendEvent(display, window, True, mask, &e);
  XSync(display, False);
}

void AskWindowManagerToActivate(Display* display, Window window) {
  XEvent activate{};
  activate.xclient.type = ClientMessage;
  activate.xclient.window = window;
  activate.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  activate.xclient.format = 32;
  activate.xclient.data.l[0] = 2;  // from a pager
  // Sent to the root with the substructure masks, because that is where a window manager listens
  // for such requests.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
  XSync(display, False);
}

Window FocusedWindow(Display* display) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus;
}

bool WindowManagerCallsActive(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                         False, XA_WINDOW, &type, &format, &items, &after, &data) != Success)
    return false;
  // A property that exists but names another window gives false; only an absent one falls back to
  // the input focus.
  const bool published = type != None;
  const bool active =
      data != nullptr && format == 32 && items == 1 && *reinterpret_cast<const long*>(data) == static_cast<long>(window);
  if (data != nullptr) XFree(data);
  return published ? active : FocusedWindow(display) == window;
}

bool WindowManagerSettledOn(Display* display, Window window) {
  return FocusedWindow(display) == window && WindowManagerCallsActive(display, window);
}
