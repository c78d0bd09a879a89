#pragma once
// A minimal window manager for tests, on its own connection and thread: it takes the root's
// substructure redirection but owns no WM_S<screen> selection, and frames nothing (the windows stay
// children of the root). It maps what asks to be mapped (and the windows already shown when it
// starts), configures what asks to be configured, iconifies on WM_CHANGE_STATE and restores and
// focuses on _NET_ACTIVE_WINDOW, keeping each window's WM_STATE; a window its program withdraws loses
// WM_STATE and _NET_WM_STATE, as the desktop conventions ask. Stopped, it gives its windows back: the
// iconified ones are shown again and no WM_STATE is left. Started with a delay, it gives a window it
// maps its state only that long after the map, as a manager slowed by a busy machine may (its program
// hears of the map, and of the pointer coming into the window, first).

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <string>

#include "OwnConnection.h"

class MinimalWindowManager {
 public:
  MinimalWindowManager() = default;
  ~MinimalWindowManager() { Stop(); }
  MinimalWindowManager(const MinimalWindowManager&) = delete;
  MinimalWindowManager& operator=(const MinimalWindowManager&) = delete;

  // False (with `error` set) when the display cannot be opened or another window manager runs.
  bool Start(const std::string& display, std::string* error, std::chrono::milliseconds stateDelay = {});
  void Stop();

 private:
  struct Client {
    bool iconic = false;
    int ownUnmaps = 0;  // unmaps of its own (iconifying) not yet reported back
  };

  void Handle(const XEvent& e);
  void Manage(Window window);
  void SetState(Window window, long state);
  void Withdraw(Window window);

  OwnConnection connection_;
  Display* display_ = nullptr;
  Window root_ = 0;
  std::chrono::milliseconds stateDelay_{};  // from a map to the state it gives the window
  std::map<Window, Client> clients_;  // the event thread's while it runs
};
