#pragma once
// What the tests' own desktop services (the system tray, the settings manager) do to be found, as the
// desktop conventions ask: own the manager selection of the screen, and tell the root's clients.

#include <X11/Xlib.h>

#include <string>

// The manager selection `prefix` names on the default screen ("_NET_SYSTEM_TRAY_S" gives
// "_NET_SYSTEM_TRAY_S0").
Atom ManagerSelection(Display* display, const std::string& prefix);
// Takes `selection` for `window` and announces it (the MANAGER message to the root); false when the
// server did not give it.
bool TakeManagerSelection(Display* display, Atom selection, Window window);
