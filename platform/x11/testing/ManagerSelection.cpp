/*
 * Builds a screen's manager selection name and claims that selection. XSetSelectionOwner reports
 * no refusal, so the owner is read back before the MANAGER message goes out.
 */
#include "ManagerSelection.h"

Atom ManagerSelection(Display* display, const std::string& prefix) {
  return XInternAtom(display, (prefix + std::to_string(DefaultScreen(display))).c_str(), False);
}

bool TakeManagerSelection(Display* display, Atom selection, Window window) {
  XSetSelectionOwner(display, selection, window, CurrentTime);
  if (XGetSelectionOwner(display, selection) != window) return false;
  const Window root = DefaultRootWindow(display);
  XEvent message{};
  message.xclient.type = ClientMessage;
  message.xclient.window = root;
  message.xclient.message_type = XInternAtom(display, "MANAGER", False);
  message.xclient.format = 32;
  message.xclient.data.l[0] = CurrentTime;
  message.xclient.data.l[1] = static_cast<long>(selection);
  message.xclient.data.l[2] = static_cast<long>(window);
  // StructureNotifyMask on the root picks the receivers: clients waiting for a manager select it
  // there.
  XSendEvent(display, root, False, StructureNotifyMask, &message);
  return true;
}
