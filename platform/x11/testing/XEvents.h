#pragma once
// Synthetic pointer events for tests: a motion, press or release at a screen point, sent to one X
// window (whose top-left lies at `origin` on the screen) as the X server would deliver it.

// Last in a test's includes: Xlib defines names (Status, None, ...) that the drawing layer uses.
#include <X11/Xlib.h>

// `type` MotionNotify, ButtonPress or ButtonRelease; `button` Button1.. for presses and releases.
void SendPointerEvent(Display* display, Window window, int type, unsigned button, int x, int y, int originX,
                      int originY);
