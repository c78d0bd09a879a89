#pragma once
// Synthetic events for tests: a motion, press or release at a screen point, sent to one X window (whose
// top-left lies at `origin` on the screen) as the X server would deliver it; a task list's request that
// the window manager activate a window. And where the server has the input focus, and whether the
// window manager has settled on a window.

// Last in a test's includes: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xlib.h>

// `type` MotionNotify, ButtonPress or ButtonRelease; `button` Button1.. for presses and releases.
void SendPointerEvent(Display* display, Window window, int type, unsigned button, int x, int y, int originX,
                      int originY);

// A task list's request (_NET_ACTIVE_WINDOW from a pager, which a window manager always follows) to
// activate `window`, restoring it when it is iconified.
void AskWindowManagerToActivate(Display* display, Window window);

// The window that has the input focus.
Window FocusedWindow(Display* display);

// Whether the window manager calls `window` active: its _NET_ACTIVE_WINDOW on the root where it
// publishes one (the tests' minimal one does not), else whether the window has the input focus.
bool WindowManagerCallsActive(Display* display, Window window);

// The window manager has settled on `window`: it has the input focus and the manager calls it active (a
// window it focused of its own accord when it was new, it did so before).
bool WindowManagerSettledOn(Display* display, Window window);
