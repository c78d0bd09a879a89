#include "XEvents.h"

void SendPointerEvent(Display* display, Window window, int type, unsigned button, int x, int y, int originX,
                      int originY) {
  XEvent e{};
  e.type = type;
  const Window root = DefaultRootWindow(display);
  if (type == MotionNotify) {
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
