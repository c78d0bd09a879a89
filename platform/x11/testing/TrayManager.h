#pragma once
// A minimal system tray for tests (the freedesktop system-tray protocol): on its own connection and
// thread it owns _NET_SYSTEM_TRAY_S<screen>, announces itself (MANAGER on the root), and embeds every
// window that asks to dock (XEmbed) in a row of square slots of its own window, an override-redirect
// window at the place it is given, with the tray's own background in place of the icon's. Stopped, its
// connection closes: its window goes, and the windows docked in it go back to the root, as when a
// desktop's tray ends.

#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "OwnConnection.h"

class TrayManager {
 public:
  static constexpr unsigned long kColour = 0x2E3440;  // its window's background, around the icons

  TrayManager() = default;
  ~TrayManager() { Stop(); }
  TrayManager(const TrayManager&) = delete;
  TrayManager& operator=(const TrayManager&) = delete;

  // The tray's window at x, y, `slots` slots of `slot` pixels wide and one high; false (with `error`
  // set) when the display cannot be opened or another tray runs.
  bool Start(const std::string& display, int x, int y, int slot, int slots, std::string* error);
  // Before Start: the tray asks its icons to use the screen's 32-bit visual (_NET_SYSTEM_TRAY_VISUAL),
  // as the tray of a composited panel does.
  void AskIconsForArgb() { argb_ = true; }
  void Stop();
  Window TrayWindow() const { return window_; }
  // The windows docked and not gone, in the order they asked.
  std::vector<Window> Docked();

 private:
  void Handle(const XEvent& e);

  OwnConnection connection_;
  Display* display_ = nullptr;
  Window window_ = 0;
  int slot_ = 0;
  bool argb_ = false;
  std::mutex lock_;
  std::vector<Window> docked_;
};
