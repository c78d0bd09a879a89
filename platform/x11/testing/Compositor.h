#pragma once
// A compositing manager for tests: picom (X rendering, no shadows, fading or other effects) on a
// test's private X server. Start returns once it owns the screen's _NET_WM_CM_S selection, Stop once
// that selection has no owner, each within a bound meant only for a loaded machine.

#include <X11/Xlib.h>

#include <string>

#include "DesktopProgram.h"

class CompositorProcess {
 public:
  CompositorProcess() = default;
  ~CompositorProcess() { Stop(); }
  CompositorProcess(const CompositorProcess&) = delete;
  CompositorProcess& operator=(const CompositorProcess&) = delete;

  // False (with `error` set) when it cannot be started or does not take the selection.
  bool Start(const std::string& display, std::string* error);
  void Stop();

 private:
  DesktopProgram program_;
  Display* watcher_ = nullptr;
  Atom selection_ = 0;
};
