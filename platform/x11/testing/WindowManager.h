#pragma once
// A window manager for tests: openbox on a test's private X server, started with its own empty
// configuration folders and stopped by its process id. Start returns once it manages windows (it put
// a probe window into a frame of its own), within a bound meant only for a loaded machine.

#include <X11/Xlib.h>

#include <string>

#include "DesktopProgram.h"

class WindowManagerProcess {
 public:
  WindowManagerProcess() = default;
  ~WindowManagerProcess() { Stop(); }
  WindowManagerProcess(const WindowManagerProcess&) = delete;
  WindowManagerProcess& operator=(const WindowManagerProcess&) = delete;

  // False (with `error` set) when it cannot be started or does not take the screen.
  bool Start(const std::string& display, std::string* error);
  void Stop();

 private:
  DesktopProgram program_;
  Display* watcher_ = nullptr;  // holds the probe window's id while the manager runs
};
